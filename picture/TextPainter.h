#pragma once
// Text fields and rich text, drawn with real glyphs. Lines break where the text says and, in a
// field of fixed width, where the next character would cross its right edge; each line sits
// where the field's alignment puts it.
#include <cairo.h>

namespace ui {
class TextField;
class RichTextField;
}

namespace picture {

class ImagePainter;

// In the field's local space (origin top-left), at full opacity times `alpha`.
void PaintTextField(cairo_t* cr, const ui::TextField& field, double alpha);
void PaintRichText(cairo_t* cr, const ui::RichTextField& field, double alpha, const ImagePainter& images);

}  // namespace picture
