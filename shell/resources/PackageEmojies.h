#pragma once
// The emoji the UI package "Emoji" has images for (U+1F600 to U+1F636, each an item named by its
// code point in hex), as the table rich text draws them from. Read from the packages as they are
// now: a package added later shows in the next table built.
#include <memory>

#include "ui/TextField.h"

std::shared_ptr<const ui::EmojiTable> BuildPackageEmojies();
