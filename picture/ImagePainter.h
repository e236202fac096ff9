#pragma once
// Package images and loader textures. A package image has pixels when the app's image source
// yields them (SetPackageImageSource); else it shows as a plain panel of its colour, so that a
// picture of designed screens without art still shows their layout. Images with a
// `scale9grid="x,y,w,h"` attribute stretch only that centre cell (nine-slice).
#include <functional>
#include <memory>
#include <string>

#include <cairo.h>

#include "orvel/Math.h"

namespace orvel {
class Texture;
class Texture2D;
}
namespace ui {
struct PackageItem;
}

namespace picture {

// The pixels of a package image item; null when there are none.
using PackageImageSource = std::function<std::shared_ptr<orvel::Texture2D>(const ui::PackageItem& item)>;
// Per app; an empty source forgets the previous one.
void SetPackageImageSource(PackageImageSource source);

class ImagePainter {
public:
    // The package image at `url` filling (0, 0, width, height), tinted by `color`.
    void PaintPackageImage(cairo_t* cr, const std::string& url, double width, double height,
                           const orvel::Color& color, double alpha) const;
    // An engine texture (Texture2D or RenderTexture) stretched over (0, 0, width, height); false
    // when it has no pixels to show.
    bool PaintTexture(cairo_t* cr, const orvel::Texture& texture, double width, double height, double alpha) const;
};

}  // namespace picture
