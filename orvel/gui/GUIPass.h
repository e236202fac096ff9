#pragma once
// The per-frame GUI pass: after the frame's updates, every registered drawer of an active,
// enabled component draws its GUI in registration order. Input comes in as injected pointer
// events (tests, the runner's scripted touches), one event per pass; every widget drawn is
// recorded, so tests can assert what was shown and `gameshell run --gui-dump FILE` can write it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvel/gui/GUI.h"

namespace orvel {

class Component;

// One widget of a pass, as drawn.
struct GUIWidget {
    std::string kind;   // "window", "label", "box", "button", "toggle", "scrollview"
    int window = -1;    // the window it lies in (a window: its own id), -1 for none
    std::string text;
    Rect rect;          // on screen
    Color color;        // tint times the style's text colour
    std::string style;
    bool on = false;        // toggles: the value drawn
    bool clipped = false;   // outside its scroll view: not shown, takes no input
    bool operator==(const GUIWidget&) const = default;
};

enum class PointerEventKind { Down, Up, Move, Scroll };
struct PointerEvent {
    PointerEventKind kind;
    Vector2 position;
    float scrollDelta = 0;  // Scroll: pixels down
};

class GUIPass {
public:
    // `draw` runs in each pass while `owner` lives and is active and enabled.
    static uint64_t AddDrawer(Component& owner, std::function<void()> draw);
    static void RemoveDrawer(uint64_t id);

    // Input for the next passes, one event per pass in order.
    static void Inject(PointerEvent event);
    static void Tap(Vector2 position);  // Down, then Up a pass later
    static void Drag(Vector2 from, Vector2 to);
    static size_t pendingEvents();

    // The widgets of the last pass.
    static const std::vector<GUIWidget>& lastFrame();
    // Writes each pass's widgets to this file, one line each ("" stops); a pass that drew the
    // same as the one before is the one line "FRAME unchanged". False if it cannot be opened.
    static bool SetDumpFile(const std::string& path);
    static std::string DumpLine(uint64_t frame, const GUIWidget& widget);
};

}  // namespace orvel
