#pragma once
// A scene component that shows a package component on the UI root while it is enabled.
// Registered as the component type "ScreenPanel" (fields packageName, componentName,
// sortingOrder) by ui::Install.
#include <memory>
#include <string>

#include "orvel/Component.h"

namespace ui {

class Component;

class ScreenPanel : public orvel::Component {
public:
    std::string packageName;
    std::string componentName;
    int sortingOrder = 0;

    // The shown component; null when the package or item was not found.
    const std::shared_ptr<ui::Component>& ui() const { return ui_; }
    // Builds the component now (it is built on creation otherwise); true when it exists.
    bool CreateUI();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void RegisterType();

private:
    std::shared_ptr<ui::Component> ui_;
};

}  // namespace ui
