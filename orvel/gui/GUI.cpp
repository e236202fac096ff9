/*
 * Draws widgets by recording them in the shared GUIState and answers each one from the single
 * pointer event of the current pass. A layout call asks Place for a rectangle from the innermost
 * group, records the widget there and, for a control, passes the rectangle to Click. Windows, rows
 * and scroll views push groups that define where their content goes, so Begin and End calls have
 * to nest. A click spans passes: the press stores a control number that the release must meet
 * again, which relies on controls being drawn in the same order.
 */
#include "orvel/gui/GUI.h"

#include <algorithm>

#include "orvel/Application.h"
#include "orvel/gui/GUIState.h"

namespace orvel {
namespace {

constexpr float kSpacing = 4;
constexpr float kTitleHeight = 20;
constexpr float kPadding = 4;
constexpr float kDefaultHeight = 20;

// Width of a text in the style's font: narrow Latin glyphs, wide CJK ones, and a margin.
float TextWidth(std::string_view text, const GUIStyle& style) {
    float width = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        // The lead byte gives the length of the UTF-8 sequence; three bytes or more count as wide.
        // At font size 14, "Hi" takes 2 * 7.7 + 8 = 23.4 pixels.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += len >= 3 ? style.fontSize : style.fontSize * 0.55f;
        i += len;
    }
    return width + 2 * kPadding;
}

Color Tint(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The strict comparisons mean that rectangles which merely share an edge do not overlap.
bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// The reference points into the groups vector, so pushing another group may invalidate it.
LayoutGroup& GUIState::Top() {
    if (groups.empty()) {  // layout outside a window: the whole screen
        LayoutGroup root;
        root.area = {0, 0, float(Screen::width()), 0};
        groups.push_back(root);
    }
    return groups.back();
}

// Gives the next rectangle and advances the cursor along the group, while extent keeps the largest
// size across it. In a column with its cursor at 24, a widget 20 high gets y = 24 and the next one
// starts at 48.
Rect GUIState::Place(LayoutSize size, std::string_view text, const GUIStyle& style) {
    LayoutGroup& g = Top();
    float h = size.height > 0 ? size.height : kDefaultHeight;
    Rect r;
    if (g.horizontal) {
        float w = size.width > 0 ? size.width : TextWidth(text, style);
        r = {g.cursor, g.area.y, w, h};
        g.cursor += w + kSpacing;
        g.extent = std::max(g.extent, h);
    } else {
        float w = size.width > 0 ? size.width : g.area.width;
        r = {g.area.x, g.cursor, w, h};
        g.cursor += h + kSpacing;
        g.extent = std::max(g.extent, w);
    }
    return r;
}

// Looks at every open group, not just the innermost: a row has no clip of its own but still lies
// within the scroll view around it.
bool GUIState::Clipped(const Rect& rect) const {
    for (const auto& g : groups)
        if (g.clip && !Overlaps(rect, *g.clip)) return true;
    return false;
}

// The returned reference is good until the next Record, which may reallocate the list.
GUIWidget& GUIState::Record(std::string kind, std::string_view text, Rect rect, const GUIStyle& style) {
    GUIWidget w;
    w.kind = std::move(kind);
    w.window = currentWindow;
    w.text = std::string(text);
    w.rect = rect;
    w.color = Tint(color, style.textColor);
    w.style = style.name;
    w.clipped = Clipped(rect);
    widgets.push_back(std::move(w));
    return widgets.back();
}

bool GUIState::Click(const Rect& rect, bool clipped) {
    // Counted before the early return, so clipped controls and passes without an event use up
    // numbers too. Otherwise the number stored at the press would not match at the release.
    int id = ++nextControl;
    if (!event || clipped) return false;
    // The first control drawn under the pointer takes the press; `used` keeps later ones from
    // taking it as well.
    if (event->kind == PointerEventKind::Down && !used && rect.Contains(event->position)) {
        hotControl = id;
        used = true;
    } else if (event->kind == PointerEventKind::Up && hotControl == id) {
        // The pressed control consumes the release even outside its rectangle, but only a release
        // inside counts as a click.
        used = true;
        return rect.Contains(event->position);
    }
    return false;
}

// ---- GUI ----------------------------------------------------------------------------------

Color GUI::color() { return GUIStateOfApp().color; }
void GUI::SetColor(Color color) { GUIStateOfApp().color = color; }

const GUIStyle& GUI::Style(std::string_view name) {
    auto& skin = GUIStateOfApp().skin;
    auto it = skin.find(std::string(name));
    return it != skin.end() ? it->second : skin.at("Label");
}

Rect GUI::Window(int id, Rect rect, const std::function<void(int)>& body, std::string_view title) {
    auto& s = GUIStateOfApp();
    // Applied before the window is recorded, so the frame and its content both appear at the new
    // place in this pass.
    if (s.draggingWindow == id && s.event && s.event->kind == PointerEventKind::Move) {
        rect.x = s.event->position.x - s.dragOffset.x;
        rect.y = s.event->position.y - s.dragOffset.y;
        s.used = true;
    }
    int outerWindow = s.currentWindow;
    s.currentWindow = id;
    s.Record("window", title, rect, Style("Window"));
    Rect outerRect = s.windowRect;
    // The outer groups are set aside while the body runs. Its layout starts afresh below the title
    // and is not clipped by a scroll view around the window.
    auto outerGroups = std::move(s.groups);
    s.currentWindow = id;
    s.windowRect = rect;
    s.groups.clear();
    LayoutGroup content;
    content.area = {rect.x + kPadding, rect.y + kTitleHeight, rect.width - 2 * kPadding, 0};
    content.cursor = content.area.y;
    s.groups.push_back(content);
    body(id);
    Rect result = s.windowRect;
    s.groups = std::move(outerGroups);
    s.currentWindow = outerWindow;
    s.windowRect = outerRect;
    return result;
}

// Only starts the drag; Window does the moving on later Move events. The order of calls in the
// body decides who gets a press: a button drawn earlier wins over the strip, one drawn later loses
// to it.
void GUI::DragWindow(Rect strip) {
    auto& s = GUIStateOfApp();
    if (s.currentWindow < 0 || !s.event || s.used || s.event->kind != PointerEventKind::Down) return;
    const Rect& w = s.windowRect;
    // Cuts the strip at the window's edges: a strip 10000 wide at x = 0 in a window 300 wide
    // becomes 300.
    Rect area{w.x + strip.x, w.y + strip.y, std::min(strip.width, w.width - strip.x), std::min(strip.height, w.height - strip.y)};
    if (!area.Contains(s.event->position)) return;
    s.draggingWindow = s.currentWindow;
    s.dragOffset = s.event->position - Vector2(w.x, w.y);
    s.used = true;
}

void GUI::Label(Rect rect, std::string_view text, const GUIStyle& style) { GUIStateOfApp().Record("label", text, rect, style); }

bool GUI::Button(Rect rect, std::string_view text, const GUIStyle& style) {
    auto& s = GUIStateOfApp();
    bool clipped = s.Record("button", text, rect, style).clipped;
    return s.Click(rect, clipped);
}

// ---- GUILayout ----------------------------------------------------------------------------

void GUILayout::BeginHorizontal() {
    auto& s = GUIStateOfApp();
    LayoutGroup& parent = s.Top();
    LayoutGroup row;
    row.horizontal = true;
    row.clip = std::nullopt;
    // A row inside a row gets the width left of its parent; a row in a column gets the full width.
    if (parent.horizontal) row.area = {parent.cursor, parent.area.y, parent.area.x + parent.area.width - parent.cursor, 0};
    else row.area = {parent.area.x, parent.cursor, parent.area.width, 0};
    row.cursor = row.area.x;
    s.groups.push_back(row);
}

void GUILayout::EndHorizontal() {
    auto& s = GUIStateOfApp();
    if (s.groups.size() < 2 || !s.groups.back().horizontal) return;  // unbalanced: ignored
    LayoutGroup row = s.groups.back();
    s.groups.pop_back();
    LayoutGroup& parent = s.groups.back();
    // Drops the gap after the last widget: two widgets 50 wide move the cursor by 108, giving 104.
    // An empty row would give -4, hence the clamp to 0.
    float width = std::max(0.f, row.cursor - row.area.x - kSpacing);
    if (parent.horizontal) {
        parent.cursor += width + kSpacing;
        parent.extent = std::max(parent.extent, row.extent);
    } else {
        parent.cursor += row.extent + kSpacing;
        parent.extent = std::max(parent.extent, width);
    }
}

void GUILayout::Label(std::string_view text, LayoutSize size, const GUIStyle& style) {
    auto& s = GUIStateOfApp();
    s.Record("label", text, s.Place(size, text, style), style);
}

void GUILayout::Box(std::string_view text, LayoutSize size, const GUIStyle& style) {
    auto& s = GUIStateOfApp();
    s.Record("box", text, s.Place(size, text, style), style);
}

bool GUILayout::Button(std::string_view text, LayoutSize size, const GUIStyle& style) {
    auto& s = GUIStateOfApp();
    Rect r = s.Place(size, text, style);
    bool clipped = s.Record("button", text, r, style).clipped;
    return s.Click(r, clipped);
}

bool GUILayout::Toggle(bool value, std::string_view text, LayoutSize size, const GUIStyle& style) {
    auto& s = GUIStateOfApp();
    Rect r = s.Place(size, text, style);
    GUIWidget& w = s.Record("toggle", text, r, style);
    w.on = value;
    // Click adds no widget, so `w` is still valid here.
    return s.Click(r, w.clipped) ? !value : value;
}

void GUILayout::Space(float pixels) {
    LayoutGroup& g = GUIStateOfApp().Top();
    // Adds the usual gap, as a widget would. To stand in for n rows of height 20, pass n * 24 - 4.
    g.cursor += pixels + kSpacing;
}

// Computes the rectangle as Place would but leaves the cursor alone. With no text to measure, a
// widget without a width counts as wide as the group, even in a row.
bool GUILayout::Visible(LayoutSize size) {
    auto& s = GUIStateOfApp();
    LayoutGroup& g = s.Top();
    float h = size.height > 0 ? size.height : kDefaultHeight;
    float w = size.width > 0 ? size.width : g.area.width;
    Rect next = g.horizontal ? Rect{g.cursor, g.area.y, w, h} : Rect{g.area.x, g.cursor, w, h};
    return !s.Clipped(next);
}

Vector2 GUILayout::BeginScrollView(Vector2 position, const GUIStyle& style, LayoutSize size) {
    auto& s = GUIStateOfApp();
    if (size.height <= 0) size.height = 100;
    Rect view = s.Place(size, {}, style);
    bool clipped = s.Record("scrollview", {}, view, style).clipped;
    // Views are told apart by the order in which they open, which links this one to the height
    // measured in the previous pass.
    int index = s.scrollViews++;
    if (s.event && s.event->kind == PointerEventKind::Scroll && !s.used && !clipped && view.Contains(s.event->position)) {
        position.y += s.event->scrollDelta;
        s.used = true;
    }
    float content = index < int(s.scrollContent.size()) ? s.scrollContent[index] : 0;
    position.x = 0;
    // Content 300 high in a view of 100 scrolls from 0 to 200. A view not measured yet has content
    // 0 and so stays at the top.
    position.y = std::clamp(position.y, 0.f, std::max(0.f, content - view.height));
    LayoutGroup inner;
    // Scrolling shifts the content's origin up. contentTop keeps the shifted origin, so the height
    // measured at the end does not depend on the position.
    inner.area = {view.x + kPadding, view.y + kPadding - position.y, view.width - 2 * kPadding, 0};
    inner.cursor = inner.area.y;
    inner.clip = view;
    inner.scrollIndex = index;
    inner.contentTop = inner.area.y;
    s.groups.push_back(inner);
    return position;
}

void GUILayout::EndScrollView() {
    auto& s = GUIStateOfApp();
    if (s.groups.size() < 2 || s.groups.back().scrollIndex < 0) return;  // unbalanced: ignored
    LayoutGroup inner = s.groups.back();
    s.groups.pop_back();
    if (int(s.scrollContent.size()) <= inner.scrollIndex) s.scrollContent.resize(inner.scrollIndex + 1);
    // Stored for the next pass, since the height is known only after drawing. Three widgets 20
    // high give 3 * 24 + 8 = 80.
    s.scrollContent[inner.scrollIndex] = inner.cursor - inner.contentTop + 2 * kPadding;
}

}  // namespace orvel
