#pragma once
// The chat's markup parser: the toolkit's bracket tags plus the emoji tags [:88], [:cool], ...
// which become inline images of the UI package "Emoji". Text outside tags is escaped, so a
// chat line cannot inject rich-text tags.
//
//   std::string rich = EmojiParser::inst().Parse("hello [:88]");
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "ui/MarkupParser.h"

class EmojiParser : public ui::MarkupParser {
public:
    static constexpr std::array<std::string_view, 14> TAGS = {"88",  "am", "bs", "bz",  "ch", "cool",  "dhq",
                                                              "dn",  "fd", "gz", "han", "hx", "hxiao", "hxiu"};

    EmojiParser();
    // This app's parser, made on first use.
    static EmojiParser& inst();
    static std::shared_ptr<EmojiParser> shared();

    // [:name] -> <img src='ui://Emoji/name'/>; an empty source when the package has no such item.
    static std::string OnTag_Emoji(const std::string& tagName, bool end, const std::string& attr);
};
