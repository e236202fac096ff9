/*
 * Ties one UI component to the life of a scene component: creation builds it and adds it to the
 * root, enabling and disabling toggle its visibility, and destruction disposes it.
 */
#include "ui/ScreenPanel.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace ui {

bool ScreenPanel::CreateUI() {
    if (ui_) return true;
    auto element = Packages::CreateObject(packageName, componentName);
    ui_ = std::dynamic_pointer_cast<ui::Component>(element);
    if (!ui_) {
        orvel::Log::Warning("ScreenPanel on '" + gameObject().name() + "': no component 'ui://" + packageName + "/" +
                            componentName + "' in the loaded UI packages");
        return false;
    }
    ui_->SetSortingOrder(sortingOrder);
    Root::Instance().AddChild(ui_);
    // The build can happen while the scene component is disabled, so visibility is taken from its
    // present state.
    ui_->SetVisible(isActiveAndEnabled());
    return true;
}

void ScreenPanel::OnCreate() {
    if (!packageName.empty() && !componentName.empty()) CreateUI();
}

void ScreenPanel::OnEnable() {
    if (ui_) ui_->SetVisible(true);
}

void ScreenPanel::OnDisable() {
    if (ui_) ui_->SetVisible(false);
}

void ScreenPanel::OnDestroy() {
    if (!ui_) return;
    // Emptying the member before Dispose means code called back from there finds ui() null.
    auto panel = std::move(ui_);
    ui_.reset();
    panel->Dispose();
}

void ScreenPanel::RegisterType() {
    orvel::ComponentTypes::Register<ScreenPanel>("ScreenPanel")
        .Field("packageName", &ScreenPanel::packageName)
        .Field("componentName", &ScreenPanel::componentName)
        .Field("sortingOrder", &ScreenPanel::sortingOrder);
}

}  // namespace ui
