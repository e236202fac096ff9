// The effect lifecycle (measure once, forced and delayed stops, layers destroyed instead of
// pooled, trails reset) and the clip effects animators drive.
#include "orvel/anim/Animator.h"
#include "orvel/render/ParticleSystem.h"
#include "orvel/render/TrailRenderer.h"
#include "shell/actors/ActorUtils.h"
#include "shell/actors/AnimatorCtrl.h"
#include "shell/actors/EffectCtrl.h"
#include "shell/resources/PoolItem.h"
#include "shell/resources/ResetTrailRenderer.h"
#include "tests/shell/actors/ActorTestSupport.h"

using orvel::GameObject;

namespace {

class EffectsTest : public actortest::ActorTest {};

bool InPool(GameObject* go) {
    auto* item = go ? go->GetComponent<PoolItem>() : nullptr;
    return item && item->inPool;
}

TEST_F(EffectsTest, DurationIsMeasuredOnceAndAnUnforcedStopClearsAtOnceButReturnsLater) {
    GameObject* fx = Pooled("fx", actortest::EffectJson("Hit", 2));
    auto* ctrl = fx->GetComponent<EffectCtrl>();
    EXPECT_FLOAT_EQ(ctrl->totalDuration, 2.4f);
    auto* ps = ctrl->psList().at(0).Get();
    ps->duration = 10;
    ActorUtils::PlaySceneEffect(fx, {1, 2, 3}, 1);
    ActorUtils::PlaySceneEffect(fx, {1, 2, 3}, 1);
    EXPECT_FLOAT_EQ(ctrl->totalDuration, 2.4f);
    EXPECT_EQ(ctrl->playCount, 2);
    engine->RunFrames(3);
    EXPECT_GT(ps->particleCount(), 0);
    ActorUtils::StopEffect(fx, false);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    Seconds(2.3);
    EXPECT_FALSE(InPool(fx));
    Seconds(0.2);
    EXPECT_TRUE(InPool(fx));
    // Forced: back at once; the copy keeps its measure for the next use.
    GameObject* again = PoolManager::Get("fx", true);
    EXPECT_EQ(again, fx);
    ActorUtils::PlaySceneEffect(again, {0, 0, 0}, 1, 5);
    ActorUtils::StopEffect(again, true);
    EXPECT_TRUE(InPool(again));
    EXPECT_FLOAT_EQ(ctrl->totalDuration, 2.4f);
}

TEST_F(EffectsTest, EffectsOnTheStoryAndUiLayersAreDestroyedWhenHandedBack) {
    EXPECT_EQ(EffectCtrl::LAYER_UI(), -1);  // until the first effect is made
    for (int layer : {12, 5}) {
        GameObject* fx = Pooled("fx" + std::to_string(layer), actortest::EffectJson("Cut", 1, layer));
        EXPECT_EQ(EffectCtrl::LAYER_UI(), 5);
        EXPECT_EQ(EffectCtrl::LAYER_STORY(), 12);
        orvel::Ref<GameObject> ref(fx);
        ActorUtils::PlaySceneEffect(fx, {0, 0, 0}, 1);
        ActorUtils::StopEffect(fx, true);
        engine->Step();
        EXPECT_FALSE(ref) << layer;
    }
    GameObject* plain = Pooled("plain", actortest::EffectJson("Plain", 1, 0));
    ActorUtils::StopEffect(plain, true);
    engine->Step();
    EXPECT_TRUE(InPool(plain));
}

TEST_F(EffectsTest, TrailsBelowAnEffectGetTheirResetOnce) {
    GameObject* fx = Build(R"({"name": "Fx", "children": [{"name": "trail", "active": false, "components": [{"type": "TrailRenderer"}]},
        {"name": "kept", "components": [{"type": "TrailRenderer"}, {"type": "ResetTrailRenderer"}]}]})");
    fx->AddComponent<EffectCtrl>();
    EXPECT_EQ(fx->transform().Find("trail")->gameObject().GetComponents<ResetTrailRenderer>().size(), 1u);
    EXPECT_EQ(fx->transform().Find("kept")->gameObject().GetComponents<ResetTrailRenderer>().size(), 1u);
}

constexpr const char* kActorController = R"({
  "clips": [{"name": "Idle", "length": 1}, {"name": "Attack", "length": 1}],
  "parameters": [{"name": "attack", "type": "bool"}],
  "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Attack", "clip": "Attack"}],
  "transitions": [{"from": "Idle", "to": "Attack", "duration": 0.3, "conditions": [{"parameter": "attack", "mode": "if"}]},
                  {"from": "Attack", "to": "Idle", "duration": 0.3, "conditions": [{"parameter": "attack", "mode": "ifNot"}]}]
})";

// An actor with an animator and clip effects: a lasting aura on the root for Attack, a timed
// spark on the hand for Idle.
std::string ActorJson(const std::string& name) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "Animator"},
        {"type": "AnimatorCtrl", "fields": {"clipNames": ["Attack", "Idle"], "effectPrefabs": ["templates/Aura", "templates/Spark"],
                                            "effectTimes": [-1, 2], "boneNames": ["", "hand"]}}],
      "children": [{"name": "hand"},
                   {"name": "templates", "active": false, "children": [)" +
           actortest::EffectJson("Aura", 1) + ", " + actortest::EffectJson("Spark", 1) + "]}]}";
}

TEST_F(EffectsTest, ClipEffectsPlayPerActorFromSharedClipsAndLastingOnesStopWithTheNextClip) {
    std::string error;
    auto controller = orvel::AnimatorController::Parse("Fighter", kActorController, error);
    ASSERT_TRUE(controller) << error;
    GameObject* a = Build(ActorJson("A"));
    GameObject* b = Build(ActorJson("B"));
    for (GameObject* actor : {a, b}) actor->GetComponent<orvel::Animator>()->SetController(controller);
    engine->Step();  // AnimatorCtrl starts and adds its event to the shared clips
    for (auto& clip : controller->animationClips) EXPECT_EQ(clip->events().size(), 1u) << clip->name();
    Seconds(0.2);
    auto count = [](GameObject* actor, const std::string& name) {
        int n = 0;
        for (auto* t : actor->transform().children()) n += t->gameObject().name() == name;
        return n;
    };
    // Idle's spark goes on the hand of each actor, once, however many loops and actors.
    EXPECT_EQ(count(&a->transform().Find("hand")->gameObject(), "hand_effect"), 1);
    EXPECT_EQ(count(&b->transform().Find("hand")->gameObject(), "hand_effect"), 1);
    // Its own time (1.2 s) is up, and Idle looping on does not replay it.
    Seconds(1.2);
    engine->Step();
    EXPECT_EQ(count(&a->transform().Find("hand")->gameObject(), "hand_effect"), 0);
    a->GetComponent<orvel::Animator>()->SetBool("attack", true);
    Seconds(0.2);
    auto* ctrl = a->GetComponent<AnimatorCtrl>();
    EXPECT_EQ(ctrl->lastClipName, "Attack");
    GameObject* aura = ctrl->clipEffect[0].effectObj.Get();
    ASSERT_TRUE(aura);
    EXPECT_EQ(aura->name(), "Attack");
    EXPECT_EQ(b->GetComponent<AnimatorCtrl>()->lastClipName, "Idle");
    // The timed spark is not remembered: it goes when its own time is up.
    EXPECT_FALSE(ctrl->clipEffect[1].effectObj);
    a->GetComponent<orvel::Animator>()->SetBool("attack", false);
    orvel::Ref<GameObject> auraRef(aura);
    Seconds(0.2);
    EXPECT_EQ(ctrl->lastClipName, "Idle");
    engine->Step();
    EXPECT_FALSE(auraRef);  // a clone, not pooled: destroyed when stopped
}

TEST_F(EffectsTest, WithoutAControllerNoEventsAreInstalled) {
    GameObject* a = Build(ActorJson("A"));
    engine->RunFrames(5);
    EXPECT_FALSE(a->GetComponent<AnimatorCtrl>()->lastClipName);
}

}  // namespace
