// Reading rich-text markup into runs, in three steps: the tokenizer splits the markup into text
// (entities decoded) and tags, the style stack follows the open <font>, <b>, <i>, <u> and <a>,
// and the run builder turns text, images and line breaks into runs of one style each.
#include <algorithm>
#include <cctype>

#include "orvel/Text.h"
#include "ui/Font.h"
#include "ui/Package.h"
#include "ui/TextField.h"
#include "ui/XmlNode.h"

namespace ui {

namespace {

using Run = RichTextField::Run;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Sizes from markup stay where a line has a height and a field a finite size: "size=-20" would
// make lines of no height, "size=3e38" fields of infinite height.
constexpr float kMinMarkupFontSize = 1;
// Caps each side in AddImage, whether it came from markup, a package item or the emoji table.
constexpr float kMaxImageSide = 8192;

// Makes one pass and never rescans its output, so "&amp;lt;" becomes the text "&lt;" and not '<'.
// An '&' that starts none of the five entities is copied as it stands.
std::string DecodeEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            static const std::pair<std::string_view, char> entities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool matched = false;
            for (auto& [name, c] : entities)
                if (s.substr(i, name.size()) == name) {
                    out += c;
                    // The loop's own ++i takes the last character: for "&lt;" i moves 3 here and 1
                    // there.
                    i += name.size() - 1;
                    matched = true;
                    break;
                }
            if (matched) continue;
        }
        out += s[i];
    }
    return out;
}

// Attributes of a tag body: key=value, key='value', key="value".
Attributes ParseAttributes(std::string_view body) {
    // Keys keep their case and their order, and duplicates are all stored. A key without '=' gets
    // an empty value.
    Attributes out;
    size_t i = 0;
    auto skip = [&] { while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n')) ++i; };
    while (true) {
        skip();
        size_t keyStart = i;
        while (i < body.size() && body[i] != '=' && body[i] != ' ' && body[i] != '/') ++i;
        // No key can start here: the body is used up, or an '=' or '/' stands in the way. Nothing
        // more is read, and without this exit the loop would stay on that character forever.
        if (i == keyStart) break;
        std::string key(body.substr(keyStart, i - keyStart));
        // Blanks around '=' are allowed, so "size = 20" reads like "size=20".
        skip();
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            skip();
            if (i < body.size() && (body[i] == '\'' || body[i] == '"')) {
                char q = body[i++];
                size_t end = body.find(q, i);
                // Without a closing quote the value runs to the end of the body; the min below
                // then keeps i from passing that end.
                if (end == std::string_view::npos) end = body.size();
                value = DecodeEntities(body.substr(i, end - i));
                i = std::min(body.size(), end + 1);
            } else {
                // An unquoted value ends at a space or a slash, so a URL needs quotes: href=a/b
                // gives href "a" and then a key "b" with no value.
                size_t start = i;
                while (i < body.size() && body[i] != ' ' && body[i] != '/') ++i;
                value = DecodeEntities(body.substr(start, i - start));
            }
        }
        out.emplace_back(std::move(key), std::move(value));
        if (i < body.size() && body[i] == '/') ++i;
    }
    return out;
}

// The first attribute of that name wins. The pointer leads into `attrs` and lasts only as long as
// that list is unchanged; null means absent, which differs from an empty value.
const std::string* FindAttr(const Attributes& attrs, std::string_view key) {
    for (auto& [k, v] : attrs)
        if (k == key) return &v;
    return nullptr;
}

// ---- tokenizer ----

struct Token {
    enum class Kind { Text, Open, Close } kind = Kind::Text;
    std::string text;  // Text: the characters; Open and Close: the tag's name in lower case
    Attributes attributes;
    bool selfClosing = false;
};

// Text up to the next '<', then the tag it opens; a '<' that opens no tag (no '>' before the
// next '<') is text.
class Tokenizer {
public:
    // Keeps only a view, so the markup must outlive the tokenizer and stay unchanged while it is
    // read.
    explicit Tokenizer(std::string_view markup) : s_(markup) {}

    // Gives one token per call and false at the end, leaving `out` alone. One search can find both
    // a text and the tag behind it, so the tag waits in tag_ for the next call: "a<b>c" gives Text
    // "a", Open "b", Text "c", then false.
    bool Next(Token& out) {
        if (pendingTag_) {
            out = std::move(tag_);
            pendingTag_ = false;
            return true;
        }
        while (i_ < s_.size()) {
            size_t lt = s_.find('<', i_);
            if (lt == std::string_view::npos) {
                out = Text(s_.substr(i_));
                i_ = s_.size();
                return true;
            }
            size_t gt = s_.find('>', lt + 1);
            size_t nextLt = s_.find('<', lt + 1);
            // The text returned includes the '<' itself, so the scan moves on. "1 < 2 <b>" gives
            // "1 <", then " 2 ", then the tag; the run builder joins the two texts again.
            if (gt == std::string_view::npos || (nextLt != std::string_view::npos && nextLt < gt)) {
                out = Text(s_.substr(i_, lt + 1 - i_));
                i_ = lt + 1;
                return true;
            }
            std::string_view text = s_.substr(i_, lt - i_);
            tag_ = Tag(s_.substr(lt + 1, gt - lt - 1));
            i_ = gt + 1;
            if (text.empty()) {
                out = std::move(tag_);
                return true;
            }
            pendingTag_ = true;
            out = Text(text);
            return true;
        }
        return false;
    }

private:
    static Token Text(std::string_view text) {
        Token t;
        t.text = DecodeEntities(text);
        return t;
    }
    static Token Tag(std::string_view body) {
        Token t;
        // An empty body, from "<>", becomes an Open token with an empty name, which Parse drops.
        t.kind = !body.empty() && body.front() == '/' ? Token::Kind::Close : Token::Kind::Open;
        if (t.kind == Token::Kind::Close) body.remove_prefix(1);
        // Stopping at '/' makes "br/" yield the name "br".
        size_t nameEnd = 0;
        while (nameEnd < body.size() && body[nameEnd] != ' ' && body[nameEnd] != '/' && body[nameEnd] != '\t') ++nameEnd;
        t.text = orvel::text::Lower(body.substr(0, nameEnd));
        t.attributes = ParseAttributes(body.substr(nameEnd));
        // Looks at the last character only: "<b />" is self-closing, while a slash inside a
        // closing quote, as in href='x/', does not count.
        t.selfClosing = !body.empty() && body.back() == '/';
        return t;
    }

    std::string_view s_;
    size_t i_ = 0;
    Token tag_;
    bool pendingTag_ = false;
};

// ---- style stack ----

struct Style {
    std::string tag;
    orvel::Color color;
    float size;
    bool bold = false, italic = false, underline = false;
    std::string link;
};

// Each entry is a complete style, a copy of the one below plus its own tag's change. Closing a tag
// therefore only drops entries, with nothing to undo. Entry 0 is the field's own style.
class StyleStack {
public:
    explicit StyleStack(Style base) : styles_{std::move(base)} {}
    // There is always a top, since Close keeps entry 0. The reference is good only until the next
    // Open or Close, which may move or remove the entry.
    const Style& top() const { return styles_.back(); }

    static bool IsStyleTag(std::string_view name) {
        return name == "font" || name == "b" || name == "i" || name == "u" || name == "a";
    }
    // A style tag; self-closing ones change nothing.
    void Open(const Token& tag) {
        Style st = top();
        const std::string& name = tag.text;
        st.tag = name;
        if (name == "b") st.bold = true;
        if (name == "i") st.italic = true;
        if (name == "u") st.underline = true;
        if (name == "a")
            if (auto* v = FindAttr(tag.attributes, "href")) st.link = *v;
        if (name == "font") {
            if (auto* v = FindAttr(tag.attributes, "color")) ParseColor(*v, st.color);
            // Only sizes read from markup are clamped here, to 1 at the least: "-20" gives 1 and
            // "5000" gives 1000. The base size comes from the field, where 0 is allowed.
            if (auto* v = FindAttr(tag.attributes, "size"); v && ParseFloat(*v, st.size))
                st.size = std::clamp(st.size, kMinMarkupFontSize, TextField::kMaxFontSize);
        }
        if (!tag.selfClosing) styles_.push_back(std::move(st));
    }
    // Closes the innermost open tag of that name and every tag opened inside it; the base style
    // is never closed.
    void Close(std::string_view name) {
        // Runs from the top index down to 1. With <b><i> open, </b> removes both, so a later </i>
        // finds no match and changes nothing.
        for (size_t k = styles_.size(); k-- > 1;)
            if (styles_[k].tag == name) {
                styles_.erase(styles_.begin() + std::ptrdiff_t(k), styles_.end());
                return;
            }
    }

private:
    std::vector<Style> styles_;
};

// ---- run builder ----

class RunBuilder {
public:
    // Runs are appended to the caller's vector, which must outlive the builder. A null table turns
    // the emoji lookup off.
    RunBuilder(std::vector<Run>& runs, const EmojiTable* emojies) : runs_(runs), emojies_(emojies) {}

    // Text joins the last run when that has the same style; line breaks and emoji characters
    // become runs of their own.
    void AddText(std::string_view text, const Style& st) {
        // `start` marks the first byte not yet appended, `at` the current character and `i` the
        // one after it. For "ab\ncd" the break is at 2: "ab" is appended, start becomes 3, and
        // "cd" follows after the loop.
        size_t i = 0, start = 0;
        uint32_t cp;
        while (i < text.size()) {
            size_t at = i;
            NextCodePoint(text, i, cp);
            // Tested before the emoji table, so a line feed stays a break even if the table has an
            // entry for it.
            if (cp == '\n') {
                Append(text.substr(start, at - start), st);
                AddLineBreak(st);
                start = i;
                continue;
            }
            if (emojies_) {
                auto it = emojies_->find(cp);
                if (it != emojies_->end()) {
                    Append(text.substr(start, at - start), st);
                    AddImage(it->second.url, it->second.width, it->second.height, st);
                    start = i;
                }
            }
        }
        Append(text.substr(start), st);
    }
    // Carries the font size because an empty line gets its height from the break that ends it.
    void AddLineBreak(const Style& st) {
        Run br;
        br.kind = Run::Kind::LineBreak;
        br.fontSize = st.size;
        runs_.push_back(br);
    }
    // Sides of 0 (or less) take the item's size, then the font size.
    void AddImage(std::string src, float w, float h, const Style& st) {
        // The item is looked up only when a side is missing, and each side is filled by itself:
        // width 0 and height 32 with a 64 by 48 item give 64 by 32, so proportions are not kept.
        // This must come before `src` is moved into the run.
        if (w <= 0 || h <= 0)
            if (auto* item = Packages::GetItemByURL(src)) {
                if (w <= 0) w = item->width;
                if (h <= 0) h = item->height;
            }
        Run img;
        img.kind = Run::Kind::Image;
        img.text = std::move(src);
        img.width = w > 0 ? std::min(w, kMaxImageSide) : st.size;
        img.height = h > 0 ? std::min(h, kMaxImageSide) : st.size;
        runs_.push_back(std::move(img));
    }

private:
    void Append(std::string_view text, const Style& st) {
        // Keeps empty runs out when a break or emoji comes first in the text or directly follows
        // another.
        if (text.empty()) return;
        // Compares styles, not tags, so "a<b></b>c" ends up as a single run "ac".
        if (runs_.empty() || !SameStyle(runs_.back(), st)) {
            Run run;
            run.color = st.color;
            run.fontSize = st.size;
            run.bold = st.bold;
            run.italic = st.italic;
            run.underline = st.underline;
            run.link = st.link;
            runs_.push_back(std::move(run));
        }
        runs_.back().text.append(text);
    }
    // The kind check keeps text from being added to an image's URL or to a line break. Sizes are
    // copied, not recomputed, so exact float comparison works.
    static bool SameStyle(const Run& run, const Style& st) {
        return run.kind == Run::Kind::Text && run.color == st.color && run.fontSize == st.size && run.bold == st.bold &&
               run.italic == st.italic && run.underline == st.underline && run.link == st.link;
    }

    std::vector<Run>& runs_;
    const EmojiTable* emojies_;
};

}  // namespace

// Rebuilds every run from text_, starting from the field's present colour and size. Relayout calls
// it before measuring; tags still open at the end need no closing.
void RichTextField::Parse() {
    runs_.clear();
    StyleStack styles({"", color_, fontSize_, false, false, false, ""});
    RunBuilder builder(runs_, emojies_.get());
    Tokenizer tokens(text_);
    Token t;
    while (tokens.Next(t)) {
        if (t.kind == Token::Kind::Text) {
            builder.AddText(t.text, styles.top());
        } else if (t.kind == Token::Kind::Close) {
            // Closing tags such as </br> or </img> do nothing, as those names are never put on the
            // stack.
            styles.Close(t.text);
        } else if (t.text == "br") {
            builder.AddLineBreak(styles.top());
        } else if (t.text == "img") {
            // 0 stands for a side not given, which AddImage then fills in.
            float w = 0, h = 0;
            if (auto* v = FindAttr(t.attributes, "width")) ParseFloat(*v, w);
            if (auto* v = FindAttr(t.attributes, "height")) ParseFloat(*v, h);
            const std::string* src = FindAttr(t.attributes, "src");
            // An image without a src still makes a run, with an empty URL.
            builder.AddImage(src ? *src : std::string(), w, h, styles.top());
        } else if (StyleStack::IsStyleTag(t.text)) {
            styles.Open(t);
        }
        // other tags: dropped
    }
}

}  // namespace ui
