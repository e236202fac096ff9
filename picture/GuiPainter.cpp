/*
 * Replays the widget list of the last GUI pass in its order, so later widgets cover earlier ones.
 * PaintGui notes a window's rectangle when it meets the window and clips widgets with the same
 * window id to it; a window must come before its content in the list for that clip to apply.
 * PaintWidget then turns the kind into panels and text.
 */
#include "picture/GuiPainter.h"

#include <algorithm>
#include <map>
#include <string>

#include "orvel/Engine.h"
#include "orvel/gui/GUIPass.h"
#include "picture/Fonts.h"

namespace picture {
namespace {

void Panel(cairo_t* cr, const orvel::Rect& r, double shade, double alpha) {
    cairo_set_source_rgba(cr, shade, shade, shade, alpha);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    // The path is kept for the border, whose 1-pixel line is centred on the edge, half of it
    // outside `r`.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, alpha);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// One line of text inside `r` (line breaks end it), clipped to the widget.
void Text(cairo_t* cr, const orvel::GUIWidget& w, double size, double left) {
    std::string text = w.text.substr(0, w.text.find_first_of("\r\n"));
    if (text.empty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, w.rect.x, w.rect.y, w.rect.width, w.rect.height);
    cairo_clip(cr);
    UseFont(cr, size);
    cairo_set_source_rgba(cr, w.color.r, w.color.g, w.color.b, w.color.a);
    // The baseline: with a height of 20 and size 12 it lies 6 + 4.2 + 2 = 12.2 below the top.
    cairo_move_to(cr, w.rect.x + left, w.rect.y + std::min<double>(w.rect.height, size) * 0.5 + size * 0.35 + 2);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

void PaintWidget(cairo_t* cr, const orvel::GUIWidget& w) {
    bool background = w.style != "Label" && w.style != "ScrollView";
    // Texts taller than a default row (the overlay's) are drawn large.
    double size = w.kind == "label" && w.rect.height >= 50 ? 28 : 12;
    if (w.kind == "window") {
        Panel(cr, w.rect, 0.1, 0.8);
        orvel::GUIWidget title = w;
        title.rect.height = 20;
        // The title starts 30 left of the middle, whatever its length: at 70 in a window 200 wide.
        Text(cr, title, 12, title.rect.width / 2 - 30);
    } else if (w.kind == "toggle") {
        Panel(cr, {w.rect.x + 2, w.rect.y + 4, 12, 12}, w.on ? 0.8 : 0.2, 1);
        Text(cr, w, size, 18);
    } else {
        if (background && w.kind != "label") Panel(cr, w.rect, 0.25, 0.9);
        Text(cr, w, size, 4);
    }
}

}  // namespace

void PaintGui(cairo_t* cr) {
    if (!orvel::Engine::HasCurrent()) return;
    std::map<int, orvel::Rect> windows;  // a window's content stays inside it
    for (const orvel::GUIWidget& w : orvel::GUIPass::lastFrame()) {
        // Noted before the `clipped` test, so a skipped window still bounds its content.
        if (w.kind == "window") windows[w.window] = w.rect;
        if (w.clipped) continue;
        cairo_save(cr);
        if (auto it = windows.find(w.window); it != windows.end()) {
            cairo_rectangle(cr, it->second.x, it->second.y, it->second.width, it->second.height);
            cairo_clip(cr);
        }
        PaintWidget(cr, w);
        cairo_restore(cr);
    }
}

}  // namespace picture
