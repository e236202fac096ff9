#pragma once
// Paints what the immediate-mode GUI drew in its last pass (the debug console, the statistics
// overlay) over the stage: windows and boxed widgets as panels, texts in their colours.
#include <cairo.h>

namespace picture {

// Screen coordinates are the picture's pixels (origin top-left).
void PaintGui(cairo_t* cr);

}  // namespace picture
