#pragma once
// An image holder: shows a package image ("ui://Package/Item") or an external image (any other
// address), which a replaceable loader type fetches (Packages::SetLoaderExtension). The holder
// frees an external texture through FreeExternal when it drops it.
#include <memory>
#include <string>

#include "orvel/Assets.h"
#include "ui/Element.h"

namespace ui {

// A texture as the UI sees it: its size and the engine asset behind it (if any).
struct Texture {
    virtual ~Texture() = default;
    std::string name;
    int width = 0;
    int height = 0;
    orvel::AssetPtr asset;
};
using TexturePtr = std::shared_ptr<Texture>;

class ImageLoader : public Element {
public:
    ImageLoader();
    ~ImageLoader() override;

    const std::string& url() const { return url_; }
    // Loads the new address; the same address does nothing; "" clears.
    void SetUrl(std::string url);
    std::string icon() const override { return url_; }
    void SetIcon(std::string url) override { SetUrl(std::move(url)); }
    // The holder takes the content's size.
    bool autoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    bool showErrorSign() const { return showErrorSign_; }
    void SetShowErrorSign(bool on) { showErrorSign_ = on; }

    // What is shown.
    const TexturePtr& texture() const { return texture_; }
    const PackageItem* contentItem() const { return contentItem_.get(); }
    float contentWidth() const { return contentWidth_; }
    float contentHeight() const { return contentHeight_; }
    // True while the failure display (the error sign) shows.
    bool errorShown() const { return errorShown_; }

    // Shows a texture the holder does not own (a render texture); FreeExternal is not called for it.
    void SetTexture(TexturePtr texture);

    void Setup(const XmlNode& node) override;
    void Dispose() override;

protected:
    // The hooks of the loader type. LoadExternal must end in OnExternalLoadSuccess or
    // OnExternalLoadFailed (now or later); the default fails at once.
    virtual void LoadExternal();
    virtual void FreeExternal(TexturePtr texture) {}
    void OnExternalLoadSuccess(TexturePtr texture);
    void OnExternalLoadFailed();
    // Source size of the content; the holder lays itself out again.
    void SetContentSize(float width, float height);

private:
    void LoadContent();
    void ClearContent();

    std::string url_;
    bool autoSize_ = false;
    bool showErrorSign_ = true;
    bool errorShown_ = false;
    bool externalTexture_ = false;
    TexturePtr texture_;
    std::shared_ptr<const PackageItem> contentItem_;
    float contentWidth_ = 0, contentHeight_ = 0;
};

}  // namespace ui
