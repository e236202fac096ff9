#pragma once
// Maps a message name either to a command type or to the views subscribed to it. The maps are
// guarded by a lock that is never held while a command or a view runs, so either may send
// further messages (they run nested).
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orvel/Object.h"
#include "shell/core/IController.h"

class FrameworkController : public IController {
public:
    FrameworkController();

    // The app's one controller, created on first use.
    static IController& Instance();

    void RegisterCommand(const std::string& messageName, CommandType commandType) override;
    void RegisterViewCommand(View& view, const std::vector<std::string>& commandNames) override;
    void ExecuteCommand(IMessage& message) override;
    void RemoveCommand(const std::string& messageName) override;
    void RemoveViewCommand(View& view, const std::vector<std::string>& commandNames) override;
    bool HasCommand(const std::string& messageName) override;

    // Names the view receives (empty when it never registered).
    std::vector<std::string> ViewCommands(const View& view);

protected:
    virtual void InitializeController();

private:
    struct ViewEntry {
        orvel::Ref<View> view;  // weak: a view destroyed without unsubscribing is skipped
        std::vector<std::string> names;
    };
    ViewEntry* FindEntry(orvel::ObjectId id);

    std::map<std::string, CommandType> m_commandMap;
    std::vector<ViewEntry> m_viewCmdMap;  // in order of first registration
    std::mutex m_syncRoot;
};
