#pragma once
// Paints the UI stage: every visible element from the root down, in child order (later children
// over earlier ones), each with its position, size, pivot, scale, rotation and alpha (times its
// parents'). Lists clip their items to the view; the modal layer and windows are children of the
// root like any other, so they draw where the stage puts them. Disposed elements draw nothing.
#include <cairo.h>

namespace ui {
class Element;
}

namespace picture {

// Stage coordinates are the picture's pixels (origin top-left).
void PaintStage(cairo_t* cr);
// One element and its subtree, `cr` in the element's parent space.
void PaintElement(cairo_t* cr, const ui::Element& element, double parentAlpha);

}  // namespace picture
