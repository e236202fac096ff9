/*
 * Serves icon textures from a pool keyed by address, loading missing ones locally at once or
 * through a single download queue. LoadIcon picks the path, and both paths end in Store for new
 * textures and Serve for delivery. Serve raises the use count that holders later lower, and
 * CheckPool removes entries whose count is zero.
 */
#include "shell/resources/IconManager.h"

#include <exception>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/web/WebRequest.h"
#include "shell/resources/ResourceManager.h"

namespace {

struct IconStatics {
    orvel::Ref<IconManager> inst;
};

// A remote body larger than this is no icon; it fails before more of it is kept.
constexpr uint64_t kMaxRemoteBytes = 32ull << 20;

// A callback that throws must not stop the queue behind it.
template <class F, class... A>
void Notify(const F& fn, const std::string& url, A&&... args) {
    // Only std::exception and its subclasses are caught here; anything else thrown passes through.
    if (!fn) return;
    try {
        fn(std::forward<A>(args)...);
    } catch (const std::exception& e) {
        orvel::Log::Error("IconManager: the callback for " + url + " failed: " + e.what());
    }
}

}  // namespace

void IconTexture::Dispose() {
    disposed = true;
    asset.reset();
}

IconManager* IconManager::inst() {
    auto& statics = orvel::Engine::Current().Statics<IconStatics>();
    // An instance whose object is already being destroyed counts as gone, so a new one replaces
    // it.
    if (IconManager* m = statics.inst.Get(); m && !m->gameObject().IsDestroying()) return m;
    auto* go = orvel::GameObject::Create("IconManager");
    orvel::DontDestroyOnLoad(go);
    IconManager* m = go->AddComponent<IconManager>();
    statics.inst = m;
    return m;
}

void IconManager::OnCreate() {
    CallRepeating(kFirstCheckTime, POOL_CHECK_TIME, [this] { CheckPool(); });
}

void IconManager::LoadIcon(const std::string& url, SuccessFn onSuccess, FailFn onFail) {
    LoadItem item{url, std::move(onSuccess), std::move(onFail)};
    if (url.rfind("http", 0) != 0) {
        LoadLocal(item);
        return;
    }
    items.push_back(std::move(item));
    if (!started) StartSequence(Download());
}

void IconManager::LoadLocal(LoadItem& item) {
    IconTexturePtr texture;
    if (auto it = pool.find(item.url); it != pool.end()) {
        texture = it->second;
    } else {
        auto loaded = ResourceManager::LoadIconByPath(item.url);
        if (!loaded) {
            // Failures are not cached, so the next request for this address tries again.
            Notify(item.onFail, item.url, item.url + "  fail");
            return;
        }
        texture = Store(item.url, std::move(loaded));
    }
    Serve(texture, item);
}

void IconManager::Serve(const IconTexturePtr& texture, const LoadItem& item) {
    if (!item.onSuccess) return;
    Notify(item.onSuccess, item.url, texture);
    // The count rises after the callback, which may already have lowered it: a holder that
    // declines takes it from 0 to -1, and this brings it back to 0, idle.
    texture->refCount += 1;
}

IconTexturePtr IconManager::Store(const std::string& url, std::shared_ptr<orvel::Texture2D> texture) {
    auto cached = std::make_shared<IconTexture>();
    cached->name = url;
    // The size must be read before the texture pointer is moved away below.
    cached->width = texture->width();
    cached->height = texture->height();
    cached->asset = std::move(texture);
    pool[url] = cached;
    return cached;
}

orvel::Sequence IconManager::Download() {
    started = true;
    while (!items.empty()) {
        LoadItem item = std::move(items.front());
        items.pop_front();
        // Checked when the item's turn comes, so an address queued twice is downloaded once if the
        // first attempt succeeded.
        if (auto it = pool.find(item.url); it != pool.end()) {
            Serve(it->second, item);
            continue;
        }
        auto request = orvel::web::WebRequest::Get(item.url);
        request->SetMaxBytes(kMaxRemoteBytes);
        request->Send();
        co_await orvel::WaitDone(request);
        if (request->failed()) {
            Notify(item.onFail, item.url, request->errorText());
            continue;
        }
        std::string error;
        auto texture = orvel::Texture2D::DecodeImage(item.url, request->bytes(), error, kMaxRemoteSide);
        if (!texture) {
            // Says why (not a picture, too large, corrupt) rather than failing with no reason.
            Notify(item.onFail, item.url, error);
            continue;
        }
        Serve(Store(item.url, std::move(texture)), item);
    }
    // Nothing suspends between the empty check and this line, so a later LoadIcon sees the flag
    // cleared and starts a new sequence.
    started = false;
}

void IconManager::CheckPool() {
    size_t n = pool.size();
    if (n <= size_t(MAX_POOL_SIZE)) return;
    std::vector<std::string> idle;
    for (auto& [url, texture] : pool) {
        if (texture->refCount != 0) continue;
        idle.push_back(url);
        texture->Dispose();
        // Sweeping goes below the limit: 12 idle entries shrink to 8, while 10 are left alone. The
        // order is by address, not age.
        if (--n <= 8) break;
    }
    // Erased afterwards because removing entries inside the loop would invalidate its iterator.
    for (auto& url : idle) pool.erase(url);
}
