/*
 * Checks the UI element tree and the stage around it: coordinate conversion, parent and child
 * bookkeeping, touch routing, timers and the bridges to game objects. Tests build small trees of
 * boxes or package components, hang them on the shared root, then send touches to the stage or
 * step the engine and compare logged events and counters. Root, Stage, Packages and Timers are
 * global state, and the new engine per test keeps one test's leftovers from the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "orvel/GameObject.h"
#include "ui/Button.h"
#include "ui/Graph.h"
#include "ui/ModelHost.h"
#include "ui/ScreenPanel.h"

using namespace ui;
using ui::test::UiTest;

namespace {

void ExpectNear(orvel::Vector2 a, orvel::Vector2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3) << "x";
    EXPECT_NEAR(a.y, b.y, 1e-3) << "y";
}

std::shared_ptr<Graph> Box(const char* name, float x, float y, float w, float h) {
    auto g = std::make_shared<Graph>();
    g->SetName(name);
    g->SetPosition(x, y);
    g->DrawRect(w, h, {1, 1, 1, 1});
    return g;
}

using StageTest = UiTest;

// The sizes are set in the constructor because the base SetUp reads them when it creates the
// engine; later would be too late.
class WideScreen : public UiTest {
protected:
    WideScreen() { screenWidth = 2340, screenHeight = 1080; }
};

// Width would allow 2340 / 1280 = 1.83, height 1080 / 720 = 1.5. The smaller factor wins so the
// whole design fits, which leaves the root wider than the design: 2340 / 1.5 = 1560.
TEST_F(WideScreen, ContentScaleFitsTheDesignIntoTheScreen) {
    auto& root = Root::Instance();
    EXPECT_FLOAT_EQ(root.contentScaleFactor(), 1.5f);  // min(2340/1280, 1080/720)
    EXPECT_EQ(root.size(), orvel::Vector2(1560, 720));
    ExpectNear(root.GlobalToLocal({2340, 1080}), {1560, 720});

    auto box = Box("box", 100, 50, 200, 100);
    root.AddChild(box);
    // Global positions are in pixels, root positions in design units: 100 * 1.5 = 150 and 50 * 1.5
    // = 75, while LocalToRoot below adds 100 + 10 and 50 + 10.
    ExpectNear(box->LocalToGlobal({0, 0}), {150, 75});
    ExpectNear(box->LocalToRoot({10, 10}), {110, 60});
    ExpectNear(box->RootToLocal({110, 60}), {10, 10});
    ExpectNear(root.ScreenToRoot({2340, 0}), {1560, 720});  // engine screen space: origin bottom-left
    ExpectNear(root.ScreenToRoot({0, 1080}), {0, 0});
}

TEST_F(StageTest, ChildrenBoundToTheParentSizeFollowIt) {
    AddBuiltins();
    auto panel = std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "ModelPanel2"));
    auto holder = panel->GetChild("holder");
    panel->SetSize(800, 500);
    EXPECT_EQ(holder->size(), orvel::Vector2(800, 500));
    EXPECT_EQ(holder->initWidth(), 600);
}

TEST_F(StageTest, CoordinatesFollowPivotScaleAndRotation) {
    auto& root = Root::Instance();
    auto parent = std::make_shared<Component>();
    parent->SetPosition(100, 100);
    parent->SetSize(200, 200);
    root.AddChild(parent);
    auto child = Box("child", 10, 20, 40, 20);
    parent->AddChild(child);

    ExpectNear(child->LocalToGlobal({0, 0}), {110, 120});
    // The pivot moves nothing while the box is unscaled and unrotated; it sets the point that
    // stays fixed, 10 + 40 / 2 and 20 + 20 / 2 in the parent.
    child->SetPivot(0.5f, 0.5f);
    child->SetScale(2, 2);  // grows around its centre (30, 30 in the parent)
    ExpectNear(child->LocalToGlobal({0, 0}), {100 + 30 - 40, 100 + 30 - 20});
    child->SetScale(1, 1);
    child->SetRotation(90);  // clockwise on screen: the top-left corner swings to the top-right
    // The corner's offset from the centre, (-20, -10), turns into (10, -20) with y pointing down,
    // which gives (140, 110).
    ExpectNear(child->LocalToGlobal({0, 0}), {100 + 30 + 10, 100 + 30 - 20});
    // The position stays (10, 20) but now names the pivot point, so local (20, 10), the middle of
    // the box, lands on (110, 120).
    child->SetPivot(0.5f, 0.5f, true);  // as anchor: the position is where the centre lies
    child->SetRotation(0);
    ExpectNear(child->LocalToGlobal({20, 10}), {110, 120});

    // A rotated child under an unevenly scaled parent is sheared, so the way back works only if
    // the full chain of transforms is inverted. Two of the points lie outside the box, as
    // conversion must not depend on its bounds.
    for (auto p : {orvel::Vector2(0, 0), orvel::Vector2(13, -7), orvel::Vector2(400, 3)}) {
        child->SetRotation(37);
        parent->SetScale(1.5f, 0.5f);
        ExpectNear(child->GlobalToLocal(child->LocalToGlobal(p)), p);
        ExpectNear(child->TransformPoint(p, parent.get()), parent->GlobalToLocal(child->LocalToGlobal(p)));
    }
}

TEST_F(StageTest, StageEventsReachEverElementOfAnAddedOrRemovedTree) {
    auto outer = std::make_shared<Component>();
    auto inner = std::make_shared<Component>();
    auto leaf = Box("leaf", 0, 0, 1, 1);
    inner->AddChild(leaf);
    outer->AddChild(inner);
    std::vector<std::string> log;
    for (auto* e : {static_cast<Element*>(outer.get()), static_cast<Element*>(inner.get()), static_cast<Element*>(leaf.get())}) {
        e->AddedToStage().Add([&log](EventContext&) { log.push_back("+"); });
        e->RemovedFromStage().Add([&log](EventContext&) { log.push_back("-"); });
    }
    EXPECT_FALSE(leaf->onStage());
    Root::Instance().AddChild(outer);
    EXPECT_TRUE(leaf->onStage());
    EXPECT_EQ(log.size(), 3u);
    // Removing inner raises the event on inner and leaf but not on outer: 3 + 2 = 5 entries, and
    // adding it back gives 7.
    inner->RemoveFromParent();
    EXPECT_FALSE(leaf->onStage());
    EXPECT_TRUE(outer->onStage());
    EXPECT_EQ(log.size(), 5u);
    outer->AddChild(inner);  // back on stage
    EXPECT_EQ(log.size(), 7u);
    outer->RemoveFromParent();  // before `log` goes
}

TEST_F(StageTest, TreeOperationsRefuseCyclesAndMoveBetweenParents) {
    auto a = std::make_shared<Component>(), b = std::make_shared<Component>();
    a->SetName("a");
    b->SetName("b");
    a->AddChild(b);
    // The refused call must leave the tree as it was and log an error; with a cycle, a walk up the
    // parents would never end.
    b->AddChild(a);  // would make a cycle
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_FALSE(errors.Lines().empty());
    auto c = std::make_shared<Component>();
    // b still belongs to a here, so adding it to c must also take it out of a's child list.
    c->AddChild(b);
    EXPECT_EQ(b->parent(), c.get());
    EXPECT_EQ(a->numChildren(), 0u);
    auto x = Box("x", 0, 0, 1, 1), y = Box("y", 0, 0, 1, 1);
    // Inserting at 0 and 1 pushes b back, giving x, y, b. Index 5 below is past the end and is
    // clamped to the last place, giving y, b, x.
    c->AddChildAt(x, 0);
    c->AddChildAt(y, 1);
    EXPECT_EQ(c->GetChildIndex(x.get()), 0);
    EXPECT_EQ(c->GetChild("y"), y);
    c->SetChildIndex(x.get(), 5);
    EXPECT_EQ(c->GetChildAt(2), x);
    c->RemoveChildren(true);
    EXPECT_TRUE(x->isDisposed());
    EXPECT_EQ(c->numChildren(), 0u);
}

// An element keeps a touch that began on it until that touch ends, wherever the finger goes, while
// the Stage events report touches by id, even one that hit nothing.
TEST_F(StageTest, TouchesGoToTheElementUnderThemAndStageWideById) {
    auto& root = Root::Instance();
    auto pad = Box("pad", 100, 100, 200, 200);
    auto cover = Box("cover", 100, 100, 50, 50);
    root.AddChild(pad);
    root.AddChild(cover);
    cover->SetTouchable(false);  // lets touches through to the pad

    std::vector<std::string> padLog, stageLog;
    pad->TouchBegan().Add([&](EventContext& e) { padLog.push_back("begin" + std::to_string(e.touch.touchId)); });
    pad->TouchMoved().Add([&](EventContext& e) { padLog.push_back("move" + std::to_string(e.touch.touchId)); });
    pad->TouchEnded().Add([&](EventContext& e) { padLog.push_back("end" + std::to_string(e.touch.touchId)); });
    pad->Clicked().Add([&](EventContext& e) { padLog.push_back("click" + std::to_string(e.touch.touchId)); });
    Stage::TouchMoved().Add([&](EventContext& e) {
        stageLog.push_back("move" + std::to_string(e.touch.touchId) + "@" + std::to_string(int(e.touch.x)));
    });
    Stage::TouchEnded().Add([&](EventContext& e) { stageLog.push_back("end" + std::to_string(e.touch.touchId)); });

    Stage::TouchBegin(3, 110, 110);  // through the cover
    Stage::TouchBegin(7, 900, 600);  // on nothing
    EXPECT_EQ(Stage::touchCount(), 2);
    Stage::TouchMove(7, 910, 600);
    Stage::TouchMove(3, 1000, 110);  // far outside the pad: still the pad's touch
    orvel::Vector2 at;
    EXPECT_TRUE(Stage::GetTouchPosition(3, at));
    EXPECT_EQ(at, orvel::Vector2(1000, 110));
    Stage::TouchEnd(7, 910, 600);
    Stage::TouchEnd(3, 1000, 110);
    EXPECT_FALSE(Stage::GetTouchPosition(3, at));
    EXPECT_EQ(padLog, (std::vector<std::string>{"begin3", "move3", "end3"}));  // strayed: no click
    EXPECT_EQ(stageLog, (std::vector<std::string>{"move7@910", "move3@1000", "end7", "end3"}));

    padLog.clear();
    // A move of 10 that stays on the pad still ends in a click, which comes after the end event.
    Stage::TouchBegin(1, 150, 150);
    Stage::TouchMove(1, 160, 150);
    Stage::TouchEnd(1, 160, 150);
    EXPECT_EQ(padLog, (std::vector<std::string>{"begin1", "move1", "end1", "click1"}));

    padLog.clear();
    pad->SetVisible(false);
    Stage::TouchBegin(2, 150, 150);
    Stage::TouchEnd(2, 150, 150);
    EXPECT_TRUE(padLog.empty());
}

TEST_F(StageTest, TouchesBubbleUpUntilStopped) {
    AddBuiltins();
    auto dialog = std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "DialogWin"));
    Root::Instance().AddChild(dialog);
    auto close = dialog->GetChildByPath("dialogBg.closeBtn");
    int closeClicks = 0, dialogClicks = 0;
    close->Clicked().Add([&](EventContext& e) {
        ++closeClicks;
        EXPECT_EQ(e.sender, close.get());
    });
    dialog->Clicked().Add([&](EventContext&) { ++dialogClicks; });
    auto p = close->LocalToGlobal({10, 10});
    Stage::TouchBegin(0, p.x, p.y);
    Stage::TouchEnd(0, p.x, p.y);
    EXPECT_EQ(closeClicks, 1);
    EXPECT_EQ(dialogClicks, 1);

    // Added after the counting handler, which still runs and brings closeClicks to 2, while the
    // dialog above is no longer reached.
    close->Clicked().Add([](EventContext& e) { e.StopPropagation(); });
    Stage::TouchBegin(0, p.x, p.y);
    Stage::TouchEnd(0, p.x, p.y);
    EXPECT_EQ(closeClicks, 2);
    EXPECT_EQ(dialogClicks, 1);
}

TEST_F(StageTest, HandlersMayUnsubscribeAndOwnedHandlersDieWithTheirOwner) {
    int calls = 0;
    // Declared before Add and captured by reference, because the handler needs the id that Add
    // returns only after taking the handler.
    uint64_t id = 0;
    id = Stage::TouchBegan().Add([&](EventContext&) {
        ++calls;
        Stage::TouchBegan().Remove(id);
    });
    auto owner = std::make_shared<int>(0);
    Stage::TouchBegan().Add([&calls](EventContext&) { calls += 10; }, owner);
    Stage::TouchBegin(0, 1, 1);
    Stage::TouchEnd(0, 1, 1);
    // 1 + 10: a handler that removes itself during dispatch must not cause the other one to be
    // skipped.
    EXPECT_EQ(calls, 11);
    owner.reset();
    Stage::TouchBegin(0, 1, 1);
    Stage::TouchEnd(0, 1, 1);
    EXPECT_EQ(calls, 11);
    EXPECT_TRUE(Stage::TouchBegan().empty());
}

TEST_F(StageTest, DisposedElementsGetNoMoreTouches) {
    auto box = Box("box", 0, 0, 100, 100);
    Root::Instance().AddChild(box);
    int ends = 0;
    box->TouchEnded().Add([&](EventContext&) { ++ends; });
    // Captured by reference, since a copied pointer would let the box keep itself alive through
    // its own handler.
    box->TouchBegan().Add([&](EventContext&) { box->Dispose(); });
    Stage::TouchBegin(0, 10, 10);
    Stage::TouchEnd(0, 10, 10);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(box->isDisposed());
    EXPECT_EQ(box->parent(), nullptr);
}

TEST_F(StageTest, TimersAdvanceWithTheEngineClock) {
    int ticks = 0, once = 0;
    double seen = 0;
    // Interval, repeat count, callback: 0 repeats without end, 1 fires once. Over 1 second the
    // first ticks at 0.3, 0.6 and 0.9; the second comes due at 0.25 and fires in the frame that
    // reaches 0.3.
    uint64_t every = Timers::Add(0.3, 0, [&] { ++ticks; });
    Timers::Add(0.25, 1, [&] { ++once; });
    uint64_t update = Timers::AddUpdate([&](double dt) { seen += dt; });
    engine->RunFrames(10);  // 1 second of 0.1 s frames
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(once, 1);
    EXPECT_NEAR(seen, 1.0, 1e-9);
    Timers::Remove(every);
    Timers::Remove(update);
    EXPECT_FALSE(Timers::Exists(every));
    engine->RunFrames(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(Timers::count(), 0u);

    auto owner = std::make_shared<int>(0);
    int owned = 0;
    Timers::AddUpdate([&](double) { ++owned; }, owner);
    engine->Step();
    // The owner is held weakly, so the next step skips the callback and drops the timer without a
    // Remove call.
    owner.reset();
    engine->Step();
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(Timers::count(), 0u);
}

TEST_F(StageTest, EveryEngineStartsWithAFreshToolkit) {
    AddBuiltins();
    Root::Instance().AddChild(Box("left over", 0, 0, 1, 1));
    Timers::Add(1, 0, [] {});
    // Destroyed before the new engine is built; a plain assignment would create the second while
    // the first still existed. The new one gets no Install call, hence the last check.
    engine.reset();
    orvel::EngineOptions options;
    options.fixedDelta = 0.1;
    engine = std::make_unique<orvel::Engine>(options);
    EXPECT_FALSE(Packages::Get("buildin"));
    EXPECT_EQ(Root::Instance().numChildren(), 0u);
    EXPECT_EQ(Timers::count(), 0u);
    EXPECT_FALSE(Stage::isInstalled());
}

TEST_F(StageTest, ScreenPanelShowsItsComponentWhileEnabled) {
    AddBuiltins();
    auto* go = orvel::GameObject::Create("GlobalGenerator");
    // Inactive while the names are filled in, so that the panel is first enabled with both of them
    // set.
    go->SetActive(false);
    auto* panel = go->AddComponent<ScreenPanel>();
    panel->packageName = "Loading";
    panel->componentName = "LoadingView";
    go->SetActive(true);
    ASSERT_TRUE(panel->ui());
    EXPECT_EQ(panel->ui()->parent(), &Root::Instance());
    EXPECT_TRUE(panel->ui()->visible());
    panel->SetEnabled(false);
    EXPECT_FALSE(panel->ui()->visible());
    auto view = panel->ui();
    orvel::DestroyImmediate(go);
    EXPECT_TRUE(view->isDisposed());
    EXPECT_EQ(Root::Instance().numChildren(), 0u);
}

TEST_F(StageTest, ModelHostReferencesItsObjectWeaklyAndDestroysItOnDispose) {
    auto* model = orvel::GameObject::Create("Root");
    auto* part = orvel::GameObject::Create("Body", &model->transform());

    auto graph = Box("holder", 0, 0, 100, 100);
    auto host = std::make_shared<ModelHost>(model, true);
    graph->SetContent(host);
    EXPECT_EQ(host->owner(), graph.get());
    EXPECT_EQ(host->renderers().size(), 2u);
    EXPECT_EQ(part->layer(), host->layer());
    EXPECT_TRUE(host->cloneMaterial());

    // The raw pointer must not be used once the object is destroyed, so the id is kept for the
    // lookup. wrapTarget is null right after Dispose, before the object itself goes.
    auto id = model->id();
    graph->Dispose();
    EXPECT_TRUE(host->isDisposed());
    EXPECT_EQ(host->wrapTarget(), nullptr);
    engine->Step();  // destruction completes at the end of the frame
    EXPECT_EQ(orvel::Object::Find(id), nullptr);

    auto* other = orvel::GameObject::Create("Other");
    auto host2 = std::make_shared<ModelHost>(other, false);
    // Destroyed from outside: the host must see null instead of a dangling pointer, and
    // CacheRenderers and Dispose must cope with that.
    orvel::DestroyImmediate(other);
    EXPECT_EQ(host2->wrapTarget(), nullptr);
    host2->CacheRenderers();
    host2->Dispose();  // nothing left to touch
    EXPECT_TRUE(host2->renderers().empty());
}

}  // namespace

namespace {

// What the shell's stick does with the toolkit: a custom type that follows one finger stage-wide
// from a touch on one of its children.
struct FollowStick : Component {
    // Id of the finger being followed, or -1 for none.
    int touchId = -1;
    std::vector<orvel::Vector2> moves;
    int ends = 0;
    uint64_t moveId = 0, endId = 0;
    void ConstructFromXML(const XmlNode& xml) override {
        // The base call comes first, as it builds the children that the handlers look up by name.
        Component::ConstructFromXML(xml);
        AddedToStage().Add([this](EventContext&) {  // every time: subscribed once all the same
            GetChild("joystick_touch")->TouchBegan().Subscribe(this, [this](EventContext& e) { Begin(e); });
        });
        RemovedFromStage().Add([this](EventContext&) { Unfollow(); });
    }
    void Begin(EventContext& e) {
        // A second start would overwrite moveId and endId, and the first pair of handlers could no
        // longer be removed by id.
        if (touchId != -1) return;
        touchId = e.touch.touchId;
        moveId = Stage::TouchMoved().Add(
            [this](EventContext& m) {
                if (m.touch.touchId == touchId) moves.push_back(GlobalToLocal({m.touch.x, m.touch.y}));
            },
            weak_from_this());
        endId = Stage::TouchEnded().Add(
            [this](EventContext& m) {
                if (m.touch.touchId != touchId) return;
                ++ends;
                Unfollow();
            },
            weak_from_this());
    }
    // Runs at the end of a touch, from inside the very handler it removes, and on leaving the
    // stage. There it may be called with no finger followed, when the ids are 0 or already
    // removed.
    void Unfollow() {
        touchId = -1;
        Stage::TouchMoved().Remove(moveId);
        Stage::TouchEnded().Remove(endId);
    }
};

TEST_F(StageTest, ACustomStickFollowsOneFingerStageWide) {
    AddBuiltins();
    // Must come before CreateObject, or the object would not be a FollowStick and the cast would
    // give null.
    Packages::SetPackageItemExtension("ui://buildin/Joystick", [] { return std::make_shared<FollowStick>(); });
    auto stick = std::dynamic_pointer_cast<FollowStick>(Packages::CreateObject("buildin", "Joystick"));
    ASSERT_TRUE(stick);
    EXPECT_FLOAT_EQ(stick->GetChild("joystick_bgA")->alpha(), 0.65f);
    auto thumb = stick->GetChildByPath("joystick.thumb");
    EXPECT_FALSE(thumb->visible());
    EXPECT_EQ(thumb->pivot(), orvel::Vector2(0.5f, 0.5f));
    stick->SetPosition(100, 300);
    Root::Instance().AddChild(stick);

    Stage::TouchBegin(1, 110, 310);  // on the touch area (the knob is in the middle)
    Stage::TouchBegin(2, 120, 320);  // a second finger on the stick: ignored
    Stage::TouchMove(2, 900, 100);
    Stage::TouchMove(1, 700, 310);   // far outside the stick: still followed
    Stage::TouchEnd(2, 900, 100);
    EXPECT_EQ(stick->ends, 0);
    // Only finger 1's move is recorded, in the stick's own space: 700 - 100 = 600 and 310 - 300 =
    // 10.
    ASSERT_EQ(stick->moves.size(), 1u);
    EXPECT_EQ(stick->moves[0], orvel::Vector2(600, 10));
    Stage::TouchEnd(1, 700, 310);
    EXPECT_EQ(stick->ends, 1);
    EXPECT_EQ(stick->touchId, -1);

    // removed from the stage while following: the stage handlers go with it
    Stage::TouchBegin(5, 110, 310);
    stick->RemoveFromParent();
    Stage::TouchMove(5, 200, 200);
    EXPECT_EQ(stick->moves.size(), 1u);
    EXPECT_TRUE(Stage::TouchMoved().empty());
    Stage::TouchEnd(5, 200, 200);

    Root::Instance().AddChild(stick);  // shown again: one touch handler, not two
    EXPECT_EQ(stick->GetChild("joystick_touch")->TouchBegan().size(), 1u);
}

}  // namespace
