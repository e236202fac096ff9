// The rigs' presentation effects: far clip and fog, radial blur and its animation, the
// full-screen blur fade, colour grading switched and tweened, and the field-of-view forward.
#include "CameraTestSupport.h"
#include "orvel/render/BlurEffect.h"
#include "orvel/render/Camera.h"
#include "orvel/render/RenderSettings.h"
#include "shell/camera/ColorGrading.h"
#include "shell/camera/FieldOfViewAnim.h"
#include "shell/camera/RadialBlurEffect1.h"
#include "shell/camera/StoryCamera.h"
#include "tween/Tween.h"

using camtest::CameraTest;
using camtest::RigJson;

namespace {

class RigEffectsTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        rig = Build(RigJson("Rig", "StoryCamera", camtest::kEffects))->GetComponent<StoryCamera>();
        Frames(1);
    }
    RadialBlurEffect1& Radial() { return *rig->radialBlurEff.Get(); }
    orvel::BlurEffect& Blur() { return *rig->blurEff.Get(); }
    StoryCamera* rig = nullptr;
};

TEST_F(RigEffectsTest, FarClipCutsTheViewAndFogAndRestoresTheSetUpDistance) {
    rig->cam->farClipPlane = 300;  // the rig was set up with 1000
    rig->SetFarClip(false);
    EXPECT_EQ(rig->cam->farClipPlane, 10);
    EXPECT_FALSE(orvel::RenderSettings::fog());
    rig->cam->farClipPlane = 50;
    rig->SetFarClip(true);
    EXPECT_EQ(rig->cam->farClipPlane, 1000);
    EXPECT_TRUE(orvel::RenderSettings::fog());
}

TEST_F(RigEffectsTest, RadialBlurTakesScaledValuesAndItsAnimationCompletesTheRunningOne) {
    rig->PlayBlurAnim(0, 1, 1);  // a disabled blur is not animated
    EXPECT_EQ(tween::CountByTarget(&Radial()), 0);
    rig->SetBlur(true, 2, 5);
    EXPECT_TRUE(Radial().enabled());
    EXPECT_FLOAT_EQ(Radial().blurFactor, 0.1f);
    EXPECT_FLOAT_EQ(Radial().blurCenterSize, 0.2f);
    for (float duration : {0.0f, -1.0f}) rig->PlayBlurAnim(0, 1, duration);
    EXPECT_EQ(tween::CountByTarget(&Radial()), 0);

    rig->PlayBlurAnim(0, 1, 1);
    Frames(15);  // half way, linear
    EXPECT_NEAR(Radial().blurFactor, 0.05f, 0.004f);
    rig->PlayBlurAnim(0.5f, 0.2f, 1);  // the first jumps to its end (0.1) before this one starts
    EXPECT_EQ(tween::CountByTarget(&Radial()), 1);
    Frames(31);
    EXPECT_FLOAT_EQ(Radial().blurFactor, 0.02f);
}

TEST_F(RigEffectsTest, FullScreenBlurFadesInOnceAndOutFromWhereverItIs) {
    rig->SetCamBlur(true);
    rig->SetCamBlur(true);
    EXPECT_TRUE(Blur().enabled());
    EXPECT_EQ(tween::CountByTarget(&Blur()), 1);
    Frames(6);  // 0.2 of 0.8 seconds
    EXPECT_GT(Blur().blurSize, 0);
    EXPECT_LT(Blur().blurSize, 2);
    rig->SetCamBlur(false);  // the fade-in completes at once, then fades out over 0.3 s
    EXPECT_EQ(tween::CountByTarget(&Blur()), 1);
    Frames(1);
    EXPECT_GT(Blur().blurSize, 1.5f);
    EXPECT_TRUE(Blur().enabled());
    Frames(9);
    EXPECT_EQ(Blur().blurSize, 0);
    EXPECT_FALSE(Blur().enabled());
}

TEST_F(RigEffectsTest, ColorGradingIsAddedOnDemandAndFadesToNeutralBeforeSwitchingOff) {
    EXPECT_FALSE(rig->EnableColorGrading(false, true));
    ASSERT_TRUE(rig->EnableColorGrading(true, true));
    auto* g = rig->cam->gameObject().GetComponent<ColorGrading>();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->enabled());
    EXPECT_TRUE(rig->EnableColorGrading(true, true));  // already on: nothing changes

    rig->TweenColorGrading(1, 20, -10, 90, 0.5f, 1.5f, 0.5f);
    EXPECT_EQ(tween::CountByTarget(g), 6);
    Frames(16);
    EXPECT_FLOAT_EQ(g->exposure, 1);
    EXPECT_FLOAT_EQ(g->HUE, 90);
    // Equal values start nothing, but running tweens are completed.
    rig->TweenColorGrading(0, 20, -10, 90, 0.5f, 1.5f, 10);
    EXPECT_EQ(tween::CountByTarget(g), 1);  // only exposure differs
    rig->TweenColorGrading(0, 20, -10, 90, 0.5f, 1.5f, 10);
    EXPECT_EQ(tween::CountByTarget(g), 0);
    EXPECT_FLOAT_EQ(g->exposure, 0);

    EXPECT_FALSE(rig->EnableColorGrading(false, true));
    EXPECT_TRUE(g->enabled());
    Frames(19);  // 0.63 s: neutral, still on
    EXPECT_FLOAT_EQ(g->temperature, 0);
    EXPECT_FLOAT_EQ(g->saturation, 1);
    EXPECT_TRUE(g->enabled());
    Frames(12);
    EXPECT_FALSE(g->enabled());
    EXPECT_FALSE(g->_mat);  // switched off: its materials and table are gone
    EXPECT_FALSE(g->tex);

    // Switching on with a reset completes tweens and sets neutral values; without it keeps them.
    g->exposure = 3;
    EXPECT_TRUE(rig->EnableColorGrading(true, false));
    EXPECT_FLOAT_EQ(g->exposure, 3);
    EXPECT_FALSE(rig->EnableColorGrading(false));
    EXPECT_FALSE(g->enabled());
    EXPECT_TRUE(rig->EnableColorGrading(true, true));
    EXPECT_FLOAT_EQ(g->exposure, 0);
}

TEST_F(RigEffectsTest, FieldOfViewRequestsGoToTheRigsAnimator) {
    rig->PlayFovAnim(0, 0.2f, 30);  // from the camera's 60
    EXPECT_TRUE(rig->fovAnim->isPlaying);
    Frames(1);
    EXPECT_LT(rig->cam->fieldOfView, 60);
    Frames(20);
    EXPECT_FALSE(rig->fovAnim->isPlaying);
    EXPECT_FLOAT_EQ(rig->cam->fieldOfView, 60);
}

}  // namespace
