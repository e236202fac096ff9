/*
 * Tests the icon cache: how it counts users of a texture, when it sweeps idle ones, and how local
 * and remote addresses are answered. Local icons are answered within LoadIcon, while remote ones
 * wait in a queue that moves on as engine frames run, so those tests call UntilIdle before reading
 * an Outcome. The pool is shared through IconManager::inst(), and some tests fill or inspect it
 * directly.
 */
#include <turbojpeg.h>

#include <memory>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "orvel/assets/Texture2D.h"
#include "shell/resources/IconManager.h"
#include "shell/resources/MyGLoader.h"
#include "tests/support/NginxServer.h"

namespace {

// Four bytes per pixel, all 200. Widening to size_t before multiplying keeps the product out of
// int range limits.
std::string Png(int width, int height) {
    return orvel::Texture2D::EncodePng(width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 200));
}

std::string Jpeg(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 90);
    tjhandle tj = tjInitCompress();
    // A null buffer with size 0 makes tjCompress2 allocate the output itself. It must be released
    // with tjFree, after the bytes have been copied into the string.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
    std::string bytes(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// What one LoadIcon call reported.
struct Outcome {
    IconTexturePtr texture;
    std::string error;
    // Both callbacks add to this, so 0 means still waiting and 1 means that exactly one of them
    // ran, once.
    int calls = 0;
};

class Icons : public restest::ResourceTest {
protected:
    std::shared_ptr<Outcome> Load(const std::string& url) {
        // Shared with both callbacks, because a remote load can finish long after this function
        // has returned.
        auto outcome = std::make_shared<Outcome>();
        IconManager::inst()->LoadIcon(
            url, [outcome](const IconTexturePtr& t) { outcome->texture = t, ++outcome->calls; },
            [outcome](const std::string& e) { outcome->error = e, ++outcome->calls; });
        return outcome;
    }
    // Puts entries straight into the pool, idle ones first: Cache(12, 5) makes icon/10 to icon/14
    // idle and icon/15 to icon/21 in use. A repeated call overwrites the same keys.
    void Cache(int total, int idle) {
        auto& pool = IconManager::inst()->pool;
        for (int i = 0; i < total; ++i) {
            auto t = std::make_shared<IconTexture>();
            t->refCount = i < idle ? 0 : 1;
            pool["icon/" + std::to_string(10 + i)] = t;
        }
    }
};

TEST_F(Icons, SweepKeepsEightAndNeverTexturesInUse) {
    Cache(12, 5);
    IconManager::inst()->CheckPool();
    auto& pool = IconManager::inst()->pool;
    EXPECT_EQ(pool.size(), 8u);
    int idle = 0;
    for (auto& [url, t] : pool) idle += t->refCount == 0;
    EXPECT_EQ(idle, 1) << "four idle textures went, the fifth stays";

    pool.clear();
    Cache(10, 10);
    // Ten idle entries stay although a sweep of twelve goes down to eight, so the size that starts
    // a sweep is higher than the size it leaves.
    IconManager::inst()->CheckPool();
    EXPECT_EQ(pool.size(), 10u) << "at the limit nothing goes";

    // The periodic sweep: first after 10 s.
    Cache(14, 14);
    // The 14 new entries replace the ten left over. 95 frames stop short of the ten seconds, and
    // ten more pass them.
    engine->RunFrames(95);
    EXPECT_EQ(pool.size(), 14u);
    engine->RunFrames(10);
    EXPECT_EQ(pool.size(), 8u);
}

TEST_F(Icons, LocalAddressesLoadAtOnceOrFailWithTheirAddress) {
    // The address has no extension; the loader finds the .png under the resources folder.
    restest::WriteText(app / "resources/icon/item/1001.png", Png(4, 2));
    auto ok = Load("icon/item/1001");
    ASSERT_NE(ok->texture, nullptr);
    EXPECT_EQ(ok->texture->width, 4);
    EXPECT_EQ(ok->texture->refCount, 1);
    auto again = Load("icon/item/1001");
    EXPECT_EQ(again->texture, ok->texture);
    // Each successful load adds one user to the shared texture, and the MyGLoader below adds a
    // third.
    EXPECT_EQ(ok->texture->refCount, 2);

    auto missing = Load("icon/item/404");
    EXPECT_EQ(missing->error, "icon/item/404  fail");
    EXPECT_EQ(IconManager::inst()->pool.count("icon/item/404"), 0u);

    // An image holder that drops its texture lowers the count; the cache keeps it.
    auto loader = std::make_shared<MyGLoader>();
    loader->SetUrl("icon/item/1001");
    EXPECT_EQ(ok->texture->refCount, 3);
    loader->SetUrl("");
    EXPECT_EQ(ok->texture->refCount, 2);
    EXPECT_EQ(IconManager::inst()->pool.count("icon/item/1001"), 1u);
}

class RemoteIcons : public Icons {
protected:
    void SetUp() override {
        Icons::SetUp();
        // The skip returns from SetUp, so no server is started and the test body does not run.
        if (!test::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
        test::WriteFile(site / "a.png", Png(8, 8));
        test::WriteFile(site / "photo.jpg", Jpeg(16, 8));
        // One pixel wider than the 4096 limit, but a single row high, which keeps the file small.
        test::WriteFile(site / "wide.png", Png(4097, 1));
        test::WriteFile(site / "junk.png", "<html>not a picture</html>");
        std::string error;
        ASSERT_TRUE(nginx.Start(site.path(), error)) << error;
    }
    // Frames that wait for the web transfers in flight, as the runner's do.
    bool UntilIdle() {
        // The limit of 600 frames turns a stuck transfer into a failed assertion instead of an
        // endless loop.
        for (int i = 0; i < 600 && IconManager::inst()->started; ++i) engine->RunFrame();
        return !IconManager::inst()->started;
    }
    test::TempDir site;
    test::NginxServer nginx;
};

TEST_F(RemoteIcons, SameAddressTwiceDownloadsOnce) {
    auto first = Load(nginx.Url("a.png"));
    // Requested before any frame runs, so the cache is still empty at this point and is consulted
    // again when the request's turn comes.
    auto second = Load(nginx.Url("a.png"));
    auto jpeg = Load(nginx.Url("photo.jpg"));
    EXPECT_EQ(first->calls, 0) << "remote loads wait for their turn";
    ASSERT_TRUE(UntilIdle());
    ASSERT_NE(first->texture, nullptr);
    EXPECT_EQ(second->texture, first->texture) << "the second is served from the cache";
    EXPECT_EQ(first->texture->refCount, 2);
    ASSERT_NE(jpeg->texture, nullptr);
    EXPECT_EQ(jpeg->texture->width, 16);
    EXPECT_EQ(jpeg->texture->height, 8);
    // Cached now: a new request is answered within the call.
    auto third = Load(nginx.Url("a.png"));
    EXPECT_EQ(third->texture, first->texture);
}

TEST_F(RemoteIcons, BadAnswersFailCleanlyAndCacheNothing) {
    // Three different failures: a valid picture that is too wide, a body that is no picture, and
    // an address the server answers with 404.
    const char* bad[] = {"wide.png", "junk.png", "missing.png"};
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (auto* name : bad) outcomes.push_back(Load(nginx.Url(name)));
    ASSERT_TRUE(UntilIdle());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        EXPECT_EQ(outcomes[i]->calls, 1);
        EXPECT_EQ(outcomes[i]->texture, nullptr);
        EXPECT_FALSE(outcomes[i]->error.empty());
    }
    EXPECT_NE(outcomes[0]->error.find("4096"), std::string::npos) << outcomes[0]->error;
    EXPECT_NE(outcomes[2]->error.find("404"), std::string::npos) << outcomes[2]->error;
    EXPECT_TRUE(IconManager::inst()->pool.empty());
}

}  // namespace
