#pragma once
// The renderer's typeface: one font file with Latin and CJK glyphs (WenQuanYi Micro Hei, found
// through fontconfig), drawn by cairo through FreeType. Every text of a picture uses it, so
// pictures look the same on every machine that has the font.
#include <string>

#include <cairo.h>

namespace picture {

struct Typeface {
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;
    std::string file;  // empty: not found, cairo's default face stands in
};

// The app's typeface, looked up on first use.
const Typeface& CurrentTypeface();

// Sets the face and size on `cr`.
void UseFont(cairo_t* cr, double size, bool bold = false);

}  // namespace picture
