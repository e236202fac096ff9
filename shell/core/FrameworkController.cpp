/*
 * Routes each message by name, either to a newly created command or to the subscribed views. A
 * registered command takes precedence: while it is bound, views subscribed to the same name
 * receive nothing. ExecuteCommand copies its targets under the lock and runs them after releasing
 * it, so handlers can register, remove or send without deadlock. Such changes affect later
 * messages, not the list already copied.
 */
#include "shell/core/FrameworkController.h"

#include <algorithm>
#include <memory>

#include "orvel/Engine.h"
#include "shell/core/IMessage.h"
#include "shell/core/View.h"

namespace {

// Creation has its own lock because m_syncRoot belongs to the instance, which does not exist yet.
struct ControllerStatics {
    std::mutex m_staticSyncRoot;
    std::unique_ptr<IController> m_instance;
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Runs this class's version even for a derived controller, since virtual calls in a constructor do
// not reach overrides.
FrameworkController::FrameworkController() { InitializeController(); }

void FrameworkController::InitializeController() {
    std::lock_guard lock(m_syncRoot);
    m_commandMap.clear();
    m_viewCmdMap.clear();
}

IController& FrameworkController::Instance() {
    auto& statics = orvel::Engine::Current().Statics<ControllerStatics>();
    std::lock_guard lock(statics.m_staticSyncRoot);
    if (!statics.m_instance) statics.m_instance = std::make_unique<FrameworkController>();
    return *statics.m_instance;
}

// Takes no lock itself: callers already hold m_syncRoot, which is not recursive. The pointer is
// good only until m_viewCmdMap changes, so use it before unlocking.
FrameworkController::ViewEntry* FrameworkController::FindEntry(orvel::ObjectId id) {
    for (auto& entry : m_viewCmdMap)
        if (entry.view.id() == id) return &entry;
    return nullptr;
}

void FrameworkController::RegisterCommand(const std::string& messageName, CommandType commandType) {
    std::lock_guard lock(m_syncRoot);
    // Registering a name again replaces its command type.
    m_commandMap[messageName] = std::move(commandType);
}

void FrameworkController::RemoveCommand(const std::string& messageName) {
    std::lock_guard lock(m_syncRoot);
    m_commandMap.erase(messageName);
}

bool FrameworkController::HasCommand(const std::string& messageName) {
    std::lock_guard lock(m_syncRoot);
    return m_commandMap.count(messageName) > 0;
}

void FrameworkController::RegisterViewCommand(View& view, const std::vector<std::string>& commandNames) {
    std::lock_guard lock(m_syncRoot);
    // Merges into the existing entry: a view holding A and B that registers B and C ends with A,
    // B, C.
    if (ViewEntry* entry = FindEntry(view.id())) {
        for (const auto& name : commandNames)
            if (!Contains(entry->names, name)) entry->names.push_back(name);
    } else {
        m_viewCmdMap.push_back({orvel::Ref<View>(&view), commandNames});
    }
}

void FrameworkController::RemoveViewCommand(View& view, const std::vector<std::string>& commandNames) {
    std::lock_guard lock(m_syncRoot);
    ViewEntry* entry = FindEntry(view.id());
    if (!entry) return;
    for (const auto& name : commandNames) {
        auto it = std::find(entry->names.begin(), entry->names.end(), name);
        // An entry left without names stays in the list, so the view keeps its place in the
        // delivery order if it subscribes again.
        if (it != entry->names.end()) entry->names.erase(it);
    }
}

std::vector<std::string> FrameworkController::ViewCommands(const View& view) {
    std::lock_guard lock(m_syncRoot);
    const ViewEntry* entry = FindEntry(view.id());
    // Returns a copy, since the entry may change once the lock is released.
    return entry ? entry->names : std::vector<std::string>{};
}

void FrameworkController::ExecuteCommand(IMessage& message) {
    CommandType command;
    std::vector<orvel::Ref<View>> views;
    {
        std::lock_guard lock(m_syncRoot);
        if (auto it = m_commandMap.find(message.Name()); it != m_commandMap.end()) {
            // Copied so that the command can even remove its own binding while it runs.
            command = it->second;
        } else {
            // Entries of views destroyed without unsubscribing can never be reached again.
            std::erase_if(m_viewCmdMap, [](const ViewEntry& entry) { return !entry.view; });
            // Collects in order of first registration, which is the order the views are called in.
            for (const auto& entry : m_viewCmdMap)
                if (Contains(entry.names, message.Name())) views.push_back(entry.view);
        }
    }
    // False both when no command was found and when an empty command type is bound; in the second
    // case views is empty too, so nothing runs.
    if (command) {
        std::unique_ptr<CommandObject> instance = command.Create();
        // The instance is destroyed on return, so a command cannot carry state in its members from
        // one message to the next.
        if (auto* cmd = dynamic_cast<ICommand*>(instance.get())) cmd->Execute(message);
        return;
    }
    // A view may be destroyed by an earlier view's handler: look each one up again.
    for (const auto& ref : views)
        if (View* view = ref.Get()) view->OnMessage(message);
}
