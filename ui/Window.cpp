/*
 * Ties a window's showing and hiding to its entering and leaving the stage. The constructor
 * subscribes to both stage events; the entry handler runs the one-time OnInit and then the show
 * animation, the exit handler runs OnHide. Show and Hide only start the process.
 */
#include "ui/Window.h"

#include <cmath>

#include "ui/Stage.h"

namespace ui {

Window::Window() {
    AddedToStage().Add([this](EventContext&) { HandleAddedToStage(); });
    RemovedFromStage().Add([this](EventContext&) { HandleRemovedFromStage(); });
}

void Window::SetContentPane(std::shared_ptr<Component> pane) {
    if (pane == contentPane_) return;
    // The parent check leaves alone a pane that has since moved under another parent.
    if (contentPane_ && contentPane_->parent() == this) RemoveChild(contentPane_.get());
    contentPane_ = std::move(pane);
    if (!contentPane_) return;
    AddChildAt(contentPane_, 0);
    contentPane_->SetPosition(0, 0);
    SetSize(contentPane_->width(), contentPane_->height());
    SetInitSize(width(), height());
}

void Window::Show() {
    if (isDisposed()) return;
    Root::Instance().ShowWindow(As<Window>());
}

void Window::Hide() {
    if (isShowing()) DoHideAnimation();
}

void Window::HideImmediately() {
    if (!parent()) return;
    auto self = As<Window>();
    if (parent() == &Root::Instance())
        Root::Instance().HideWindowImmediately(self);
    else
        RemoveFromParent();
}

void Window::Center() {
    const Element* area = parent() ? static_cast<const Element*>(parent()) : &Root::Instance();
    float x = std::floor((area->width() - width()) / 2), y = std::floor((area->height() - height()) / 2);
    // With the pivot as anchor, the position names the pivot point: a left edge of 250, width 300
    // and pivot x 0.5 give 400.
    if (pivotAsAnchor()) x += pivot().x * width(), y += pivot().y * height();
    SetPosition(x, y);
}

void Window::BringToFront() {
    if (parent() == &Root::Instance())
        Root::Instance().ShowWindow(As<Window>());
    else if (parent())
        parent()->SetChildIndex(this, parent()->numChildren());
}

void Window::OnShown() { Shown().Call({}, this); }
void Window::OnHide() { Hidden().Call({}, this); }

void Window::HandleAddedToStage() {
    if (!inited_) {
        // Set before OnInit, so re-entering the stage from inside it cannot run it twice.
        inited_ = true;
        OnInit();
    }
    DoShowAnimation();
}

void Window::HandleRemovedFromStage() { OnHide(); }

}  // namespace ui
