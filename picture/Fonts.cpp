/*
 * Picks the font and applies it to a cairo context. The first CurrentTypeface call asks fontconfig
 * for the file, builds a regular and a bold face from it and keeps both in state held by the
 * current engine, which destroys them with that state. Later calls return the same faces, and
 * UseFont takes its face from there.
 */
#include "picture/Fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include "orvel/Engine.h"

namespace picture {
namespace {

constexpr const char* kFamily = "WenQuanYi Micro Hei";

struct TypefaceState {
    Typeface face;
    bool looked = false;
    ~TypefaceState() {
        if (face.regular) cairo_font_face_destroy(face.regular);
        if (face.bold) cairo_font_face_destroy(face.bold);
    }
};

// The file fontconfig picks for the family, if it is that family.
std::string FindFontFile() {
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
    if (!want) return {};
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, want, &result);
    std::string file;
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    // fontconfig answers with its nearest font even when the family is missing, so the family name
    // is checked before the file is taken. The strings belong to `match`, hence the copy before it
    // is destroyed.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(family)).find("WenQuanYi") != std::string::npos &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(want);
    return file;
}

cairo_font_face_t* FaceOf(const std::string& file, bool bold) {
    if (file.empty())
        return cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                          bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    FcPatternAddInteger(p, FC_INDEX, 0);
    // Fixed rendering options: goldens do not depend on the machine's font settings.
    FcPatternAddBool(p, FC_ANTIALIAS, FcTrue);
    FcPatternAddBool(p, FC_HINTING, FcFalse);
    // Both weights come from the same file, so bold is a synthetic thickening of the same glyphs.
    FcPatternAddBool(p, FC_EMBOLDEN, bold ? FcTrue : FcFalse);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(p);
    FcPatternDestroy(p);
    return face;
}

}  // namespace

const Typeface& CurrentTypeface() {
    auto& s = orvel::Engine::Current().Statics<TypefaceState>();
    if (!s.looked) {
        // Set before the search, so a missing font is remembered too and fontconfig is not asked
        // again.
        s.looked = true;
        s.face.file = FindFontFile();
        s.face.regular = FaceOf(s.face.file, false);
        s.face.bold = FaceOf(s.face.file, true);
    }
    return s.face;
}

void UseFont(cairo_t* cr, double size, bool bold) {
    const Typeface& t = CurrentTypeface();
    cairo_set_font_face(cr, bold ? t.bold : t.regular);
    // A size of 0 would give a font matrix cairo cannot invert, so sizes of 0 or less become 1.
    cairo_set_font_size(cr, size > 0 ? size : 1);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

}  // namespace picture
