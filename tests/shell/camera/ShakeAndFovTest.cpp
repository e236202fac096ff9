// Camera shake and the field-of-view animation through GameUtils, and GameUtils' other calls.
#include <glm/geometric.hpp>

#include <fstream>
#include <png.h>

#include "CameraTestSupport.h"
#include "orvel/GUIUtility.h"
#include "orvel/render/Camera.h"
#include "orvel/render/RenderTexture.h"
#include "shell/camera/FieldOfViewAnim.h"
#include "shell/camera/GameUtils.h"
#include "shell/camera/MainCamera.h"
#include "shell/camera/ShakeCamera.h"
#include "shell/camera/VoiceRecorderLink.h"

using camtest::CameraTest;
using camtest::RigJson;
using orvel::Vector3;

namespace {

// Drives a whole main camera rig through GameUtils' static calls and watches the eye's local
// position and the camera's field of view. The rest position is taken after the first frame,
// before any shake.
class ShakeAndFovTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        main = Build(RigJson("Main", "MainCamera", camtest::kEffects))->GetComponent<MainCamera>();
        Frames(1);
        eye = main->eye();
        home = eye->localPosition();
    }
    // Looked up afresh on each call, because StopShakeCamera removes the component and a kept
    // pointer would dangle.
    ShakeCamera* Shake() { return eye->gameObject().GetComponent<ShakeCamera>(); }
    // Frames until the shake ends; the largest offset from home seen on the way.
    float ShakeFor(int frames) {
        float largest = 0;
        // Runs the full number of frames whether or not a shake is on, so a result of 0 means the
        // eye was at home after each of them.
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            largest = std::max(largest, glm::length(eye->localPosition() - home));
        }
        return largest;
    }
    MainCamera* main = nullptr;
    orvel::Transform* eye = nullptr;
    Vector3 home;
};

TEST_F(ShakeAndFovTest, ShakeStaysWithinItsPowerAndReturnsExactly) {
    GameUtils::ShakeCamera(0, 0.5f, 0.2f);
    ASSERT_TRUE(Shake());
    EXPECT_TRUE(Shake()->isShake);
    // 14 frames are 0.467 s of the 0.5 s, so the shake must still be on afterwards. The two frames
    // further down bring it to 0.533 s, past its end.
    float largest = ShakeFor(14);
    EXPECT_GT(largest, 0);
    EXPECT_LE(largest, 0.2f + 1e-5f);
    EXPECT_TRUE(Shake()->isShake);
    Frames(2);
    EXPECT_FALSE(Shake()->isPlaying);
    EXPECT_FALSE(Shake()->enabled());
    // Compared for equality, so small offsets left over from one shake cannot add up over many.
    EXPECT_EQ(eye->localPosition(), home);  // exactly, not nearly
}

TEST_F(ShakeAndFovTest, ShortRequestsAreSkippedAndQueuedOnesPlayInTurn) {
    GameUtils::ShakeCamera(0, 0.05f, 1);  // too short to shake
    // Three frames are 0.1 s, twice the requested time, so a shake that was merely late would
    // show.
    EXPECT_EQ(ShakeFor(3), 0);
    EXPECT_FALSE(Shake()->isPlaying);
    GameUtils::ShakeCamera(0.04f, 0.2f, 1);  // too short a delay to wait
    // No frame has run since the request, so the shake must start inside the call itself.
    EXPECT_TRUE(Shake()->isShake);

    GameUtils::ShakeCamera(0, 0.2f, 0.5f);  // waits its turn
    EXPECT_EQ(Shake()->paramQueue.size(), 1u);
    // The first shake takes 6 frames (0.2 s), so after 7 the queued one is running, which its
    // power of 0.5 proves.
    Frames(7);
    EXPECT_TRUE(Shake()->isShake);
    EXPECT_FLOAT_EQ(Shake()->power, 0.5f);
    // Queued behind the running shake, so the stop below has both a running and a waiting request
    // to deal with.
    GameUtils::ShakeCamera(0, 1, 1);
    GameUtils::StopShakeCamera();  // drops what is queued and puts the eye back at once
    EXPECT_EQ(Shake(), nullptr);
    EXPECT_EQ(eye->localPosition(), home);
    // Ten more frames show that the dropped one-second request does not start later.
    EXPECT_EQ(ShakeFor(10), 0);
    GameUtils::StopShakeCamera();  // without a shake: nothing
}

TEST_F(ShakeAndFovTest, FieldOfViewReachesItsTargetWithinTheDurationAndEasesBack) {
    // The camera, the value to return to and the current target all start at 41, so the animation
    // begins from rest.
    main->cam->fieldOfView = 41;
    auto* fov = main->fovAnim.Get();
    fov->initFov = 41;
    fov->targetFov = 41;
    GameUtils::PlayFovAnim(0, 0.2f, 60);
    double reachedAt = -1, backAt = -1;
    for (int frame = 1; frame <= 20; ++frame) {
        Frames(1);
        float v = main->cam->fieldOfView;
        // Notes the first frame that comes within 0.1 of the target, as seconds: frame 6 is 0.2 s.
        if (reachedAt < 0 && std::abs(v - 60) <= 0.1f) reachedAt = frame / 30.0;
        // The view also starts at 41, so the return counts only once the target has been reached.
        if (reachedAt > 0 && backAt < 0 && v == 41) backAt = frame / 30.0;
    }
    EXPECT_GT(reachedAt, 0);
    // The 1e-9 allows for rounding in the division by 30 and the subtraction, not for an extra
    // frame.
    EXPECT_LE(reachedAt, 0.2 + 1e-9);
    EXPECT_GT(backAt, reachedAt);
    EXPECT_LE(backAt - reachedAt, 0.2 + 1e-9);
    EXPECT_FALSE(fov->isPlaying);
    EXPECT_FALSE(fov->enabled());

    fov->Play(0, 0, 50);  // no duration: the target is reached in one step
    // Read without running a frame: Play itself makes the step. Stop below likewise puts back 41
    // at once.
    EXPECT_FLOAT_EQ(main->cam->fieldOfView, 50);
    fov->Stop();
    EXPECT_FLOAT_EQ(main->cam->fieldOfView, 41);
    EXPECT_TRUE(fov->paramQueue.empty());
}

TEST_F(ShakeAndFovTest, WithoutACameraOrRigTheCallsDoNothing) {
    // Destroys the rig at once, so `main` and `eye` must not be used in the rest of this test.
    orvel::DestroyImmediate(&main->gameObject());
    GameUtils::ShakeCamera(0, 1, 1);
    GameUtils::StopShakeCamera();
    GameUtils::PlayFovAnim(0, 1, 30);
    EXPECT_EQ(GameUtils::GetBatteryLevel(), -1);
}

// Reads a PNG with libpng into 8-bit RGBA.
std::vector<uint8_t> ReadPng(const camtest::fs::path& file, int& w, int& h) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Data that is not a PNG gives an empty result and leaves `w` and `h` as they were.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    // The format has to be set before the size is taken, since PNG_IMAGE_SIZE counts the bytes per
    // pixel from it: 6 x 3 x 4 = 72 here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    w = int(image.width), h = int(image.height);
    return pixels;
}

TEST_F(ShakeAndFovTest, RenderTextureSavedAsPngReadsBackWithTheSamePixels) {
    auto rt = std::make_shared<orvel::RenderTexture>(6, 3, 24);
    rt->Clear(orvel::Color{0.2f, 0.4f, 0.6f, 1});
    // One half-transparent red pixel in a corner makes flipped rows, mirrored columns, swapped
    // channels or a lost alpha show up in the comparison.
    rt->SetPixel(5, 2, orvel::Color{1, 0, 0, 0.5f});
    // A different texture is made active, so the checks can tell whether saving puts the caller's
    // choice back.
    auto other = std::make_shared<orvel::RenderTexture>(2, 2, 0);
    orvel::RenderTexture::SetActive(other);
    // Neither of the two folders exists yet, so saving has to create both.
    auto folder = app / "shots" / "new";
    EXPECT_TRUE(GameUtils::SaveRenderTextureToPNG(rt, folder.string(), "first"));
    EXPECT_EQ(orvel::RenderTexture::active(), other);  // restored
    int w = 0, h = 0;
    EXPECT_EQ(ReadPng(folder / "first.png", w, h), rt->pixels());
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 3);

    EXPECT_THROW(GameUtils::SaveRenderTextureToPNG(nullptr, folder.string(), "x"), std::invalid_argument);
    // An empty name, a parent step or a path separator is refused as a bad argument, so the file
    // cannot land outside the given folder.
    for (const char* name : {"", "..", "../escape", "a/b"})
        EXPECT_THROW(GameUtils::SaveRenderTextureToPNG(rt, folder.string(), name), std::invalid_argument) << name;
    // A plain file stands where the folder should be. That is a failure of the disk and not of the
    // argument, hence the other exception type.
    camtest::WriteText(app / "file", "x");
    EXPECT_THROW(GameUtils::SaveRenderTextureToPNG(rt, (app / "file").string(), "y"), std::runtime_error);
    EXPECT_EQ(orvel::RenderTexture::active(), other);
}

TEST_F(ShakeAndFovTest, ClipboardAndVoiceRecorderCalls) {
    GameUtils::SetClipboard("房间 1024");
    EXPECT_EQ(GameUtils::clipboard(), "房间 1024");
    EXPECT_EQ(orvel::GUIUtility::systemCopyBuffer(), "房间 1024");

    std::vector<std::string> log;
    auto id = orvel::Log::AddListener([&](orvel::LogLevel, std::string_view m) { log.emplace_back(m); });
    GameUtils::AudioStartRecord();
    EXPECT_EQ(GameUtils::AudioGetLevelMax(), 0);
    // One message for each of the two calls made with no recorder linked. The level falls back to
    // 0.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("there is no voice recorder"), std::string::npos);

    std::vector<std::string> calls;
    auto& link = VoiceRecorderLink::Get();
    link.startRecord = [&] { calls.push_back("start"); };
    link.stopRecord = [&] { calls.push_back("stop"); };
    link.getLevelMax = [] { return 0.75f; };
    link.downloadAndPlay = [&](const std::string& url) { calls.push_back("play " + url); };
    GameUtils::AudioStartRecord();
    GameUtils::AudioStopRecord();
    EXPECT_EQ(GameUtils::AudioGetLevelMax(), 0.75f);
    GameUtils::AudioDownloadAndPlay("http://voice/1.wav");
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop", "play http://voice/1.wav"}));
    // The listener refers to the local `log`, so it has to be removed before the test returns.
    orvel::Log::RemoveListener(id);
}

}  // namespace
