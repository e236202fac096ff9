/*
 * Adds the emoji tags to the toolkit's markup parser and keeps one parser per running engine, made
 * on first request and shared by all callers.
 */
#include "shell/chat/EmojiParser.h"

#include <memory>

#include "orvel/Engine.h"
#include "ui/Package.h"

namespace {
struct EmojiParserStatics {
    std::shared_ptr<EmojiParser> inst;
};
}  // namespace

EmojiParser::EmojiParser() {
    // The handler key includes the colon, so "88" is registered as ":88" and answers the tag
    // [:88].
    for (std::string_view tag : TAGS) SetHandler(":" + std::string(tag), &EmojiParser::OnTag_Emoji);
}

EmojiParser& EmojiParser::inst() { return *shared(); }

std::shared_ptr<EmojiParser> EmojiParser::shared() {
    auto& statics = orvel::Engine::Current().Statics<EmojiParserStatics>();
    if (!statics.inst) statics.inst = std::make_shared<EmojiParser>();
    return statics.inst;
}

std::string EmojiParser::OnTag_Emoji(const std::string& tagName, bool, const std::string&) {
    // Drops the leading colon and lowers ASCII letters, so ":COOL" looks up the item "cool"; an
    // empty tag name stays empty, without substr going out of range.
    std::string name = tagName.substr(tagName.empty() ? 0 : 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return "<img src='" + Escape(ui::Packages::GetItemURL("Emoji", name)) + "'/>";
}
