#pragma once
// The app's image holder: external images (any address that is not a package item) come from
// the icon cache, which counts the holders showing each texture.
#include <string>

#include "ui/ImageLoader.h"

class MyGLoader : public ui::ImageLoader {
protected:
    void LoadExternal() override;
    void FreeExternal(ui::TexturePtr texture) override;
};
