// Camera projection, the designated main camera, and the frame's render with image effects.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Graphics.h"
#include "orvel/render/ImageEffect.h"

using orvel::Camera;
using orvel::Vector3;

namespace {

// Gives each test its own engine with an 800 by 400 screen, an aspect of 2 on which the expected
// pixels rest. Cameras belong to their game objects, so the pointers from MakeCamera are not to be
// deleted.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions o;
        o.fixedDelta = 1.0 / 30;
        o.app.screenWidth = 800;
        o.app.screenHeight = 400;
        engine = std::make_unique<orvel::Engine>(o);
    }
    Camera* MakeCamera(const std::string& name, Vector3 at, Vector3 lookAt) {
        auto* go = orvel::GameObject::Create(name);
        // The position comes first, because the direction to the target depends on where the
        // camera stands.
        go->transform().SetPosition(at);
        go->transform().LookAt(lookAt);
        return go->AddComponent<Camera>();
    }
    std::unique_ptr<orvel::Engine> engine;
};

void ExpectNear(const Vector3& got, const Vector3& want, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

TEST_F(RenderTest, WorldPointsProjectToPixelsAndPixelsCastRaysBackThroughThem) {
    Camera* cam = MakeCamera("Cam", Vector3(0, 0, -10), Vector3(0, 0, 0));
    cam->fieldOfView = 90;  // half height at distance d is d
    EXPECT_EQ(cam->pixelWidth(), 800);
    EXPECT_FLOAT_EQ(cam->aspect(), 2);
    // A point on the view axis lands in the middle of the screen, and z carries its depth: 10
    // units from the camera at z = -10.
    ExpectNear(cam->WorldToScreenPoint(Vector3(0, 0, 0)), Vector3(400, 200, 10));
    // Top right corner at distance 10: y = 10, x = 20 (aspect 2).
    ExpectNear(cam->WorldToScreenPoint(Vector3(20, 10, 0)), Vector3(800, 400, 10));
    // Halfway to the left and bottom edges: 400 - 200 = 200 and 200 - 100 = 100.
    ExpectNear(cam->WorldToScreenPoint(Vector3(-10, -5, 0)), Vector3(200, 100, 10));
    for (Vector3 world : {Vector3(3, -2, 4), Vector3(-7, 1, 0), Vector3(0.5f, 0.5f, 30)}) {
        Vector3 screen = cam->WorldToScreenPoint(world);
        // The depth in z is what lets a pixel be turned back into one world point.
        ExpectNear(cam->ScreenToWorldPoint(screen), world);
        orvel::Ray ray = cam->ScreenPointToRay(screen);
        EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5f);
        // The ray starts on the near plane and passes through the world point.
        EXPECT_NEAR(glm::dot(ray.origin - cam->transform().position(), cam->transform().forward()), cam->nearClipPlane, 1e-4f);
        // Projecting onto the unit direction gives the distance to the closest point on the ray.
        // That point equals the world point only if the ray passes through it.
        float along = glm::dot(world - ray.origin, ray.direction);
        ExpectNear(ray.GetPoint(along), world);
    }
    // A target texture has its own size.
    cam->targetTexture = std::make_shared<orvel::RenderTexture>(100, 100, 0);
    // The centre moves to (50, 50) because pixels now come from the 100 by 100 texture instead of
    // the screen.
    ExpectNear(cam->WorldToScreenPoint(Vector3(0, 0, 0)), Vector3(50, 50, 10));
    // Orthographic: rays are parallel to the view.
    cam->orthographic = true;
    cam->orthographicSize = 5;
    // With a half height of 5 and an aspect of 1, (5, 5) is the top right corner. The depth is 3 +
    // 10 = 13, and it no longer affects x and y.
    ExpectNear(cam->WorldToScreenPoint(Vector3(5, 5, 3)), Vector3(100, 100, 13));
    ExpectNear(cam->ScreenPointToRay(Vector3(0, 0, 0)).direction, Vector3(0, 0, 1));
}

TEST_F(RenderTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* ui = MakeCamera("UI", Vector3(0), Vector3(0, 0, 1));
    Camera* a = MakeCamera("A", Vector3(0), Vector3(0, 0, 1));
    Camera* b = MakeCamera("B", Vector3(0), Vector3(0, 0, 1));
    a->gameObject().SetTag("MainCamera");
    b->gameObject().SetTag("MainCamera");
    // The UI camera was created earlier but has no tag; of the two tagged ones the first created
    // is chosen.
    EXPECT_EQ(Camera::main(), a);
    a->SetEnabled(false);
    EXPECT_EQ(Camera::main(), b);
    b->gameObject().SetActive(false);
    // A disabled camera and a camera on an inactive object are both passed over, so none is left.
    EXPECT_EQ(Camera::main(), nullptr);
    a->SetEnabled(true);
    EXPECT_EQ(Camera::main(), a);
    ui->depth = 5;
    // The greater depth puts the UI camera last although it was created first. B is missing
    // because its object is inactive.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{a, ui}));
}

// An effect that records the order it ran in and tints what it passes on.
class Tint : public orvel::ImageEffect {
public:
    std::vector<std::string>* log = nullptr;
    std::string label;
    orvel::Color color;
    void OnPreRender() override { log->push_back("pre " + label); }
    void OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) override {
        // Logs the red of one source pixel on a scale of 0 to 255, which tells who wrote the
        // image: 1 gives 255 and 0.2 gives 51.
        log->push_back(label + " got " + std::to_string(int(source.GetPixel(0, 0).r * 255)));
        destination.Clear(color);
    }
};

TEST_F(RenderTest, FrameRendersEveryCameraThroughItsImageEffectsInOrder) {
    Camera* cam = MakeCamera("Cam", Vector3(0), Vector3(0, 0, 1));
    cam->clearFlags = orvel::CameraClearFlags::SolidColor;
    cam->backgroundColor = orvel::Color{1, 0, 0, 1};
    // A small target texture of its own lets the test read the finished pixels after the step.
    cam->targetTexture = std::make_shared<orvel::RenderTexture>(16, 8, 24);
    std::vector<std::string> log;
    auto* first = cam->gameObject().AddComponent<Tint>();
    auto* second = cam->gameObject().AddComponent<Tint>();
    // Both effects write to one list, so it shows their order relative to each other. The
    // callbacks use the pointer unchecked, so it is set before the first step.
    first->log = second->log = &log;
    first->label = "first", second->label = "second";
    first->color = orvel::Color{0.2f, 0, 0, 1};
    second->color = orvel::Color{0, 0, 1, 1};
    int painted = 0;
    Camera::SetScenePainter([&](Camera& c, orvel::RenderTexture& target) {
        EXPECT_EQ(&c, cam);
        EXPECT_EQ(target.GetPixel(3, 3), c.backgroundColor);  // cleared first
        ++painted;
    });
    engine->Step();
    EXPECT_EQ(painted, 1);
    // Both pre-render calls come before any image pass. The first effect receives the camera's red
    // background and the second receives the first one's output.
    EXPECT_EQ(log, (std::vector<std::string>{"pre first", "pre second", "first got 255", "second got 51"}));
    // The far corner of the 16 by 8 target has the last effect's blue, so the end of the chain
    // reaches the camera's own texture.
    EXPECT_EQ(cam->targetTexture->GetPixel(15, 7), (orvel::Color{0, 0, 1, 1}));
    // Temporaries went back to the pool.
    size_t pooled = orvel::RenderTexture::temporaryCount();
    engine->Step();
    EXPECT_EQ(orvel::RenderTexture::temporaryCount(), pooled);

    log.clear();
    first->SetEnabled(false);
    second->SetEnabled(false);
    cam->backgroundColor = orvel::Color{0, 1, 0, 1};
    engine->Step();
    // Disabled effects get neither callback, and the background colour reaches the target
    // unchanged.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cam->targetTexture->GetPixel(0, 0), (orvel::Color{0, 1, 0, 1}));
}

}  // namespace
