// Floating numbers (texts, orbits, mirroring, the 21st emit, hitches, no camera) and head bars
// (the shared layer, visibility per layer, anchoring, enabling).
#include <cmath>

#include "orvel/Time.h"
#include "shell/actors/EmitManager.h"
#include "shell/actors/HeadBarCtrl.h"
#include "tests/shell/actors/ActorTestSupport.h"
#include "ui/TextField.h"

using orvel::GameObject;

namespace {

// Fixture whose helpers place an owner in the world and predict where its number belongs. The
// tests compare the widgets' own x and y with Projected(), so both have to be in the coordinates
// of the manager's view.
class EmitTest : public actortest::ActorTest {
protected:
    GameObject* Owner(orvel::Vector3 at) {
        auto* go = GameObject::Create("Mob");
        go->transform().SetPosition(at);
        return go;
    }
    // Where orbit offsets are measured from: the owner projected `lift` units higher.
    orvel::Vector2 Projected(GameObject* owner, float lift) {
        // The lift is added in world units before projecting, so its size on screen depends on the
        // camera. The two later conversions go from screen to UI root and from root to view.
        orvel::Vector3 s = camera->WorldToScreenPoint(owner->transform().position() + orvel::Vector3(0, lift, 0));
        return EmitManager::inst().view->RootToLocal(ui::Root::Instance().ScreenToRoot({s.x, s.y}));
    }
    EmitManager& M() { return EmitManager::inst(); }
};

TEST_F(EmitTest, OrbitTablesHaveTheirKeyframesAndOffsets) {
    struct Row {
        int orbit;
        size_t frames;
        // Offsets are the lift in world units above the owner. Ids 8 and 9 are not checked here.
        float offset;
    } rows[] = {{1, 29, 2}, {2, 25, 2}, {3, 24, 2}, {4, 34, 1}, {5, 24, 1}, {6, 30, 0}, {7, 24, 2}, {10, 24, 2}};
    for (auto& r : rows) {
        // ASSERT rather than EXPECT, because the next line dereferences the result.
        ASSERT_TRUE(emit::Orbit(r.orbit)) << r.orbit;
        EXPECT_EQ(emit::Orbit(r.orbit)->size(), r.frames) << r.orbit;
        EXPECT_EQ(emit::OrbitOffset(r.orbit), r.offset) << r.orbit;
    }
    // Ids with no table give null, which is also how Emit(…, 11, …) further down ends up showing
    // nothing.
    EXPECT_FALSE(emit::Orbit(0));
    EXPECT_FALSE(emit::Orbit(11));
    auto& o1 = *emit::Orbit(1);
    EXPECT_FLOAT_EQ(o1[0].scaleX, 2.007f);
    EXPECT_FLOAT_EQ(o1[1].scaleY, 0.8879f);
    EXPECT_EQ(o1[28].xy, orvel::Vector2(144, 11));
    EXPECT_EQ(o1[19].xy, orvel::Vector2(141.55f, 2.2f));
    EXPECT_FLOAT_EQ(o1[21].alpha, 0.88f);
    auto& o2 = *emit::Orbit(2);
    // Index 24 is the last of orbit 2's 25 keyframes. Several of these checks read the end of a
    // table, where a shifted or dropped keyframe shows up first.
    EXPECT_EQ(o2[24].xy, orvel::Vector2(0, -70));
    EXPECT_NEAR(o2[23].alpha, 0.15f, 1e-5);
    auto& o3 = *emit::Orbit(3);
    EXPECT_EQ(o3[0].xy, orvel::Vector2(0.85f, -26.95f));
    EXPECT_EQ(o3[23].xy, orvel::Vector2(88, -104));
    EXPECT_NEAR((*emit::Orbit(4))[33].alpha, 0.4f, 1e-5);
    EXPECT_NEAR((*emit::Orbit(5))[23].alpha, 0.1f, 1e-5);
    EXPECT_EQ((*emit::Orbit(5))[23].xy, orvel::Vector2(0, 69));
    EXPECT_EQ((*emit::Orbit(6))[29].xy, orvel::Vector2(0, -58));
}

TEST_F(EmitTest, TextsCarryTheirSignAndMissingArgumentsShowNothing) {
    GameObject* owner = Owner({0, 0, 0});
    struct Case {
        int64_t hurt;
        // Zero gives an empty text rather than "0", and positive values get an explicit plus. The
        // last value lies below the 32-bit minimum of -2147483648, so it would come out wrong if
        // the amount were narrowed on the way.
        const char* text;
    } cases[] = {{0, ""}, {-120, "-120"}, {45, "+45"}, {-9000000000LL, "-9000000000"}};
    for (auto& c : cases) {
        M().Emit(&owner->transform(), c.hurt, 2, std::string("ui://Fight/font"), std::string("ui://Fight/crit"));
        // The widget just used sits at the back of the pool, so back() is read straight after each
        // Emit.
        auto& widget = *M()._componentPool.back();
        EXPECT_EQ(widget._numberText->text(), c.text);
        EXPECT_EQ(widget._numberText->font(), "ui://Fight/font");
        EXPECT_EQ(widget.parent(), M().view.get());
    }
    // The numbers from the loop are still showing, as no frame has run, so the refused calls are
    // compared with this count and not with zero.
    size_t shown = M().view->numChildren();
    M().Emit(nullptr, 5, 2, std::string("f"), std::string("s"));
    M().Emit(&owner->transform(), 5, 2, std::nullopt, std::string("s"));
    M().Emit(&owner->transform(), 5, 2, std::string("f"), std::nullopt);
    EXPECT_EQ(M().view->numChildren(), shown);
    M().Emit(&owner->transform(), 5, 11, std::string("f"), std::string("s"));  // no such orbit: hidden
    EXPECT_EQ(M().view->numChildren(), shown);
    EXPECT_EQ(ui::Root::Instance().GetChildIndex(M().view.get()), 0);
}

TEST_F(EmitTest, NegativeOrbitsMirrorOnTheLeftHalfOnlyAndOrbitSixStartsAtTheOwner) {
    GameObject* left = Owner({-3, 0, 0});
    GameObject* right = Owner({3, 0, 0});
    // A negative id uses the table of its absolute value and lets the number mirror. The same -3
    // is given to both owners, so only their side of the screen can make the difference.
    M().Emit(&left->transform(), 1, -3, std::string("f"), std::string("s"));
    auto& l = *M()._componentPool.back();
    M().Emit(&right->transform(), 1, -3, std::string("f"), std::string("s"));
    auto& r = *M()._componentPool.back();
    Seconds(0.5);
    // Whole keyframes elapsed. Both numbers were emitted in the same frame, so one index serves
    // both, and half a second has to stay inside orbit 3's 24 keyframes for it to be valid.
    auto k = size_t((orvel::Time::time() - l.startTime) / emit::kFrameTime);
    float dx = (*emit::Orbit(3))[k].xy.x;
    // The left number subtracts the table's x and the right one adds it. Lift 2 is orbit 3's
    // offset, and the tolerance of just over 1 allows for rounding to whole units.
    EXPECT_NEAR(l.x(), std::round(Projected(left, 2).x - dx), 1.01);
    EXPECT_NEAR(r.x(), std::round(Projected(right, 2).x + dx), 1.01);
    GameObject* six = Owner({1, 1, 0});
    M().Emit(&six->transform(), 1, 6, std::string("f"), std::string("s"));
    auto& w = *M()._componentPool.back();
    // No frame runs after Emit, so Emit itself has to place the widget. Orbit 6 has offset 0,
    // hence the lift of 0.
    EXPECT_EQ(w.position(), orvel::Vector2(std::round(Projected(six, 0).x), std::round(Projected(six, 0).y)));
}

TEST_F(EmitTest, TheTwentyFirstNumberRestartsTheOldestAndAHitchFinishesAtOnce) {
    GameObject* owner = Owner({0, 0, 0});
    // Held in its own variable because the pool's order changes with every emit. This front widget
    // takes the first number, "+1".
    auto oldest = M()._componentPool.front();
    // Twenty numbers use up the whole pool, so the next one has to take over a widget that is
    // still running.
    for (int i = 0; i < 20; ++i) M().Emit(&owner->transform(), i + 1, 2, std::string("f"), std::string("s"));
    EXPECT_EQ(M().view->numChildren(), 20u);
    engine->RunFrames(3);
    M().Emit(&owner->transform(), 99, 4, std::string("f"), std::string("s"));
    // Still 20: the running widget was reused and no extra one was added.
    EXPECT_EQ(M().view->numChildren(), 20u);
    EXPECT_EQ(oldest->_numberText->text(), "+99");
    EXPECT_EQ(M().view->GetChildAt(19).get(), oldest.get());  // on top of the others
    EXPECT_EQ(oldest->currPath, emit::Orbit(4));
    // One frame longer than every path: the next update finishes them without a keyframe.
    float alpha = oldest->alpha();
    // One step now covers sixty times its usual time. The scale goes back to 1 right after it, so
    // that later steps run at normal speed.
    orvel::Time::SetTimeScale(60);
    engine->Step();
    orvel::Time::SetTimeScale(1);
    EXPECT_EQ(M().view->numChildren(), 0u);
    EXPECT_EQ(oldest->currPath, nullptr);
    // An unchanged alpha shows that no last keyframe was applied on the way out.
    EXPECT_EQ(oldest->alpha(), alpha);
}

TEST_F(EmitTest, WithoutAMainCameraARunningNumberIsCancelled) {
    GameObject* owner = Owner({0, 0, 0});
    M().Emit(&owner->transform(), 7, 2, std::string("f"), std::string("s"));
    EXPECT_EQ(M().view->numChildren(), 1u);
    orvel::Destroy(&camera->gameObject());
    engine->RunFrames(2);
    EXPECT_EQ(M().view->numChildren(), 0u);
    // Not only running numbers are dropped: a new one is refused too while there is no camera.
    M().Emit(&owner->transform(), 7, 2, std::string("f"), std::string("s"));
    EXPECT_EQ(M().view->numChildren(), 0u);
}

class HeadBarTest : public actortest::ActorTest {};

TEST_F(HeadBarTest, TheSharedLayerIsMadeOnceAndOutlivesItsBars) {
    // The layer does not exist until the first bar is added, so this must come before any
    // AddComponent.
    EXPECT_FALSE(HeadBarCtrl::viewLayer());
    auto* a = GameObject::Create("A")->AddComponent<HeadBarCtrl>();
    auto layer = HeadBarCtrl::viewLayer();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->batching());
    // The order of -1 and child index 0 both place the bars beneath the rest of the UI.
    EXPECT_EQ(layer->sortingOrder(), -1);
    EXPECT_EQ(ui::Root::Instance().GetChildIndex(layer.get()), 0);
    auto* b = GameObject::Create("B")->AddComponent<HeadBarCtrl>();
    EXPECT_EQ(HeadBarCtrl::viewLayer(), layer);
    EXPECT_EQ(layer->numChildren(), 2u);
    // Keeps the bar's UI reachable after its component is gone, so that its disposal can be
    // checked.
    auto uiA = a->ui;
    orvel::DestroyImmediate(&a->gameObject());
    orvel::DestroyImmediate(&b->gameObject());
    EXPECT_EQ(layer->numChildren(), 0u);
    EXPECT_TRUE(uiA->isDisposed());
    // The empty layer stays attached to the root, ready for the next bar.
    EXPECT_EQ(HeadBarCtrl::viewLayer(), layer);
    EXPECT_EQ(layer->parent(), &ui::Root::Instance());
}

TEST_F(HeadBarTest, BarsFollowTheCullingMaskForEveryLayer) {
    auto* bar = GameObject::Create("Hero")->AddComponent<HeadBarCtrl>();
    for (int layer = 0; layer < 32; ++layer) {
        bar->SetLayer(layer);
        // Every layer except the bar's own, for example ~0x20 for layer 5. The shift is unsigned
        // because layer 31 would overflow a signed int.
        camera->cullingMask = ~int(1u << uint32_t(layer));
        engine->Step();
        EXPECT_FALSE(bar->ui->visible()) << layer;
        camera->cullingMask = int(1u << uint32_t(layer));
        engine->Step();
        EXPECT_TRUE(bar->ui->visible()) << layer;
    }
}

TEST_F(HeadBarTest, TheAnchorScalesWithTheActorAndDisablingHidesTheBar) {
    auto* actor = GameObject::Create("Hero");
    actor->transform().SetLocalScale({2, 2, 2});
    auto* bar = actor->AddComponent<HeadBarCtrl>();
    bar->SetNameHeight(2.5f);
    engine->Step();
    // The name height of 2.5 is scaled by the actor's 2, giving a world height of 5 above the
    // origin.
    orvel::Vector3 s = camera->WorldToScreenPoint({0, 5, 0});
    auto want = HeadBarCtrl::viewLayer()->RootToLocal(ui::Root::Instance().ScreenToRoot({s.x, s.y}));
    EXPECT_NEAR(bar->ui->x(), want.x, 1e-3);
    EXPECT_NEAR(bar->ui->y(), want.y, 1e-3);
    EXPECT_LT(bar->ui->y(), 200);  // above the middle of the screen
    bar->SetEnabled(false);
    // No frame runs between the call and the check, so SetEnabled has to change the visibility
    // itself.
    EXPECT_FALSE(bar->ui->visible());
    bar->SetEnabled(true);
    EXPECT_TRUE(bar->ui->visible());
}

}  // namespace
