/*
 * Keeps one selected index over a fixed list of page names and announces each change. Selecting by
 * name looks the index up and passes it to the index setter, so both ways share one notification
 * path: the owner first, then the handlers of Changed.
 */
#include "ui/Controller.h"

#include "orvel/Log.h"
#include "ui/Component.h"

namespace ui {

Controller::Controller(Component* owner, std::string name, std::vector<std::string> pages)
    : owner_(owner), name_(std::move(name)), pages_(std::move(pages)) {
    // Without pages the index is -1, which GetPageName turns into an empty string.
    if (pages_.empty()) selected_ = -1;
}

std::string Controller::GetPageName(int index) const {
    return index >= 0 && size_t(index) < pages_.size() ? pages_[size_t(index)] : std::string();
}

int Controller::GetPageIndex(std::string_view name) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == name) return int(i);
    return -1;
}

void Controller::SetSelectedIndex(int index) {
    if (index < 0 || size_t(index) >= pages_.size()) {
        orvel::Log::Warning("UI controller '" + name_ + "' has no page " + std::to_string(index) + " (it has " +
                            std::to_string(pages_.size()) + ")");
        return;
    }
    if (index == selected_) return;
    // Both indices are stored before the owner is told, because it receives this controller and
    // may read them.
    previous_ = selected_;
    selected_ = index;
    if (owner_) owner_->OnControllerChanged(*this);
    changed_.Call(index);
}

void Controller::SetSelectedPage(std::string_view name) {
    int index = GetPageIndex(name);
    if (index < 0) {
        orvel::Log::Warning("UI controller '" + name_ + "' has no page named '" + std::string(name) + "'");
        return;
    }
    SetSelectedIndex(index);
}

}  // namespace ui
