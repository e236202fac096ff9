#pragma once
// Buttons: a component whose child "title" shows its title and child "icon" its icon, with an
// optional controller "button" whose pages follow its state ("up", "down", "selected").
#include <memory>
#include <string>

#include "ui/Component.h"

namespace ui {

enum class ButtonMode { Common, Check, Radio };

class Button : public Component {
public:
    Button();

    std::string text() const override { return title_; }
    void SetText(std::string title) override { SetTitle(std::move(title)); }
    std::string icon() const override { return icon_; }
    void SetIcon(std::string url) override;
    const std::string& title() const { return title_; }
    void SetTitle(std::string title);

    ButtonMode mode() const { return mode_; }
    void SetMode(ButtonMode mode) { mode_ = mode; }
    bool selected() const { return selected_; }
    void SetSelected(bool selected);
    // Whether a click toggles a check button (or selects a radio button).
    bool changeStateOnClick() const { return changeStateOnClick_; }
    void SetChangeStateOnClick(bool on) { changeStateOnClick_ = on; }
    bool down() const { return down_; }

    // Called when a click changed `selected`.
    Event& Changed() { return GetEvent(events::Changed); }

    void Setup(const XmlNode& node) override;
    void ConstructFromXML(const XmlNode& xml) override;

private:
    void ApplyTitle();
    void ApplyIcon();
    void ApplyState();

    std::string title_, icon_;
    ButtonMode mode_ = ButtonMode::Common;
    bool selected_ = false, changeStateOnClick_ = true, down_ = false;
    int downTouch_ = -1;
};

}  // namespace ui
