#pragma once
// Binds a scene object to the script table named like the object: creation calls NAME.Awake(go),
// first activation NAME.Start(), clicks NAME.OnClick(); missing functions are skipped.
#include <map>
#include <string>

#include "lua/FunctionRef.h"
#include "shell/core/View.h"

namespace orvel {
class GameObject;
}

class LuaBehaviour : public View {
public:
    std::map<std::string, lua::FunctionRef> buttons;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

    void OnClick();
    void OnClickEvent(orvel::GameObject* go);
    // Registers `luafunc` for clicks on `go` (by its name); a second registration under the same
    // name is an error. When `go` shows a UI button (a ScreenPanel whose component is a button),
    // every click of it on the stage calls luafunc(go).
    void AddClick(orvel::GameObject* go, const lua::FunctionRef& luafunc);
    void RemoveClick(orvel::GameObject* go);
    void ClearClick();

    // What a click on `go` does: calls the function registered under its name (if any) with `go`.
    void Click(orvel::GameObject* go);

private:
    void CallScript(const char* func, orvel::GameObject* arg, bool withArg);
};
