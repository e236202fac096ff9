#pragma once
// Windows: a component on the UI root that shows a content pane, optionally modal (a layer
// under it catches every touch), centred on the root. Showing and hiding go through two
// overridable animations; the default ones are immediate.
//
//   Show()  -> added to the root -> OnInit() (first time) -> DoShowAnimation() -> ... -> OnShown()
//   Hide()  -> DoHideAnimation() -> ... -> HideImmediately() -> removed -> OnHide()
#include <memory>

#include "ui/Component.h"

namespace ui {

class Window : public Component {
public:
    Window();

    const std::shared_ptr<Component>& contentPane() const { return contentPane_; }
    // The window takes the pane's size.
    void SetContentPane(std::shared_ptr<Component> pane);

    bool modal() const { return modal_; }
    void SetModal(bool modal) { modal_ = modal; }
    bool isShowing() const { return parent() != nullptr; }

    void Show();
    void Hide();
    void HideImmediately();
    // Centred on the root (or the parent when not on the root).
    void Center();
    void BringToFront();

    // Calls at the end of the show animation / after the window left the root.
    Event& Shown() { return GetEvent(events::Shown); }
    Event& Hidden() { return GetEvent(events::Hidden); }

protected:
    // Once, before the window shows for the first time.
    virtual void OnInit() {}
    // Must end in OnShown(), now or later.
    virtual void DoShowAnimation() { OnShown(); }
    // Must end in HideImmediately(), now or later.
    virtual void DoHideAnimation() { HideImmediately(); }
    // Overrides call the base (it calls `Shown`).
    virtual void OnShown();
    // After the window left the root; overrides call the base (it calls `Hidden`). A window may
    // dispose itself here.
    virtual void OnHide();

private:
    void HandleAddedToStage();
    void HandleRemovedFromStage();

    std::shared_ptr<Component> contentPane_;
    bool modal_ = false;
    bool inited_ = false;
};

}  // namespace ui
