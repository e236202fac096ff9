/*
 * Routes scene events to scripts along two paths. Creation, start and OnClick go through
 * CallScript, which calls a function in the script table named after this object; clicks on
 * registered objects go through Click, which looks up the function that AddClick stored in
 * `buttons` under the clicked object's name. Both paths log a script's exception instead of
 * passing it on. OnDestroy drops the stored functions.
 */
#include "shell/script/LuaBehaviour.h"

#include <stdexcept>

#include "lua/State.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/script/ScriptUtil.h"
#include "ui/Button.h"
#include "ui/ScreenPanel.h"

// Engine hooks must not throw: a script error here is logged with its traceback.
void LuaBehaviour::CallScript(const char* func, orvel::GameObject* arg, bool withArg) {
    try {
        // withArg picks the form of the call, not a null test on arg, so OnClickEvent(nullptr)
        // still passes one argument. The object's name is read at each call: an object named
        // "Shop" reaches Shop.OnClick.
        if (withArg) ScriptUtil::CallMethod(gameObject().name(), func, {arg});
        else ScriptUtil::CallMethod(gameObject().name(), func);
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string(e.what()));
    }
}

void LuaBehaviour::OnCreate() { CallScript("Awake", &gameObject(), true); }

void LuaBehaviour::OnStart() { CallScript("Start", nullptr, false); }

void LuaBehaviour::OnClick() { CallScript("OnClick", nullptr, false); }

void LuaBehaviour::OnClickEvent(orvel::GameObject* go) { CallScript("OnClick", go, true); }

void LuaBehaviour::AddClick(orvel::GameObject* go, const lua::FunctionRef& luafunc) {
    if (!go || !luafunc.IsValid()) return;
    if (buttons.count(go->name()))
        throw std::invalid_argument("AddClick: a click handler for \"" + go->name() +
                                    "\" is already registered; RemoveClick it first");
    // Stored before the button is looked up, so Click(go) also runs the function for an object
    // that shows no button.
    buttons.emplace(go->name(), luafunc);
    // The UI button the object shows (its ScreenPanel): every click runs what is registered under
    // the object's name then, so after RemoveClick the listener stays and calls nothing.
    auto* panel = go->GetComponent<ui::ScreenPanel>();
    auto button = panel && panel->CreateUI() ? std::dynamic_pointer_cast<ui::Button>(panel->ui()) : nullptr;
    if (!button) {
        orvel::Log::Warning("AddClick: \"" + go->name() + "\" shows no UI button (a ScreenPanel with a button); no click reaches it");
        return;
    }
    // The listener keeps refs and resolves them at each click; when either no longer yields an
    // object, the click does nothing.
    orvel::Ref<LuaBehaviour> self(this);
    orvel::Ref<orvel::GameObject> target(go);
    button->Clicked().Add([self, target](ui::EventContext&) {
        if (auto* behaviour = self.Get())
            if (auto* object = target.Get()) behaviour->Click(object);
    });
}

void LuaBehaviour::Click(orvel::GameObject* go) {
    if (!go) return;
    auto it = buttons.find(go->name());
    if (it == buttons.end()) return;
    lua::FunctionRef fn = it->second;  // the handler may remove itself
    try {
        lua::Invoke(fn, {go});
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string(e.what()));
    }
}

void LuaBehaviour::RemoveClick(orvel::GameObject* go) {
    if (!go) return;
    auto it = buttons.find(go->name());
    if (it == buttons.end()) return;
    it->second.Reset();
    buttons.erase(it);
}

void LuaBehaviour::ClearClick() {
    for (auto& [name, fn] : buttons) fn.Reset();
    buttons.clear();
}

void LuaBehaviour::OnDestroy() {
    std::string name = gameObject().name();
    ClearClick();
    ScriptUtil::ClearMemory();
    orvel::Log::Info("~" + name + " was destroy!");
}
