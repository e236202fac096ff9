#pragma once
// Helpers the scripts call on UI objects: set an icon address, test real visibility, attach the
// emoji table to a rich text field.
#include <memory>
#include <string>

#include "ui/TextField.h"

namespace ui {
class Component;
class Element;
class ImageLoader;
}  // namespace ui

class GameExtention {
public:
    // The controller of the holder's parent that follows its content: page 1 while it shows an
    // image, page 0 while empty or failed.
    static constexpr const char* kIconStateController = "iconState";

    // Sets the holder's address and reloads it; the same address does nothing.
    static void SetIconURL(ui::ImageLoader& loader, const std::string& path);
    // The same on the component's child "icon", when that child is an image holder.
    static void SetIconURL(ui::Component& component, const std::string& path);
    // On the stage, and it and every ancestor shown, placed and not hidden by a controller.
    static bool IsVisible(const ui::Element& element);
    // Code points U+1F600..U+1F636 that the package "Emoji" has an item for (built once per app).
    static void SetEmojies(ui::RichTextField& field);
    static std::shared_ptr<const ui::EmojiTable> emojiTable();
};
