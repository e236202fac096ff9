/*
 * Translates square-bracket tags into angle-bracket markup in one scan from left to right. Text
 * between tags is escaped, while a recognised tag is replaced by whatever its handler returns. No
 * stack of open tags is kept: start and end tags are translated independently. Handlers that
 * consume content are the exception, as they take everything up to their end tag in one step.
 */
#include "ui/MarkupParser.h"

namespace ui {

MarkupParser::MarkupParser() {
    auto wrap = [](std::string open, std::string close) {
        return [open, close](const std::string&, bool end, const std::string&) { return end ? close : open; };
    };
    SetHandler("b", wrap("<b>", "</b>"));
    SetHandler("i", wrap("<i>", "</i>"));
    SetHandler("u", wrap("<u>", "</u>"));
    SetHandler("color", [](const std::string&, bool end, const std::string& attr) {
        return end ? std::string("</font>") : "<font color='" + Escape(attr) + "'>";
    });
    SetHandler("size", [](const std::string&, bool end, const std::string& attr) {
        return end ? std::string("</font>") : "<font size='" + Escape(attr) + "'>";
    });
    SetHandler("url", [](const std::string&, bool end, const std::string& attr) {
        return end ? std::string("</a>") : "<a href='" + Escape(attr) + "'>";
    });
    SetHandler(
        "img", [](const std::string&, bool, const std::string& src) { return "<img src='" + Escape(src) + "'/>"; },
        true);
}

void MarkupParser::SetHandler(std::string tag, TagHandler handler, bool consumesContent) {
    // An empty handler unregisters the tag, so Parse then treats it as text.
    if (!handler) {
        handlers_.erase(tag);
        return;
    }
    handlers_[std::move(tag)] = Entry{std::move(handler), consumesContent};
}

void MarkupParser::RemoveHandler(const std::string& tag) { handlers_.erase(tag); }

std::string MarkupParser::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each source character is handled once, so the ampersands of inserted entities are not
    // escaped again. Quotes are covered because the built-in handlers place attributes inside
    // single quotes.
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string MarkupParser::Parse(std::string_view text) const {
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('[', i);
        if (open == std::string_view::npos) {
            out += Escape(text.substr(i));
            break;
        }
        out += Escape(text.substr(i, open - i));
        size_t close = text.find(']', open + 1);
        size_t nextOpen = text.find('[', open + 1);
        // A bracket that meets another opening bracket before any closing one is literal. In "[a
        // [b]x" the first is copied and scanning resumes right after it, so "[b]" is still
        // recognised.
        if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) {
            out += '[';  // not a tag
            i = open + 1;
            continue;
        }
        std::string_view inner = text.substr(open + 1, close - open - 1);
        bool end = !inner.empty() && inner.front() == '/';
        if (end) inner.remove_prefix(1);
        size_t eq = inner.find('=');
        std::string tag(inner.substr(0, eq));
        // Splits at the first equals sign, so "[url=a?x=1]" yields the attribute "a?x=1".
        std::string attr = eq == std::string_view::npos ? std::string() : std::string(inner.substr(eq + 1));
        auto it = handlers_.find(tag);
        // Unknown tags, and end tags carrying an attribute such as "[/b=1]", are shown as written.
        if (it == handlers_.end() || (end && eq != std::string_view::npos)) {
            out += Escape(text.substr(open, close - open + 1));
            i = close + 1;
            continue;
        }
        const Entry& entry = it->second;
        if (entry.consumesContent) {
            if (end) {  // a stray end tag
                out += Escape(text.substr(open, close - open + 1));
                i = close + 1;
                continue;
            }
            std::string endTag = "[/" + tag + "]";
            // The first matching end tag closes the content, which is passed on raw: tags inside
            // it are not parsed.
            size_t contentEnd = text.find(endTag, close + 1);
            if (contentEnd == std::string_view::npos) {
                out += Escape(text.substr(open, close - open + 1));
                i = close + 1;
                continue;
            }
            std::string content(text.substr(close + 1, contentEnd - close - 1));
            // The attribute wins over the content: "[img=a]b[/img]" passes "a" and drops "b",
            // while "[img]b[/img]" passes "b". The result is appended unescaped, so the handler
            // must escape what it inserts.
            out += entry.handler(tag, false, attr.empty() ? content : attr);
            i = contentEnd + endTag.size();
            continue;
        }
        out += entry.handler(tag, end, attr);
        i = close + 1;
    }
    return out;
}

}  // namespace ui
