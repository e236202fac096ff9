/*
 * Walks the element tree depth first and paints each element in its own coordinates. PaintElement
 * applies the element's transform, picks a painter by the element's type and calls itself for the
 * children of a component, inside one save and restore, so transforms and clips add up on the way
 * down and end with the subtree. Alpha is handed down as a number and multiplied into each colour
 * or image, so overlapping translucent siblings show through one another.
 */
#include "picture/StagePainter.h"

#include <cmath>

#include "orvel/GameObject.h"
#include "orvel/assets/Texture.h"
#include "ui/Package.h"
#include "picture/Fonts.h"
#include "picture/ImagePainter.h"
#include "picture/TextPainter.h"
#include "ui/Graph.h"
#include "ui/ImageLoader.h"
#include "ui/List.h"
#include "ui/ModelHost.h"
#include "ui/Stage.h"
#include "ui/TextField.h"

namespace picture {
namespace {

// The element's space in its parent's: the toolkit's own transform (pivot, scale, rotation).
void ApplyTransform(cairo_t* cr, const ui::Element& e) {
    // The pivot is a fraction of the size. With x 100, width 50 and pivot 0.5 the origin goes to
    // 125 and the last translate brings the left edge back to 100; with the pivot as anchor, x is
    // the pivot itself and the left edge lands at 75.
    double px = e.pivot().x * e.width(), py = e.pivot().y * e.height();
    double ox = e.x() + (e.pivotAsAnchor() ? 0 : px), oy = e.y() + (e.pivotAsAnchor() ? 0 : py);
    cairo_translate(cr, ox, oy);
    if (e.rotation() != 0) cairo_rotate(cr, e.rotation() * M_PI / 180.0);
    // A zero scale collapses the element: cairo cannot invert it, and nothing would show.
    cairo_scale(cr, e.scaleX(), e.scaleY());
    cairo_translate(cr, -px, -py);
}

void PaintGraph(cairo_t* cr, const ui::Graph& g, double alpha) {
    const orvel::Color c = g.color();
    if (g.shape() == ui::Shape::Rect) {
        cairo_rectangle(cr, 0, 0, g.width(), g.height());
    } else if (g.shape() == ui::Shape::Ellipse && g.width() > 0 && g.height() > 0) {
        cairo_save(cr);
        cairo_translate(cr, g.width() / 2, g.height() / 2);
        cairo_scale(cr, g.width() / 2, g.height() / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // Takes back the scale but not the path, which cairo keeps outside the saved state. The
        // size test above matters because a zero scale would put the context into an error state.
        cairo_restore(cr);
    }
    if (g.shape() != ui::Shape::Empty) {
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
        cairo_fill(cr);
    }
    // A 3D content: its frame and the name of what it shows.
    if (const auto& content = g.content(); content && !content->isDisposed()) {
        // Inset by 1, so the 2-pixel line stays within the element's bounds.
        cairo_rectangle(cr, 1, 1, g.width() - 2, g.height() - 2);
        cairo_set_source_rgba(cr, 0.5, 0.8, 1, 0.8 * alpha);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        if (orvel::GameObject* target = content->wrapTarget()) {
            // An eighth of the height, held between 10 and 22: a height of 120 gives 15.
            UseFont(cr, std::max(10.0, std::min<double>(g.height() / 8, 22)));
            cairo_move_to(cr, 6, std::min<double>(g.height() - 6, 24));
            cairo_show_text(cr, target->name().c_str());
        }
    }
}

// The failure display of a loader: a red cross in a frame.
void PaintErrorSign(cairo_t* cr, double w, double h, double alpha) {
    double s = std::min({w, h, 48.0});
    double x = (w - s) / 2, y = (h - s) / 2;
    cairo_set_source_rgba(cr, 0.85, 0.15, 0.15, alpha);
    cairo_set_line_width(cr, std::max(1.5, s / 12));
    cairo_rectangle(cr, x, y, s, s);
    cairo_move_to(cr, x, y), cairo_line_to(cr, x + s, y + s);
    cairo_move_to(cr, x + s, y), cairo_line_to(cr, x, y + s);
    cairo_stroke(cr);
}

void PaintLoader(cairo_t* cr, const ui::ImageLoader& l, double alpha, const ImagePainter& images) {
    // The error state wins over any content, even when the sign is switched off; a package item
    // wins over a texture.
    if (l.errorShown()) {
        if (l.showErrorSign()) PaintErrorSign(cr, l.width(), l.height(), alpha);
        return;
    }
    if (l.contentItem()) {
        images.PaintPackageImage(cr, l.contentItem()->url, l.width(), l.height(), {1, 1, 1, 1}, alpha);
        return;
    }
    if (const auto& t = l.texture(); t && t->asset) {
        if (auto* texture = dynamic_cast<const orvel::Texture*>(t->asset.get()))
            images.PaintTexture(cr, *texture, l.width(), l.height(), alpha);
    }
}

}  // namespace

void PaintElement(cairo_t* cr, const ui::Element& e, double parentAlpha) {
    if (e.isDisposed() || !e.visible() || !e.visibleByController()) return;
    // Alphas multiply down the tree: 0.5 inside 0.5 paints at 0.25. At 0 the whole subtree is
    // skipped.
    const double alpha = parentAlpha * std::clamp(e.alpha(), 0.0f, 1.0f);
    if (alpha <= 0 || e.scaleX() == 0 || e.scaleY() == 0) return;
    cairo_save(cr);
    ApplyTransform(cr, e);
    ImagePainter images;
    // The order matters: a rich text field is also a text field, so it has to be tested first or
    // it would be painted without its runs.
    if (auto* g = dynamic_cast<const ui::Graph*>(&e)) PaintGraph(cr, *g, alpha);
    else if (auto* i = dynamic_cast<const ui::Image*>(&e)) images.PaintPackageImage(cr, i->url(), e.width(), e.height(), i->color(), alpha);
    else if (auto* l = dynamic_cast<const ui::ImageLoader*>(&e)) PaintLoader(cr, *l, alpha, images);
    else if (auto* r = dynamic_cast<const ui::RichTextField*>(&e)) PaintRichText(cr, *r, alpha, images);
    else if (auto* t = dynamic_cast<const ui::TextField*>(&e)) PaintTextField(cr, *t, alpha);
    else if (auto* c = dynamic_cast<const ui::Component*>(&e)) {
        if (dynamic_cast<const ui::List*>(c)) {
            // Set in the list's own space, so the clip turns and scales with it; the restore at
            // the end lifts it.
            cairo_rectangle(cr, 0, 0, e.width(), e.height());
            cairo_clip(cr);
        }
        for (const ui::ElementPtr& child : c->children())
            if (child) PaintElement(cr, *child, alpha);
    }
    cairo_restore(cr);
}

void PaintStage(cairo_t* cr) {
    PaintElement(cr, ui::Root::Instance(), 1.0);
}

}  // namespace picture
