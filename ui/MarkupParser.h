#pragma once
// A parser of bracket-tag markup into rich text: "[color=#ff0000]red[/color]" becomes
// "<font color='#ff0000'>red</font>". Built-in tags: color, size, b, i, u, url, img. Handlers
// may be registered (or replaced) per tag name. Text outside tags is escaped, so markup in user
// text (a chat line) cannot inject rich-text tags; an unknown or unclosed tag stays as text.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui {

class MarkupParser {
public:
    // (tag name, is end tag, attribute after '=') -> the rich text replacing the tag.
    // For a tag with `consumesContent` the handler gets the text between start and end tag as
    // `attr` of the start call (and no end call): [img]url[/img].
    using TagHandler = std::function<std::string(const std::string& tag, bool end, const std::string& attr)>;

    MarkupParser();
    virtual ~MarkupParser() = default;

    void SetHandler(std::string tag, TagHandler handler, bool consumesContent = false);
    void RemoveHandler(const std::string& tag);
    bool HasHandler(const std::string& tag) const { return handlers_.count(tag) != 0; }

    std::string Parse(std::string_view text) const;

    // For handlers: text made safe for rich text.
    static std::string Escape(std::string_view text);

private:
    struct Entry {
        TagHandler handler;
        bool consumesContent;
    };
    std::unordered_map<std::string, Entry> handlers_;
};

}  // namespace ui
