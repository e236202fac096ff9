/*
 * Opens a bundle on a worker thread and hands it over on the main thread. Start launches the
 * worker, which opens and verifies the archive, stores the result and then sets done_;
 * assetBundle() later builds the bundle from it.
 */
#include "orvel/Log.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundleArchive.h"

namespace orvel {

std::shared_ptr<AssetBundleCreateRequest> AssetBundleCreateRequest::LoadFromFileAsync(const std::string& path) {
    auto request = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
    request->Start(path, {}, true);
    return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundleCreateRequest::LoadFromMemoryAsync(std::string bytes) {
    auto request = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
    request->Start({}, std::move(bytes), false);
    return request;
}

void AssetBundleCreateRequest::Start(std::string path, std::string bytes, bool fromFile) {
    // The worker holds a plain `this`, which stays valid because the destructor joins the thread.
    worker_ = std::thread([this, path = std::move(path), bytes = std::move(bytes), fromFile]() mutable {
        std::string error;
        auto archive = fromFile ? BundleArchive::OpenFile(path, error) : BundleArchive::OpenMemory(std::move(bytes), error);
        if (archive && !archive->Verify(progress_, cancelled_, error)) archive.reset();
        archive_ = std::move(archive);
        error_ = std::move(error);
        progress_.store(1.0f);
        // Stored last with release order, so a caller that sees it with acquire order also sees
        // archive_ and error_.
        done_.store(true, std::memory_order_release);
    });
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    // A dropped request stops between entries, so the main thread waits for one entry at most.
    cancelled_.store(true);
    if (worker_.joinable()) worker_.join();
}

AssetBundlePtr AssetBundleCreateRequest::assetBundle() {
    if (!done_.load(std::memory_order_acquire)) return nullptr;
    // Runs once: the move below empties archive_, so a second pass would log a failure for a
    // bundle that opened.
    if (!taken_) {
        taken_ = true;
        if (worker_.joinable()) worker_.join();
        if (archive_) {
            std::string error;
            bundle_ = AssetBundle::FromArchive(std::move(archive_), &error);
        } else {
            Log::Error("AssetBundle: " + error_);
        }
    }
    return bundle_;
}

}  // namespace orvel
