/*
 * Opens a panel by cloning its template under the interface root, and closes it by destroying the
 * child with the same name. The child's name is the only record of an open panel, so CreatePanel
 * and ClosePanel must build it in the same way.
 */
#include "shell/resources/PanelManager.h"

#include "orvel/Application.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "shell/resources/ResourceHooks.h"
#include "shell/resources/ResourceManager.h"

orvel::Transform* PanelManager::Parent() {
    // The reference turns empty when the root is destroyed, and the tag is then looked up again.
    if (!parent_) parent_ = orvel::GameObject::FindWithTag("GuiCamera");
    return parent_ ? &parent_->transform() : nullptr;
}

void PanelManager::CreatePanel(const std::string& name, const std::function<void(orvel::GameObject*)>& func) {
    orvel::Transform* parent = Parent();
    if (!parent) {
        orvel::Log::Error("CreatePanel " + name + ": no object tagged \"GuiCamera\"; add the interface root to the scene");
        return;
    }
    std::string panelName = name + "Panel";
    // The callback does not run for a panel that is already open.
    if (parent->Find(panelName)) return;
    ResourceManager* resources = ResMgr();
    if (!resources) return;
    auto templ = resources->LoadAsset<orvel::Prefab>(name, panelName);
    if (!templ) return;
    orvel::GameObject* panel = orvel::Instantiate(*templ, parent);
    panel->SetName(panelName);
    panel->SetLayer(std::max(0, orvel::LayerMask::NameToLayer("Default")));
    panel->transform().SetLocalScale(orvel::Vector3(1, 1, 1));
    panel->transform().SetLocalPosition(orvel::Vector3(0, 0, 0));
    // The behaviour is added before the callback, so func receives a complete panel.
    ResourceHooks::AddPanelBehaviour(*panel);
    if (func) func(panel);
    orvel::Log::Warning("CreatePanel::>> " + name + " " + templ->name() + " (" + std::string(templ->kind()) + ")");
}

void PanelManager::ClosePanel(const std::string& name) {
    orvel::Transform* parent = Parent();
    if (!parent) return;
    if (orvel::Transform* panel = parent->Find(name + "Panel")) orvel::Destroy(&panel->gameObject());
}
