#pragma once
// Creates and closes script-driven panels: clones of the template N + "Panel" from bundle N,
// placed under the interface root (the object tagged "GuiCamera") with the script behaviour
// component.
#include <functional>
#include <string>

#include "orvel/GameObject.h"
#include "shell/core/Manager.h"

class PanelManager : public Manager {
public:
    // Does nothing when the panel exists or its template is missing; `func` gets the new panel.
    void CreatePanel(const std::string& name, const std::function<void(orvel::GameObject*)>& func);
    void ClosePanel(const std::string& name);
    // The panel parent, looked up the first time it is needed and kept.
    orvel::Transform* Parent();

private:
    orvel::Ref<orvel::GameObject> parent_;
};
