#pragma once
// The engine's immediate-mode GUI. Components draw it in the per-frame GUI pass (GUIPass.h):
// each call both draws a widget and answers the input of this frame ("was this button
// clicked?"). Positions are screen pixels from the top left.
//
//   windowRect = orvel::GUI::Window(0, windowRect, [&](int id) {
//       orvel::GUI::DragWindow({0, 0, 10000, 20});
//       orvel::GUILayout::BeginHorizontal();
//       if (orvel::GUILayout::Button("Clear", {.height = 20})) Clear();
//       orvel::GUILayout::EndHorizontal();
//   }, "DEBUGGER");
#include <functional>
#include <string>
#include <string_view>

#include "orvel/Math.h"

namespace orvel {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

// How a widget looks: the skin's styles are "Box", "Button", "Label", "Toggle", "Window",
// "ScrollView"; a component may copy one and change it.
struct GUIStyle {
    std::string name;
    Color textColor{1, 1, 1, 1};
    bool background = true;
    int fontSize = 14;
};

// Size of a laid-out widget; 0 takes the default (the row's width, or the text's, and 20 high).
struct LayoutSize {
    float width = 0, height = 0;
};

class GUI {
public:
    // The tint of the widgets drawn next (multiplies their style's text colour); white by default
    // and again at the start of every pass.
    static Color color();
    static void SetColor(Color color);
    // A style of the skin by name; an unknown name yields the "Label" style.
    static const GUIStyle& Style(std::string_view name);

    // A window with a title; `body` draws its content (laid out from the top left, below the
    // title). Returns the rectangle, moved when the window was dragged this frame.
    static Rect Window(int id, Rect rect, const std::function<void(int id)>& body, std::string_view title);
    // Inside a window: pressing within `strip` (relative to the window) drags it.
    static void DragWindow(Rect strip);

    // Widgets at a fixed place.
    static void Label(Rect rect, std::string_view text, const GUIStyle& style = Style("Label"));
    static bool Button(Rect rect, std::string_view text, const GUIStyle& style = Style("Button"));
};

class GUILayout {
public:
    // A row: the widgets inside go left to right.
    static void BeginHorizontal();
    static void EndHorizontal();

    static void Label(std::string_view text, LayoutSize size = {}, const GUIStyle& style = GUI::Style("Label"));
    static void Box(std::string_view text, LayoutSize size = {}, const GUIStyle& style = GUI::Style("Box"));
    // True in the frame the button is clicked (pressed and released over it).
    static bool Button(std::string_view text, LayoutSize size = {}, const GUIStyle& style = GUI::Style("Button"));
    // The value, flipped in the frame the toggle is clicked.
    static bool Toggle(bool value, std::string_view text, LayoutSize size = {}, const GUIStyle& style = GUI::Style("Toggle"));

    // A view `size.height` high whose content scrolls; returns the scroll position, moved by this
    // frame's wheel and kept within the content.
    // Empty room of `pixels` along the group (down in a column, right in a row).
    static void Space(float pixels);
    // Whether a widget of `size` placed next would show: false when it lies wholly outside the
    // scroll view around it. Long lists draw a Space for the rows that would not.
    static bool Visible(LayoutSize size);

    static Vector2 BeginScrollView(Vector2 scrollPosition, const GUIStyle& style = GUI::Style("ScrollView"), LayoutSize size = {});
    static void EndScrollView();
};

}  // namespace orvel
