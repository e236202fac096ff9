#pragma once
// The cache of textures that image holders show from outside the UI packages (item icons,
// portraits, remote pictures), keyed by address. Addresses starting with "http" are downloaded
// one after another; all others load at once from the icon bundles or the built-in resources.
// Each texture counts the holders that show it; a sweep every 30 seconds disposes idle ones
// while the cache holds more than 10.
//
//   IconManager::inst()->LoadIcon("icon/item/1001", [](const IconTexturePtr& t) { show(t); },
//                                 [](const std::string& error) { log(error); });
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "orvel/Component.h"
#include "orvel/assets/Texture2D.h"
#include "ui/ImageLoader.h"

// A cached texture as the UI shows it, with the number of holders showing it.
struct IconTexture : ui::Texture {
    int32_t refCount = 0;
    bool disposed = false;
    void Dispose();
};
using IconTexturePtr = std::shared_ptr<IconTexture>;

class IconManager : public orvel::Component {
public:
    using SuccessFn = std::function<void(const IconTexturePtr&)>;
    using FailFn = std::function<void(const std::string& error)>;

    struct LoadItem {
        std::string url;
        SuccessFn onSuccess;
        FailFn onFail;
    };

    static constexpr int MAX_POOL_SIZE = 10;
    static constexpr double POOL_CHECK_TIME = 30;
    static constexpr double kFirstCheckTime = 10;
    // Remote images wider or taller than this fail instead of being decoded.
    static constexpr int kMaxRemoteSide = 4096;

    // The cache, created on first use (a scene object "IconManager" kept across scene loads).
    static IconManager* inst();

    // Calls onSuccess or onFail (either may be empty): at once for local addresses, for remote
    // ones when their turn in the download queue comes.
    void LoadIcon(const std::string& url, SuccessFn onSuccess, FailFn onFail);

    // Disposes idle textures while more than MAX_POOL_SIZE are cached (the periodic sweep).
    void CheckPool();

    std::map<std::string, IconTexturePtr> pool;
    std::deque<LoadItem> items;
    bool started = false;

    void OnCreate() override;

private:
    void LoadLocal(LoadItem& item);
    void Serve(const IconTexturePtr& texture, const LoadItem& item);
    IconTexturePtr Store(const std::string& url, std::shared_ptr<orvel::Texture2D> texture);
    orvel::Sequence Download();
};
