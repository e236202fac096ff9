#include "shell/resources/MyGLoader.h"

#include <memory>

#include "orvel/Log.h"
#include "shell/resources/IconManager.h"

void MyGLoader::LoadExternal() {
    std::weak_ptr<MyGLoader> weak = std::static_pointer_cast<MyGLoader>(shared_from_this());
    std::string address = url();
    IconManager::inst()->LoadIcon(
        address,
        [weak, address](const IconTexturePtr& texture) {
            auto self = weak.lock();
            // A holder that was disposed or moved on to another address meanwhile keeps
            // showing what it shows now; the texture stays idle for the sweep.
            if (!self || self->isDisposed() || self->url() != address) {
                texture->refCount -= 1;
                return;
            }
            self->OnExternalLoadSuccess(texture);
        },
        [weak, address](const std::string& error) {
            orvel::Log::Info("load " + address + " failed: " + error);
            auto self = weak.lock();
            if (self && !self->isDisposed() && self->url() == address) self->OnExternalLoadFailed();
        });
}

void MyGLoader::FreeExternal(ui::TexturePtr texture) {
    if (auto icon = std::dynamic_pointer_cast<IconTexture>(texture)) icon->refCount -= 1;
}
