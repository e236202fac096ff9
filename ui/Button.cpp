/*
 * Turns touches and clicks into the down and selected state, and shows that state, the title and
 * the icon on named parts inside the component. Fields hold the values and the Apply methods copy
 * them to whichever parts exist, so values can be set before the parts are built. Construction
 * from XML applies them again.
 */
#include "ui/Button.h"

#include "ui/Controller.h"
#include "ui/ImageLoader.h"
#include "ui/TextField.h"
#include "ui/XmlNode.h"

namespace ui {

Button::Button() {
    // The button's own handlers come first, so that click handlers see the new state.
    TouchBegan().Add([this](EventContext& e) {
        if (down_) return;
        down_ = true;
        downTouch_ = e.touch.touchId;
        ApplyState();
    });
    TouchEnded().Add([this](EventContext& e) {
        // Other fingers are ignored until the touch that pressed the button ends.
        if (!down_ || e.touch.touchId != downTouch_) return;
        down_ = false;
        downTouch_ = -1;
        ApplyState();
    });
    Clicked().Add([this](EventContext&) {
        if (!changeStateOnClick_ || mode_ == ButtonMode::Common) return;
        bool next = mode_ == ButtonMode::Check ? !selected_ : true;
        // A radio button that is already selected stops here, so clicking it again sends no
        // Changed event.
        if (next == selected_) return;
        SetSelected(next);
        DispatchEvent(events::Changed, selected_);
    });
}

void Button::SetTitle(std::string title) {
    title_ = std::move(title);
    ApplyTitle();
}

void Button::SetIcon(std::string url) {
    icon_ = std::move(url);
    ApplyIcon();
}

void Button::SetSelected(bool selected) {
    if (mode_ == ButtonMode::Common) selected = false;
    selected_ = selected;
    ApplyState();
}

void Button::ApplyTitle() {
    if (auto child = GetChild("title")) child->SetText(title_);
}

void Button::ApplyIcon() {
    if (auto child = GetChild("icon")) child->SetIcon(icon_);
}

void Button::ApplyState() {
    auto* c = GetController("button");
    if (!c) return;
    // Down wins over selected. A page the controller lacks leaves its current page showing.
    const char* page = down_ ? "down" : selected_ ? "selected" : "up";
    if (c->GetPageIndex(page) >= 0) c->SetSelectedPage(page);
}

void Button::Setup(const XmlNode& node) {
    Component::Setup(node);
    // The mode must be read before "selected", because SetSelected turns true into false in Common
    // mode.
    if (auto* v = node.Find("mode")) mode_ = *v == "check" ? ButtonMode::Check : *v == "radio" ? ButtonMode::Radio : ButtonMode::Common;
    if (auto* v = node.Find("title")) SetTitle(*v);
    if (auto* v = node.Find("icon")) SetIcon(*v);
    if (node.Has("selected")) SetSelected(node.GetBool("selected"));
}

void Button::ConstructFromXML(const XmlNode& xml) {
    Component::ConstructFromXML(xml);
    ApplyTitle();
    ApplyIcon();
    ApplyState();
}

}  // namespace ui
