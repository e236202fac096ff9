/*
 * Builds the emoji table by asking the UI packages for an image for each code point in a fixed
 * range.
 */
#include "shell/resources/PackageEmojies.h"

#include <cstdio>

#include "ui/Package.h"

namespace {
constexpr uint32_t kFirstEmoji = 0x1F600, kLastEmoji = 0x1F636;
}  // namespace

std::shared_ptr<const ui::EmojiTable> BuildPackageEmojies() {
    auto table = std::make_shared<ui::EmojiTable>();
    for (uint32_t cp = kFirstEmoji; cp <= kLastEmoji; ++cp) {
        char name[16];
        // Lower-case hex without a prefix: 0x1F600 becomes "1f600".
        std::snprintf(name, sizeof name, "%x", cp);
        std::string url = ui::Packages::GetItemURL("Emoji", name);
        // Code points without an image get no entry.
        if (!url.empty()) (*table)[cp] = ui::Emoji{url};
    }
    return table;
}
