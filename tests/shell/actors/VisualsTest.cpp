// Delayed sub-objects, lightning, texture scrolling, the terrain mask's pattern keys, weapon spin,
// bobbing and the rider on its saddle.
#include <glm/geometric.hpp>

#include "orvel/Time.h"
#include "orvel/render/LineRenderer.h"
#include "orvel/render/Renderer.h"
#include "shell/actors/ActorUtils.h"
#include "shell/actors/CreateMask.h"
#include "shell/actors/Delays.h"
#include "shell/actors/EffectCtrl.h"
#include "shell/actors/LineEffects.h"
#include "shell/actors/Props.h"
#include "shell/actors/UVScrollers.h"
#include "tests/shell/actors/ActorTestSupport.h"

using orvel::GameObject;

namespace {

class VisualsTest : public actortest::ActorTest {
protected:
    // Seconds until `go` is active, at most `limit`.
    double UntilActive(GameObject* go, double limit = 3) {
        // Steps the engine and returns the game time that passed. An object that is already active
        // gives 0 without a step, and one that never appears gives about `limit`, which the
        // callers' comparisons with 0.5 then reject.
        double start = orvel::Time::time();
        while (!go->activeSelf() && orvel::Time::time() - start < limit) engine->Step();
        return orvel::Time::time() - start;
    }
};

TEST_F(VisualsTest, ADelayShowsItsObjectAfterEveryPlayUsingTheDelayMeasuredFirst) {
    GameObject* fx = Pooled("fx", R"({"name": "Fx", "components": [{"type": "EffectCtrl"}],
        "children": [{"name": "late", "components": [{"type": "Delay", "fields": {"delayTime": 0.5}}]}]})");
    fx->transform().SetParent(nullptr);
    GameObject* late = &fx->transform().Find("late")->gameObject();
    ActorUtils::PlaySceneEffect(fx, {0, 0, 0}, 1);
    // The first play needs a frame before the child is hidden. The wait is measured after it,
    // which the tolerance of 0.1 covers.
    engine->Step();
    EXPECT_FALSE(late->activeSelf());
    EXPECT_NEAR(UntilActive(late), 0.5, 0.1);
    Seconds(1);
    EXPECT_TRUE(late->activeSelf());  // duration 0: stays
    ActorUtils::PlaySceneEffect(fx, {0, 0, 0}, 1);
    // Checked without a step: on a repeated play the child has to be hidden by the call itself, or
    // it would flash up for a frame.
    EXPECT_FALSE(late->activeSelf());
    EXPECT_NEAR(UntilActive(late), 0.5, 0.1);
    // The delay measured in the first play is kept and used again in the second.
    EXPECT_NEAR(late->GetComponent<Delay>()->realDelayTime, 0.5, 0.1);
}

TEST_F(VisualsTest, DelayDadShowsItsChildrenOneAfterAnother) {
    GameObject* dad = Build(R"({"name": "Dad", "components": [{"type": "DelayDad"}],
        "children": [{"name": "a"}, {"name": "b"}, {"name": "c"}, {"name": "d"}]})");
    // The children have to be hidden before the loop starts, as it takes any active child as one
    // that has just been shown.
    engine->Step();
    std::vector<double> shown;
    double start = orvel::Time::time();
    for (int frame = 0; frame < 90; ++frame) {
        engine->Step();
        // Goes on from the first child not yet recorded and stops at an inactive one. A child
        // shown out of turn is therefore recorded late, and the interval check fails.
        for (size_t i = shown.size(); i < 4 && dad->transform().GetChild(i)->gameObject().activeSelf(); ++i)
            shown.push_back(orvel::Time::time() - start);
    }
    ASSERT_EQ(shown.size(), 4u);
    // After the one-second delay, one child per interval (plus the frame that shows it).
    EXPECT_NEAR(shown[0], 1.1, 0.1);
    // At 30 frames a second the expected gap is 0.1 + 0.033, about 0.133 seconds.
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(shown[i] - shown[i - 1], 0.1 + 1.0 / 30, 0.01) << i;
}

TEST_F(VisualsTest, LightningHasSeventeenPointsAndKeepsTheLastBoltWhilePaused) {
    GameObject* bolt = Build(R"({"name": "Bolt", "components": [{"type": "LineRenderer"}, {"type": "UVChainLightning", "fields": {"start": "a", "target": "b"}}],
        "children": [{"name": "a", "position": [0, 0, 0]}, {"name": "b", "position": [10, 0, 0]}]})");
    auto* line = bolt->GetComponent<orvel::LineRenderer>();
    engine->Step();
    // Each halving doubles the segments: four rounds make 16 segments and so 17 points.
    ASSERT_EQ(line->positionCount(), 17);
    // The two ends stay exactly on their targets; only the points between them may be displaced.
    EXPECT_EQ(line->GetPosition(0), orvel::Vector3(0, 0, 0));
    EXPECT_EQ(line->GetPosition(16), orvel::Vector3(10, 0, 0));
    auto before = line->positions();
    orvel::Time::SetTimeScale(0);
    // With time stopped the bolt must not be rolled anew, so every point has to match the copy
    // taken before.
    engine->Step();
    EXPECT_EQ(line->positions(), before);
    orvel::Time::SetTimeScale(1);
    // A detail that would never be reached still ends.
    bolt->GetComponent<UVChainLightning>()->detail = 0;
    engine->Step();
    // Halving never brings a segment down to a detail of 0, so the limit of 16 rounds ends it:
    // 65536 segments, 65537 points.
    EXPECT_EQ(line->positionCount(), (1 << 16) + 1);
}

TEST_F(VisualsTest, TextureOffsetsScrollWrapAndIgnoreMissingMaterials) {
    // The renderer has a single material, so materialIndex 3 points at nothing and that component
    // has to do nothing.
    GameObject* quad = Build(R"({"name": "Quad", "components": [{"type": "MeshRenderer", "fields": {"materials": ["Fx"]}},
        {"type": "UVAnimation", "fields": {"uvOffsetSpeed": [0.5, 0]}}, {"type": "uvAnimation02", "fields": {"materialIndex": 3}}]})");
    auto* anim = quad->GetComponent<UVAnimation>();
    engine->Step();
    Seconds(1.9);
    // 1.9 seconds at 0.5 per second is 0.95. The single step before adds 1/30 × 0.5 = 1/60.
    EXPECT_NEAR(anim->m_offset.x, 0.95 + 1.0 / 60, 0.03);
    // Another 0.1 takes the sum to about 1.07, past the point where the offset wraps.
    Seconds(0.2);
    EXPECT_LT(anim->m_offset.x, 0.1);  // past 1: back near 0
    auto* r = quad->GetComponent<orvel::Renderer>();
    EXPECT_EQ(r->material()->GetTextureOffset("_MainTex"), anim->m_offset);
    EXPECT_FALSE(r->material()->HasProperty("_MainTex") && r->material()->GetTextureOffset("_MainTex").y != 0);
}

TEST_F(VisualsTest, MaskPatternKeysUseTheFirstThreeNamePartsOnly) {
    // Two parts give no key, and a fourth part is dropped. In "a__b" the empty middle still counts
    // as a part, so the name has the three it needs.
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {{"rock_big", ""}, {"rock_big_01", "rock_big_01_mask"}, {"rock_big_01_b", "rock_big_01_mask"}, {"a__b", "a__b_mask"}};
    for (auto& c : cases) EXPECT_EQ(CreateMask::PatternKey(c.name), c.key) << c.name;
}

TEST_F(VisualsTest, WeaponsSpinByClassAndBobbingStaysInItsRange) {
    auto* weapon = Build(R"({"name": "Sword", "rotation": [0, 30, 0], "components": [{"type": "GodWeaponRotate"}]})")
                       ->GetComponent<GodWeaponRotate>();
    weapon->SetModelAngle(2);
    EXPECT_NEAR(weapon->transform().eulerAngles().y, 30, 1e-3);
    Seconds(0.3);
    // From 30 to 60 degrees in 0.3 seconds, which is a spin of 100 degrees per second about y.
    EXPECT_NEAR(weapon->transform().eulerAngles().y, 60, 1);
    weapon->SetModelAngle(1);
    // Class 1 is laid over to 90 degrees about z as soon as it is set, without a frame in between.
    EXPECT_NEAR(weapon->transform().eulerAngles().z, 90, 1e-3);

    auto* bob = Build(R"({"name": "Coin", "position": [0, 3, 0], "components": [{"type": "AniTranPosY", "fields": {"BianShu": 0.1}}]})");
    // JuLi is read only after a frame has run, so that the component has set it.
    engine->Step();
    auto* c = bob->GetComponent<AniTranPosY>();
    EXPECT_GE(c->JuLi, 0.5f);
    EXPECT_LE(c->JuLi, 0.6f);
    // Both start far outside the reachable heights of roughly 2.4 to 3.6, so the first frame
    // replaces them.
    float low = 10, high = -10;
    for (int i = 0; i < 120; ++i) {
        engine->Step();
        low = std::min(low, bob->transform().position().y);
        high = std::max(high, bob->transform().position().y);
    }
    // The bobbing swings by JuLi to either side of the starting height of 3, and the 120 frames
    // have to be long enough to reach both ends.
    EXPECT_NEAR(high, 3 + c->JuLi, 0.05);
    EXPECT_NEAR(low, 3 - c->JuLi, 0.05);
}

TEST_F(VisualsTest, TheDespawnMessageStopsMountsAndDropsTheWeaponSpin) {
    GameObject* actor = Build(R"({"name": "Rider", "components": [{"type": "GodWeaponRotate", "fields": {"profession": 2}}],
        "children": [{"name": "Model"}, {"name": "Horse", "children": [{"name": "ride", "position": [0, 1, 0]}]}]})");
    ActorUtils::SetHorse(actor, true);
    auto* horse = actor->GetComponent<HorseCtrl>();
    EXPECT_TRUE(horse->enabled());
    // The receivers are found by this exact spelling, so it has to match the name they handle.
    actor->BroadcastMessage("DeSpwan");
    engine->Step();
    // The mount component stays on the actor, disabled and without its model, whereas the weapon
    // spin is removed altogether.
    EXPECT_FALSE(horse->enabled());
    EXPECT_FALSE(horse->modelTr);
    EXPECT_FALSE(actor->GetComponent<GodWeaponRotate>());
}

}  // namespace
