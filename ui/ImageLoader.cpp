/*
 * Turns an address into shown content: a new address first clears the old content, then either
 * binds a package image or hands over to LoadExternal, whose outcome comes back through the
 * success or failure callback. Each success path records the source size, which resizes the holder
 * when autoSize_ is on. externalTexture_ remembers whether the current texture must go through
 * FreeExternal.
 */
#include "ui/ImageLoader.h"

#include "ui/Package.h"
#include "ui/XmlNode.h"

namespace ui {

ImageLoader::ImageLoader() = default;
ImageLoader::~ImageLoader() = default;  // a loader type frees its textures in Dispose (virtual calls end here)

void ImageLoader::SetUrl(std::string url) {
    if (url == url_) return;
    ClearContent();
    url_ = std::move(url);
    LoadContent();
}

void ImageLoader::SetAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && (contentWidth_ > 0 || contentHeight_ > 0)) SetSize(contentWidth_, contentHeight_);
}

void ImageLoader::SetTexture(TexturePtr texture) {
    ClearContent();
    texture_ = std::move(texture);
    // The flag stays false so that ClearContent later drops this texture without calling
    // FreeExternal.
    externalTexture_ = false;
    if (texture_) SetContentSize(float(texture_->width), float(texture_->height));
}

void ImageLoader::LoadContent() {
    if (url_.empty() || isDisposed()) return;
    if (url_.rfind("ui://", 0) == 0) {
        auto item = Packages::GetItemByURLShared(url_);
        if (!item || item->kind != ItemKind::Image) {
            errorShown_ = showErrorSign_;
            return;
        }
        contentItem_ = item;
        SetContentSize(item->width, item->height);
        return;
    }
    LoadExternal();
}

void ImageLoader::LoadExternal() { OnExternalLoadFailed(); }

void ImageLoader::OnExternalLoadSuccess(TexturePtr texture) {
    if (isDisposed() || !texture) return;
    // A second success without a new address replaces the first texture, which is freed here
    // before its pointer is overwritten.
    if (texture_ && externalTexture_) FreeExternal(texture_);
    texture_ = std::move(texture);
    externalTexture_ = true;
    errorShown_ = false;
    SetContentSize(float(texture_->width), float(texture_->height));
}

void ImageLoader::OnExternalLoadFailed() {
    texture_.reset();
    externalTexture_ = false;
    errorShown_ = showErrorSign_;
}

void ImageLoader::SetContentSize(float width, float height) {
    contentWidth_ = width;
    contentHeight_ = height;
    if (autoSize_) SetSize(width, height);
}

void ImageLoader::ClearContent() {
    if (texture_ && externalTexture_) {
        // Moved out first, so a FreeExternal override that looks at texture() already finds it
        // empty.
        auto texture = std::move(texture_);
        texture_.reset();
        FreeExternal(std::move(texture));
    }
    texture_.reset();
    externalTexture_ = false;
    contentItem_.reset();
    contentWidth_ = contentHeight_ = 0;
    errorShown_ = false;
}

void ImageLoader::Setup(const XmlNode& node) {
    Element::Setup(node);
    // The options are read before the address because SetUrl loads at once, and loading consults
    // both flags.
    if (node.Has("autoSize")) autoSize_ = node.GetBool("autoSize");
    if (node.Has("errorSign")) showErrorSign_ = node.GetBool("errorSign", true);
    if (auto* v = node.Find("url")) SetUrl(*v);
}

void ImageLoader::Dispose() {
    if (isDisposed()) return;
    ClearContent();
    url_.clear();
    Element::Dispose();
}

}  // namespace ui
