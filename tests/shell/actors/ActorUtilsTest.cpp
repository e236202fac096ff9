// ActorUtils on actor trees built as content builds them: look-ups, part models, shadows,
// highlights, effect placement and return, bones, mounts, death motions and projectiles.
#include <glm/geometric.hpp>
#include <stdexcept>

#include "orvel/anim/Animator.h"
#include "orvel/nav/NavMeshAgent.h"
#include "orvel/render/Renderer.h"
#include "shell/actors/ActorUtils.h"
#include "shell/actors/EffectCtrl.h"
#include "shell/actors/Props.h"
#include "shell/actors/TracerCtrl.h"
#include "shell/resources/PoolItem.h"
#include "tests/shell/actors/ActorTestSupport.h"

using orvel::GameObject;
using orvel::Transform;
using orvel::Vector3;

namespace {

class ActorUtilsTest : public actortest::ActorTest {};

// False for null and for an object without a PoolItem, so a false result alone does not prove that
// an object was taken from a pool.
bool InPool(GameObject* go) {
    auto* item = go ? go->GetComponent<PoolItem>() : nullptr;
    return item && item->inPool;
}

// Compares the distance between the two points, not the single coordinates, and prints the point
// that was found.
void ExpectNear(const Vector3& got, const Vector3& want, float eps = 1e-3f) {
    EXPECT_LT(glm::length(got - want), eps) << got.x << "," << got.y << "," << got.z;
}

// The root is itself named "X" but is not a match, as the search starts below it. Pre-order goes
// down through A and B first, so the X under B wins over the X that is a direct child of the root.
TEST_F(ActorUtilsTest, FindChildRecursionIsPreOrderAndFindChildLooksOnlyAtDirectChildren) {
    GameObject* root = Build(R"({"name": "X", "children": [{"name": "A", "children": [{"name": "B", "children": [{"name": "X"}]}]},
                                                 {"name": "X"}]})");
    Transform* deep = ActorUtils::FindChildRecursion(&root->transform(), "X");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->parent()->gameObject().name(), "B");
    EXPECT_EQ(ActorUtils::FindChild(&root->transform(), "X")->parent(), &root->transform());
    // With true as the third argument FindChild searches the whole tree and gives the same result
    // as FindChildRecursion.
    EXPECT_EQ(ActorUtils::FindChild(&root->transform(), "X", true), deep);
    EXPECT_EQ(ActorUtils::FindChild(&root->transform(), "B"), nullptr);
    EXPECT_EQ(ActorUtils::FindChildRecursion(nullptr, "X"), nullptr);
    EXPECT_EQ(ActorUtils::FindChildRecursion(&root->transform(), "Nope"), nullptr);
    // The two look-ups treat a null root differently: the recursive one returns null, FindChild
    // throws.
    EXPECT_THROW(ActorUtils::FindChild(nullptr, "X"), std::invalid_argument);
}

TEST_F(ActorUtilsTest, ChangePartModelReplacesOrEmptiesThePartAndLeavesTheObjectWhenThePartIsMissing) {
    GameObject* actor = Build(R"({"name": "Hero", "children": [{"name": "body", "children": [{"name": "inner"}]}]})");
    GameObject* first = Pooled("parts", R"({"name": "Armor"})");
    // An offset of its own, so that the check below shows the model is moved to the part's origin.
    first->transform().SetLocalPosition({3, 3, 3});
    EXPECT_EQ(ActorUtils::ChangePartModel(actor, "body", first), first);
    EXPECT_EQ(first->name(), "body_model");
    EXPECT_EQ(first->transform().parent()->gameObject().name(), "body");
    ExpectNear(first->transform().localPosition(), Vector3(0));
    // A model found at any depth below the part goes back to its pool.
    first->transform().SetParent(actor->transform().Find("body/inner"));
    GameObject* second = PoolManager::Get("parts", true);
    EXPECT_EQ(ActorUtils::ChangePartModel(actor, "body", second), second);
    EXPECT_TRUE(InPool(first));
    // Without a new model the part is only emptied: the old model goes to its pool and the result
    // is null.
    EXPECT_EQ(ActorUtils::ChangePartModel(actor, "body"), nullptr);
    EXPECT_TRUE(InPool(second));
    // When the part is missing, the new model is neither renamed nor attached, and null tells the
    // caller that it still has to deal with the object.
    GameObject* loose = Build(R"({"name": "Loose"})");
    EXPECT_EQ(ActorUtils::ChangePartModel(actor, "wings", loose), nullptr);
    EXPECT_EQ(loose->name(), "Loose");
    EXPECT_EQ(ActorUtils::ChangePartModel(nullptr, "body", loose), nullptr);
}

// Type 1 shows the blob and turns renderer shadows off, type 2 does the reverse, and an unknown
// type such as 7 turns both off. The "skin" child starts inactive to show that inactive renderers
// are reached too.
TEST_F(ActorUtilsTest, ShadowTypesSwitchRendererShadowsAndTheBlob) {
    GameObject* actor = Build(R"({"name": "Hero", "components": [{"type": "MeshRenderer"}],
        "children": [{"name": "shadow"}, {"name": "skin", "active": false, "components": [{"type": "SkinnedMeshRenderer"}]}]})");
    auto* mesh = actor->GetComponent<orvel::Renderer>();
    auto* skin = actor->transform().Find("skin")->gameObject().GetComponent<orvel::Renderer>();
    GameObject& blob = actor->transform().Find("shadow")->gameObject();
    ActorUtils::SetShadow(actor, 1, 2);
    EXPECT_FALSE(mesh->castShadows);
    EXPECT_FALSE(skin->castShadows);
    EXPECT_TRUE(blob.activeSelf());
    ActorUtils::SetShadow(actor, 2, 3);
    EXPECT_TRUE(mesh->castShadows);
    EXPECT_TRUE(skin->castShadows);
    EXPECT_FALSE(blob.activeSelf());
    // The third argument is the blob's scale, and it is applied even while the blob is hidden.
    ExpectNear(blob.transform().localScale(), Vector3(3));
    ActorUtils::SetShadow(actor, 7, 1);
    EXPECT_FALSE(mesh->castShadows);
    EXPECT_FALSE(blob.activeSelf());
    ActorUtils::SetShadow(nullptr, 1, 1);
}

TEST_F(ActorUtilsTest, HighLightWritesOwnMaterialsAndReturnsTheLastPreviousColourOrBlack) {
    GameObject* actor = Build(R"({"name": "Hero", "components": [{"type": "MeshRenderer", "fields": {"materials": ["Actor"]}}],
        "children": [{"name": "weapon", "components": [{"type": "MeshRenderer", "fields": {"materials": ["Actor"]}}]}]})");
    EXPECT_EQ(ActorUtils::HighLight(actor, {1, 0, 0, 1}), (orvel::Color{0, 0, 0, 1}));  // no "_HeightColor" yet
    auto* weapon = actor->transform().Find("weapon")->gameObject().GetComponent<orvel::Renderer>();
    // Only the weapon gets the property. The next call must return this green, the colour from
    // before the call, and leave red in its place.
    weapon->material()->SetColor("_HeightColor", {0, 0.5f, 0, 1});
    EXPECT_EQ(ActorUtils::HighLight(actor, {1, 0, 0, 1}), (orvel::Color{0, 0.5f, 0, 1}));
    EXPECT_EQ(weapon->material()->GetColor("_HeightColor"), (orvel::Color{1, 0, 0, 1}));
    EXPECT_EQ(weapon->material()->hideFlags, 52);
    // By now sharedMaterial may be the renderer's own copy. Only where the two differ must the
    // shared one be without the colour.
    EXPECT_FALSE(weapon->sharedMaterial()->HasProperty("_HeightColor") && weapon->sharedMaterial() != weapon->material());
    // The actor's own renderer had no such property, and highlighting must not add one.
    EXPECT_FALSE(actor->GetComponent<orvel::Renderer>()->material()->HasProperty("_HeightColor"));
    weapon->material()->SetColor("_SelectionColor", {0, 0, 0, 1});
    ActorUtils::SelectionColor(actor, {0, 0, 1, 1});
    EXPECT_EQ(weapon->material()->GetColor("_SelectionColor"), (orvel::Color{0, 0, 1, 1}));
    EXPECT_EQ(ActorUtils::HighLight(nullptr, {1, 1, 1, 1}), (orvel::Color{0, 0, 0, 1}));
}

// The actor's local scale of 2 times the given 1.5 makes an effect scale of 3. The effect is
// placed beside the actor, under the same parent, not below the actor itself.
TEST_F(ActorUtilsTest, PlayEffectReturnsAfterTheEffectsOwnDurationNotTheOneGiven) {
    GameObject* world = Build(R"({"name": "World", "children": [{"name": "Hero", "scale": [2, 2, 2]}]})");
    GameObject* actor = &world->transform().Find("Hero")->gameObject();
    actor->transform().SetPosition({1, 0, 0});
    GameObject* fx = Pooled("fx", actortest::EffectJson("Hit", 2));
    EXPECT_EQ(ActorUtils::PlayEffect(actor, fx, 1.5f, 3, 0.5f), fx);
    EXPECT_EQ(fx->transform().parent(), &world->transform());
    ExpectNear(fx->transform().localScale(), Vector3(3));
    auto* ctrl = fx->GetComponent<EffectCtrl>();
    // The particle system lasts 2 s and the total comes to 2.4 s, whatever the 0.5 passed in. So
    // the effect is still out after 1 s and back in its pool after 2.5 s.
    EXPECT_FLOAT_EQ(ctrl->totalDuration, 2.4f);
    // Type 3 without a target follows the actor's own node.
    EXPECT_EQ(ctrl->targetTr.Get(), actor);
    Seconds(1);
    EXPECT_FALSE(InPool(fx));
    Seconds(1.5);
    EXPECT_TRUE(InPool(fx));
    // A missing actor is tolerated and gives null, but a missing effect is an error of the caller
    // and throws.
    EXPECT_EQ(ActorUtils::PlayEffect(nullptr, fx, 1, 1), nullptr);
    EXPECT_THROW(ActorUtils::PlayEffect(actor, nullptr, 1, 1), std::invalid_argument);
}

// Type 1 stays where the actor is, type 2 follows the target's position and rotation, and type 3
// follows the position only.
TEST_F(ActorUtilsTest, PlacementTypesFollowTheTargetWithOrWithoutItsRotation) {
    GameObject* actor = Build(R"({"name": "Hero", "rotation": [0, 90, 0]})");
    GameObject* target = Build(R"({"name": "Target", "position": [5, 0, 0], "rotation": [0, 45, 0]})");
    GameObject* a = Pooled("fx", actortest::EffectJson("A", 1));
    GameObject* b = PoolManager::Get("fx", true);
    GameObject* c = PoolManager::Get("fx", true);
    ActorUtils::PlayEffect(actor, a, 1, 1, -1, true, &target->transform());
    ActorUtils::PlayEffect(actor, b, 1, 2, -1, false, &target->transform());
    ActorUtils::PlayEffect(actor, c, 1, 3, -1, false, &target->transform());
    // The target moves and turns after the effects were placed, so the checks tell real following
    // apart from a correct start position.
    target->transform().SetPosition({0, 0, 7});
    target->transform().SetEulerAngles({0, 10, 0});
    engine->Step();
    ExpectNear(a->transform().position(), Vector3(0));
    EXPECT_FALSE(a->GetComponent<EffectCtrl>()->isTraceTarget);
    ExpectNear(b->transform().position(), Vector3(0, 0, 7));
    EXPECT_NEAR(b->transform().eulerAngles().y, 10, 1e-3);
    ExpectNear(c->transform().position(), Vector3(0, 0, 7));
    // Zero is neither the target's 10 degrees nor the actor's 90, so type 3 takes over no rotation
    // from either.
    EXPECT_NEAR(c->transform().eulerAngles().y, 0, 1e-3);
    // A followed target that goes away sends the effect home on the next frame.
    target->SetActive(false);
    engine->Step();
    EXPECT_TRUE(InPool(b));
    EXPECT_TRUE(InPool(c));
    // The type 1 effect does not depend on the target and stays out when the target goes.
    EXPECT_FALSE(InPool(a));
}

TEST_F(ActorUtilsTest, ASecondEffectOnABoneReplacesOnlyAnAttachedOne) {
    GameObject* actor = Build(R"({"name": "Hero", "children": [{"name": "body", "children": [{"name": "hand"}]}]})");
    GameObject* loose = Pooled("fx", actortest::EffectJson("A", 1));
    EXPECT_EQ(ActorUtils::PlayEffectOnBone(actor, "hand", loose, 1, 3, -1, false), loose);
    EXPECT_EQ(loose->transform().parent(), actor->transform().parent());  // beside the actor, not on the bone
    GameObject* attached = PoolManager::Get("fx", true);
    ActorUtils::PlayEffectOnBone(actor, "hand", attached, 1, 1, -1, true);
    // The loose effect was played for the same bone but does not hang on it, so the attached one
    // does not replace it.
    EXPECT_FALSE(InPool(loose));
    EXPECT_EQ(attached->name(), "hand_effect");
    EXPECT_EQ(attached->transform().parent()->gameObject().name(), "hand");
    GameObject* third = PoolManager::Get("fx", true);
    ActorUtils::PlayEffectOnBone(actor, "hand", third, 1, 1, -1, true);
    EXPECT_TRUE(InPool(attached));
    // A null effect just clears the bone: the attached one goes back to its pool.
    EXPECT_EQ(ActorUtils::PlayEffectOnBone(actor, "hand", nullptr, 1, 1), nullptr);
    EXPECT_TRUE(InPool(third));
    GameObject* lost = PoolManager::Get("fx", true);
    // If the bone does not exist, the effect is sent back to its pool, unlike ChangePartModel,
    // which leaves the object to the caller. Code that gets null here must not go on using the
    // effect.
    EXPECT_EQ(ActorUtils::PlayEffectOnBone(actor, "tail", lost, 1, 1), nullptr);
    EXPECT_TRUE(InPool(lost));
}

// SetHorse has two forms: one takes the mount object and swaps it, the other takes a bool and only
// gets the rider on or off the mount already there.
TEST_F(ActorUtilsTest, MountsBindTheRiderToTheSaddleAndTheTwoSetHorseFormsDiffer) {
    GameObject* actor = Build(R"({"name": "Hero", "children": [{"name": "Model"}, {"name": "Weapon"}]})");
    GameObject* horse = Pooled("horses", R"({"name": "Steed", "children": [{"name": "body", "children": [{"name": "ride", "position": [0, 2, 0]}]}]})");
    ActorUtils::SetHorse(actor, horse);
    EXPECT_EQ(horse->name(), "Horse");
    // The mount must be the first child, ahead of "Model" and "Weapon".
    EXPECT_EQ(actor->transform().GetChild(0), &horse->transform());
    auto* ctrl = actor->GetComponent<HorseCtrl>();
    ASSERT_TRUE(ctrl);
    EXPECT_TRUE(ctrl->enabled());
    // The rider is placed on the saddle by a frame, not by the call itself. The "ride" node lies 2
    // above the ground, which is where "Model" has to end up.
    engine->Step();
    ExpectNear(actor->transform().Find("Model")->position(), Vector3(0, 2, 0));
    ActorUtils::SetHorse(actor, false);  // dismount: the mount stays
    EXPECT_FALSE(ctrl->enabled());
    ExpectNear(actor->transform().Find("Model")->localPosition(), Vector3(0));
    EXPECT_EQ(actor->transform().Find("Horse"), &horse->transform());
    ActorUtils::SetHorse(actor, true);
    EXPECT_TRUE(ctrl->enabled());
    // The cast spells out the pointer form, next to the bool form used just above.
    ActorUtils::SetHorse(actor, static_cast<GameObject*>(nullptr));  // the mount goes back, the rider gets off
    EXPECT_TRUE(InPool(horse));
    EXPECT_FALSE(ctrl->enabled());
}

TEST_F(ActorUtilsTest, DeathMotionsTweenTheActorAndClearingDuringTheDelayCancelsThem) {
    GameObject* actor = Build(R"({"name": "Mob"})");
    actor->AddComponent<orvel::NavMeshAgent>();
    // The motion takes 0.5 s after a delay of 1 s, but the agent is switched off at once, before
    // the delay has passed.
    ActorUtils::DeadDown(actor, {0, -2, 0}, 0.5f, 1);
    EXPECT_FALSE(actor->GetComponent<orvel::NavMeshAgent>()->enabled());
    // Half a second is still inside the delay. The 2 s after clearing run well past the planned
    // end at 1.5 s, so an actor still at the origin proves the cancel.
    Seconds(0.5);
    ActorUtils::ClearDeadAnim(actor);
    Seconds(2);
    ExpectNear(actor->transform().position(), Vector3(0));
    ActorUtils::DeadFly(actor, {4, 0, 0}, 0.5f);
    Seconds(1);
    ExpectNear(actor->transform().position(), Vector3(4, 0, 0));
    GameObject* noAgent = Build(R"({"name": "Statue"})");
    // An actor without a NavMeshAgent throws, while a null actor is ignored.
    EXPECT_THROW(ActorUtils::DeadFly(noAgent, {1, 0, 0}, 1), std::invalid_argument);
    ActorUtils::DeadFly(nullptr, {1, 0, 0}, 1);
}

// The container sits at the origin and the actor at x = 3, so an effect or tracer that took the
// container for its target would show in the checks.
TEST_F(ActorUtilsTest, AnActorUnderAContainerIsItsOwnRootEverywhere) {
    GameObject* world = Build(R"({"name": "Actors", "children": [{"name": "Hero", "position": [3, 0, 0]}]})");
    GameObject* actor = &world->transform().Find("Hero")->gameObject();
    // Only the actor has an agent. If the death motion looked on the container, it would throw as
    // it does for an object without one.
    actor->AddComponent<orvel::NavMeshAgent>();
    // Effects placed on the actor without a target follow the actor, not its container.
    for (int type : {2, 3}) {
        GameObject* fx = Pooled("fx" + std::to_string(type), actortest::EffectJson("Hit", 1));
        ActorUtils::PlayEffect(actor, fx, 1, type);
        EXPECT_EQ(fx->GetComponent<EffectCtrl>()->targetTr.Get(), actor) << type;
        ExpectNear(fx->transform().position(), Vector3(3, 0, 0));
    }
    GameObject* bolt = Pooled("bolts", actortest::EffectJson("Bolt", 1));
    ActorUtils::TraceTarget(bolt, actor, 1);
    EXPECT_EQ(bolt->GetComponent<TracerCtrl>()->target.Get(), actor);
    // The death motions find the agent on the actor itself.
    EXPECT_NO_THROW(ActorUtils::DeadFly(actor, {4, 0, 0}, 0.5f));
    EXPECT_FALSE(actor->GetComponent<orvel::NavMeshAgent>()->enabled());
}

// The given time is the flight time: over 10 units in 1 s, the bolt is near x = 5 after half a
// second. At 1.1 s it has arrived but is still out, and at 2.2 s the extra second has passed and
// it is back in the pool.
TEST_F(ActorUtilsTest, TracersFlyAboveTheTargetAndReturnASecondAfterArriving) {
    GameObject* target = Build(R"({"name": "Mob", "position": [10, 0, 0], "children": [{"name": "chest"}]})");
    GameObject* bolt = Pooled("bolts", actortest::EffectJson("Bolt", 1));
    bolt->transform().SetParent(nullptr, false);  // out of the pool's holder, at the origin
    ActorUtils::TraceTarget(bolt, &target->transform().Find("chest")->gameObject(), 1);
    EXPECT_EQ(bolt->GetComponent<TracerCtrl>()->target.Get(), &target->transform().Find("chest")->gameObject());
    Seconds(0.5);
    EXPECT_NEAR(bolt->transform().position().x, 5, 0.5);
    Seconds(0.6);
    EXPECT_FALSE(InPool(bolt));
    Seconds(1.1);
    EXPECT_TRUE(InPool(bolt));
    // The controller is switched off on return, so a copy taken again does not resume the old
    // flight.
    EXPECT_FALSE(bolt->GetComponent<TracerCtrl>()->enabled());
    // A target that vanishes sends the projectile home almost at once.
    GameObject* again = PoolManager::Get("bolts", true);
    again->transform().SetParent(nullptr);
    // With a flight time of 5 s the bolt would still be on its way at 0.2 s; only the loss of the
    // target can have sent it home by then.
    ActorUtils::TraceTarget(again, target, 5);
    orvel::Destroy(target);
    Seconds(0.2);
    EXPECT_TRUE(InPool(again));
}

TEST_F(ActorUtilsTest, SkeletonsAreSharedByBoneNameAndAnimatorParametersListedInOrder) {
    GameObject* body = Build(R"({"name": "Body", "children": [{"name": "hip"}, {"name": "head"}]})");
    GameObject* skel = Build(R"({"name": "Skel", "children": [{"name": "root", "children": [{"name": "head"}, {"name": "hip"}]}]})");
    auto* skin = body->AddComponent<orvel::SkinnedMeshRenderer>();
    // The body lists hip before head and the skeleton has them the other way round, so the checks
    // hold only if bones are matched by name and not by index. The null entry must stay in place
    // to keep the list's length and order.
    skin->bones = {&body->transform().Find("hip")->gameObject(), &body->transform().Find("head")->gameObject(), nullptr};
    ActorUtils::ShareSkeletonInstanceWith(skin, &skel->transform().Find("root")->gameObject());
    ASSERT_EQ(skin->bones.size(), 3u);
    EXPECT_EQ(skin->bones[0].Get(), &skel->transform().Find("root/hip")->gameObject());
    EXPECT_EQ(skin->bones[1].Get(), &skel->transform().Find("root/head")->gameObject());
    EXPECT_EQ(skin->bones[2].Get(), nullptr);

    std::string error;
    auto controller = orvel::AnimatorController::Parse(
        "c", R"({"parameters": [{"name": "run", "type": "bool"}, {"name": "speed"}, {"name": "hit", "type": "trigger"}]})", error);
    auto* anim = body->AddComponent<orvel::Animator>();
    anim->SetController(controller);
    // The order is that of the declaration, not the alphabet, which would put "hit" first. "speed"
    // is listed although it names no type.
    EXPECT_EQ(ActorUtils::getAnimatorParameters(anim), (std::vector<std::string>{"run", "speed", "hit"}));
    EXPECT_THROW(ActorUtils::getAnimatorParameters(nullptr), std::invalid_argument);
}

// Node "a" is inactive and "b" lies below it, so a walk that skipped inactive children would leave
// "b" on its old layer. A null actor is ignored.
TEST_F(ActorUtilsTest, SetLayerReachesInactiveDescendants) {
    GameObject* actor = Build(R"({"name": "Hero", "children": [{"name": "a", "active": false, "children": [{"name": "b"}]}]})");
    ActorUtils::SetLayer(actor, 9);
    EXPECT_EQ(actor->transform().Find("a/b")->gameObject().layer(), 9);
    ActorUtils::SetLayer(nullptr, 9);
}

}  // namespace
