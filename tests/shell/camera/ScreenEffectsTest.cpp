// The image effects: white balance and exposure of colour grading, the radial blurs' passes, the
// glow on devices with and without image effects, height fog, and the see-through control.
#include "CameraTestSupport.h"
#include "orvel/Application.h"
#include "orvel/assets/Shader.h"
#include "orvel/physics/Collider.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Renderer.h"
#include "shell/camera/CameraGlowEffect.h"
#include "shell/camera/ColorGrading.h"
#include "shell/camera/HeightFog.h"
#include "shell/camera/RadialBlurEffect.h"
#include "shell/camera/TransparentControl.h"

using camtest::CameraTest;
using orvel::Vector3;
using orvel::Vector4;

namespace {

// Checks CalculateColorBalance against a table of known factors, then its two helpers on their
// own, so a wrong factor can be traced to the curve or to the conversion to LMS.
TEST(WhiteBalance, FactorsMatchValuesComputedIndependently) {
    // Worked out separately (double precision) from the chromaticity shift and the CAT02 matrix.
    struct Case {
        float temperature, tint;
        Vector3 factors;
    };
    // Zero temperature and tint must leave all three factors at 1. A temperature of -55 raises the
    // third factor and 55 lowers it, and the last case moves both inputs together.
    for (Case c : {Case{0, 0, {1.0f, 1.0f, 1.0f}}, Case{-55, 0, {0.85384f, 1.06579f, 2.25119f}},
                   Case{55, 0, {1.10411f, 1.00726f, 0.63944f}}, Case{30, -40, {1.0038f, 1.09538f, 0.63881f}}}) {
        Vector3 got = CalculateColorBalance(c.temperature, c.tint);
        // The expected factors carry about five decimals and the code works in float, so 2e-4
        // absorbs rounding. The message names the case and the index of the factor that is off.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.factors[i], 2e-4f) << c.temperature << "/" << c.tint << " #" << i;
    }
    // The two directions move x by different slopes: -55 gives x + 0.1, 55 gives x - 0.05.
    EXPECT_NEAR(StandardIlluminantY(0.41271f), 2.87f * 0.41271f - 3 * 0.41271f * 0.41271f - 0.27509508f, 1e-6f);
    // 0.31271 is the x of the unshifted white: the 0.41271 above less the 0.1 that a temperature
    // of -55 adds.
    Vector3 lms = CIExyToLMS(0.31271f, StandardIlluminantY(0.31271f));
    EXPECT_NEAR(lms.x, 0.949237f, 1e-4f);
}

// Fixture for effects that sit on a camera. Tests read what the last blit into the camera's
// texture was given, that is its shader, pass and properties, rather than judging a picture.
class EffectsTest : public CameraTest {
protected:
    // The camera draws into a texture of its own, so its last blit and its pixels can be read
    // after a frame. With nothing in the scene the image is the plain grey background, which makes
    // the expected pixel known.
    orvel::Camera* MakeCamera() {
        auto* go = orvel::GameObject::Create("Cam");
        auto* cam = go->AddComponent<orvel::Camera>();
        cam->targetTexture = std::make_shared<orvel::RenderTexture>(64, 32, 24);
        cam->clearFlags = orvel::CameraClearFlags::SolidColor;
        cam->backgroundColor = orvel::Color{0.5f, 0.5f, 0.5f, 1};
        return cam;
    }
};

// Changes the grading between frames and reads two blits each time: the one that fills the lookup
// table and the one that applies it to the image.
TEST_F(EffectsTest, ColorGradingRegeneratesItsTableEveryFrameAndScalesByExposure) {
    orvel::Camera* cam = MakeCamera();
    auto* g = cam->gameObject().AddComponent<ColorGrading>();
    // The table must exist as soon as the component is added, since no frame has run yet.
    ASSERT_TRUE(g->tex);
    EXPECT_EQ(g->tex->name(), "ColorGrading");
    EXPECT_EQ(g->tex->width(), 1024);
    EXPECT_EQ(g->tex->height(), 32);
    // The shader receives two to the power of the exposure: 1 gives 2, -1 gives 0.5 and 0 gives 1.
    for (auto [exposure, ev] : {std::pair{1.0f, 2.0f}, {-1.0f, 0.5f}, {0.0f, 1.0f}}) {
        g->exposure = exposure;
        g->HUE = 90;
        g->temperature = -55;
        Frames(1);
        auto& shot = cam->targetTexture->lastBlit();
        // An empty result means nothing was blitted, so the test has to stop here before it reads
        // through it.
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->shader, "Hidden/PostEffect/ColorGrading");
        EXPECT_NEAR(std::get<float>(shot->properties.at("_ExposureEV")), ev, 1e-5f) << exposure;
        // One texel of the 1024 by 32 table in each direction, then the highest slice index, 32 -
        // 1 = 31.
        EXPECT_EQ(std::get<Vector4>(shot->properties.at("_LogLut_Params")), Vector4(1.0f / 1024, 1.0f / 32, 31, 0));
        auto& lut = g->tex->lastBlit();
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->shader, "Hidden/PostEffect/GenerateLut");
        // The hue is set in degrees and handed over as a part of the full circle: 90 / 360 = 0.25.
        EXPECT_FLOAT_EQ(std::get<float>(lut->properties.at("_HueShift")), 0.25f);
        // The same third factor as the -55, 0 case of the white balance test, so the temperature
        // reaches the table's shader.
        EXPECT_NEAR(std::get<Vector4>(lut->properties.at("_Balance")).z, 2.25119f, 2e-4f);
        // The slice count, half a texel in each direction (0.5 / 1024 = 1/2048 and 0.5 / 32 =
        // 1/64), and 32/31, which stretches the slice range to its full ends.
        EXPECT_EQ(std::get<Vector4>(lut->properties.at("_LutParams")), Vector4(32, 1.0f / 2048, 1.0f / 64, 32.0f / 31));
    }
    // The image itself comes through.
    EXPECT_EQ(cam->targetTexture->GetPixel(3, 3), cam->backgroundColor);
}

TEST_F(EffectsTest, RadialBlurBlursAtAQuarterSizeAndBlendsWithTheSharpImage) {
    orvel::Camera* cam = MakeCamera();
    auto* blur = cam->gameObject().AddComponent<RadialBlurEffect>();
    Frames(1);  // no shader: the image passes through
    EXPECT_FALSE(cam->targetTexture->lastBlit());
    EXPECT_EQ(cam->targetTexture->GetPixel(0, 0), cam->backgroundColor);
    blur->shader = orvel::Shader::Find("Hidden/RadialBlur");
    blur->lerpFactor = 0.7f;
    Frames(1);
    auto& shot = cam->targetTexture->lastBlit();
    ASSERT_TRUE(shot);
    // The last blit into the target is the blend, pass 1. The blurred copy it reads arrives as the
    // _BlurTex property.
    EXPECT_EQ(shot->pass, 1);
    EXPECT_FLOAT_EQ(std::get<float>(shot->properties.at("_LerpFactor")), 0.7f);
    auto blurred = std::get<orvel::TextureSlot>(shot->properties.at("_BlurTex")).texture;
    ASSERT_TRUE(blurred);
    // A quarter of the 64 by 32 target in each direction: 16 by 8.
    EXPECT_EQ(blurred->width(), 16);
    EXPECT_EQ(blurred->height(), 8);
}

TEST_F(EffectsTest, GlowRunsOnlyWhereImageEffectsAreSupported) {
    for (bool supported : {true, false}) {
        // The old engine has to be gone before the next is built. Assigning the new one directly
        // would construct it while the old one still lives.
        engine.reset();
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        // The package written by the fixture is used again, so the glow shader can still be found
        // by name.
        options.appPackagePath = app.string();
        options.app.supportsImageEffects = supported;
        engine = std::make_unique<orvel::Engine>(options);
        orvel::Camera* cam = MakeCamera();
        auto* glow = cam->gameObject().AddComponent<CameraGlowEffect>();
        glow->curShader = orvel::Shader::Find("Hidden/Glow");
        auto* fog = cam->gameObject().AddComponent<HeightFog>();
        fog->glowColor = orvel::Color{1, 0.5f, 0, 1};
        Frames(2);
        EXPECT_EQ(glow->enabled(), supported);
        EXPECT_EQ(bool(cam->targetTexture->lastBlit()), supported);
        // The fog component hands its glow colour to the glow even on a device where the glow has
        // switched itself off.
        EXPECT_EQ(glow->Color(), fog->glowColor);
        if (supported) {
            EXPECT_EQ(std::get<orvel::Color>(cam->targetTexture->lastBlit()->properties.at("_GlowColor")), fog->glowColor);
        }
        // Only the glow colour was set, so these globals come from the fog's default values, and
        // they are published with or without image effects.
        EXPECT_EQ(orvel::Shader::GetGlobalVector("_FogParam"), Vector4(0, 0, -5, 0));
        EXPECT_EQ(orvel::Shader::GetGlobalVector("_FogHeightColor"), Vector4(0.125f, 0, 0.625f, 1));
    }
    // Without a shader it switches itself off.
    orvel::Camera* cam = MakeCamera();
    auto* glow = cam->gameObject().AddComponent<CameraGlowEffect>();
    Frames(1);
    EXPECT_FALSE(glow->enabled());
}

// Builds a rig with a look point and an eye, and walls on the line between them. A frame of 1/30 s
// is the unit of fading, so expected alphas follow from frame counts.
class SeeThroughTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        orvel::RegisterPhysicsTypes();
        auto* rig = orvel::GameObject::Create("Rig");
        control = rig->AddComponent<TransparentControl>();
        orvel::GameObject::Create("look", &rig->transform());
        eye = orvel::GameObject::Create("eye", &rig->transform());
        eye->transform().SetLocalPosition(Vector3(0, 3, -10));  // level with the look point
    }
    // The layer and the collider sit on the parent while the mesh is a child, so a test that moves
    // the wall or changes its layer must go through the returned renderer's parent. The default z
    // of -5 lies ahead of the eye at -10.
    orvel::MeshRenderer* Wall(int materials, float z = -5) {
        auto* wall = orvel::GameObject::Create("Wall");
        wall->SetLayer(10);  // OcclusionTran
        wall->transform().SetPosition(Vector3(0, 3, z));
        wall->AddComponent<orvel::BoxCollider>()->size = Vector3(4, 4, 0.5f);
        auto* r = orvel::GameObject::Create("Mesh", &wall->transform())->AddComponent<orvel::MeshRenderer>();
        std::vector<orvel::MaterialPtr> mats;
        for (int i = 0; i < materials; ++i) {
            // Each slot gets its own material object, so a test can tell by identity whether a
            // slot holds the original or a replacement.
            auto m = std::make_shared<orvel::Material>(orvel::Shader::Find("Hidden/Glow"));
            m->SetColor("_Color", orvel::Color{0.3f, 0.6f, 0.9f, 1});
            mats.push_back(m);
        }
        r->SetSharedMaterials(mats);
        return r;
    }
    // Reads whichever material the renderer holds now, the replacement during a fade and the
    // original afterwards, and looks at the first slot only.
    float Alpha(orvel::Renderer* r) { return r->sharedMaterials()[0]->GetColor("_Color").a; }
    TransparentControl* control = nullptr;
    orvel::GameObject* eye = nullptr;
};

TEST_F(SeeThroughTest, AnOccludingWallFadesOverItsTimeAndGetsItsMaterialsBack) {
    auto* wall = Wall(1);
    // A copy of the list of pointers, taken before the swap. The comparison at the end is by
    // identity, so equal-looking copies would not pass.
    auto original = wall->sharedMaterials();
    Frames(2);  // start, then the first hit
    ASSERT_EQ(control->transparentDic.size(), 1u);
    EXPECT_NE(wall->sharedMaterials()[0], original[0]);
    EXPECT_EQ(wall->sharedMaterials()[0]->shaderName(), "ZovShader/OcclusionTransparent");
    Frames(15);  // half a second of fading
    // A whole fade takes 0.8 off the alpha in 30 frames, so 15 frames give 1 - 0.4 = 0.6. The
    // tolerance is a little over one frame's step of 0.027.
    EXPECT_NEAR(Alpha(wall), 1 - 0.8f * 15 / 30.0f, 0.03f);
    // 35 frames in all, past the 30 of a full fade, so the alpha must hold at 0.2 and not sink
    // further.
    Frames(20);
    EXPECT_NEAR(Alpha(wall), 0.2f, 1e-5f);
    EXPECT_EQ(wall->sharedMaterials()[0]->GetColor("_Color").b, 0.9f);  // colour unchanged
    // Out of the way: its own materials come back in the first frame.
    wall->transform().parent()->gameObject().transform().SetPosition(Vector3(50, 3, -5));
    Frames(1);
    EXPECT_TRUE(control->transparentDic.empty());
    EXPECT_EQ(wall->sharedMaterials(), original);
    // The original still has its alpha of 1, because the fade wrote to the replacement and not to
    // the shared material.
    EXPECT_EQ(Alpha(wall), 1);
}

TEST_F(SeeThroughTest, TwoMaterialsFadeTwiceAsFastAndOtherLayersStayOpaque) {
    auto* two = Wall(2);
    // Also on the line of sight, but moved to layer 0 below, so only its layer can keep it opaque.
    auto* other = Wall(1, -7);
    other->transform().parent()->gameObject().SetLayer(0);
    // Two frames lead in as in the test above. The other 15, with two steps each, make 30 steps,
    // which takes the alpha from 1 to 0.2.
    Frames(17);  // 15 frames of fading with two steps each: the whole second
    EXPECT_NEAR(Alpha(two), 0.2f, 0.03f);
    EXPECT_EQ(Alpha(other), 1);
    // One entry stands for the wall, although two of its materials were replaced.
    EXPECT_EQ(control->transparentDic.size(), 1u);
}

}  // namespace
