/*
 * Drives object pools through PoolManager's static calls and checks filling, lending, returning,
 * limiting and clearing, plus the behaviour after the application quits. The fixture gives each
 * test its own engine and a template object that carries a message probe on itself and on its
 * child. Tests make a pool from that template or from their own object, take copies with Get, hand
 * them back with Put, and then read the counters of the pool and the probes. Preloading and
 * destruction show up once the engine has stepped, so those checks follow a Step or RunFrames
 * call.
 */
#include "shell/resources/PoolManager.h"

#include <gtest/gtest.h>

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/render/TrailRenderer.h"
#include "shell/resources/ObjectPool.h"
#include "shell/resources/PoolItem.h"
#include "shell/resources/ResetTrailRenderer.h"

using orvel::GameObject;

namespace {

// Counts the "DeSpwan" messages its object receives.
struct DespawnProbe : orvel::Component {
    int despawns = 0;
    bool ReceiveMessage(std::string_view message, const std::any&) override {
        // The pool sends exactly this spelling; with a corrected one here the count would stay at
        // 0.
        if (message != "DeSpwan") return false;
        ++despawns;
        return true;
    }
};

class PoolManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::ComponentTypes::Register<DespawnProbe>("DespawnProbe");
        PoolManager::RegisterTypes();
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        engine = std::make_unique<orvel::Engine>(options);
        templ = GameObject::Create("Fx");
        // A scale other than 1 makes it visible that a copy takes over the template's scale.
        templ->transform().SetLocalScale({2, 2, 2});
        templ->AddComponent<DespawnProbe>();
        GameObject::Create("Spark", &templ->transform())->AddComponent<DespawnProbe>();
    }
    void TearDown() override { engine.reset(); }

    // A pool with `idle` copies already returned to it.
    ObjectPool* PoolWithIdle(const std::string& name, int idle, int limit) {
        // No initial copies are requested, so the Gets below create them. All copies are taken
        // before the first one goes back: a Get right after a Put would hand out the same copy
        // again. With `idle` 2, two Gets make two copies and two Puts leave Count at 2. `limit`
        // must not be below `idle`, or the surplus is destroyed on return.
        ObjectPool* pool = PoolManager::AddPool(name, templ, 0, limit);
        std::vector<GameObject*> copies;
        for (int i = 0; i < idle; ++i) copies.push_back(PoolManager::Get(name, true));
        for (auto* c : copies) PoolManager::Put(c);
        return pool;
    }

    std::unique_ptr<orvel::Engine> engine;
    // Not owned by the fixture: TearDown resets the engine and deletes nothing else.
    GameObject* templ = nullptr;
};

// Refused are more initial copies than the limit (3 against 2), a limit of 0 or less, an empty
// name and a missing template.
TEST_F(PoolManagerTest, AddPoolRefusesBadArguments) {
    struct Case {
        const char* name;
        bool withTemplate;
        int init, max;
    } cases[] = {{"a", true, 3, 2}, {"a", true, 0, 0}, {"a", true, 0, -1}, {"", true, 1, 2}, {"a", false, 1, 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.init) + "/" + std::to_string(c.max));
        EXPECT_EQ(PoolManager::AddPool(c.name, c.withTemplate ? templ : nullptr, c.init, c.max), nullptr);
    }
    // A refused call must leave nothing registered under its name, otherwise a later valid AddPool
    // would run into the leftover.
    EXPECT_FALSE(PoolManager::GetPool("a"));
    EXPECT_FALSE(PoolManager::Get("a", true));
}

TEST_F(PoolManagerTest, PreloadMakesOneCopyPerFrameThenHoldsThemIdle) {
    ObjectPool* pool = PoolManager::AddPool("fx", templ, 3, 5);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->gameObject().transform().parent(), &PoolManager::inst()->transform());
    // Idle copies hang under the pool object and that one under the manager, so this far-off
    // position carries over to them.
    EXPECT_EQ(PoolManager::inst()->transform().position(), orvel::Vector3(-9999, -9999, -9999));
    std::vector<int> made;
    for (int frame = 0; frame < 4; ++frame) {
        engine->Step();
        made.push_back(pool->objectCount);
    }
    // With 3 copies requested, steps one to three add one each and the fourth adds none.
    EXPECT_EQ(made, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(pool->Count(), 3);
    // Ends at 0 although 3 were requested, so it tells how many copies are still to be made.
    EXPECT_EQ(pool->preloadCount, 0);
    for (auto& ref : pool->items) {
        ASSERT_TRUE(ref);
        EXPECT_TRUE(ref->inPool);
        EXPECT_FALSE(ref->gameObject().activeSelf());
        EXPECT_EQ(ref->transform().parent(), &pool->transform());
    }
    // A second AddPool of the name keeps the first pool and its settings.
    EXPECT_EQ(PoolManager::AddPool("fx", templ, 0, 1), pool);
    EXPECT_EQ(pool->limitSize, 5);
}

TEST_F(PoolManagerTest, GetReusesIdleCopiesResetToTheTemplate) {
    ObjectPool* pool = PoolWithIdle("fx", 1, 4);
    ASSERT_EQ(pool->Count(), 1);
    GameObject* copy = PoolManager::Get("fx", true);
    ASSERT_TRUE(copy);
    // Count covers the idle copies, objectCount also those lent out: after this Get they read 0
    // and 1.
    EXPECT_EQ(pool->Count(), 0);
    EXPECT_EQ(pool->objectCount, 1);  // reused, not cloned
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(copy->transform().localScale(), orvel::Vector3(2, 2, 2));
    EXPECT_FALSE(copy->GetComponent<PoolItem>()->inPool);
    // No idle copy is left, so this Get has to clone, which raises objectCount to 2. The second
    // argument sets the active state of the copy.
    GameObject* hidden = PoolManager::Get("fx", false);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_EQ(pool->objectCount, 2);
}

TEST_F(PoolManagerTest, PutSendsDeSpwanAndHonoursTheLimit) {
    ObjectPool* pool = PoolManager::AddPool("fx", templ, 0, 2);
    GameObject* a = PoolManager::Get("fx", true);
    GameObject* b = PoolManager::Get("fx", true);
    // A limit of 2 does not prevent a third copy, because it bounds the idle ones and takes effect
    // in Put.
    GameObject* c = PoolManager::Get("fx", true);
    // Detached and moved away first, so the checks after Put prove that both the parent and the
    // local position are restored.
    a->transform().SetParent(nullptr, true);
    a->transform().SetPosition({5, 5, 5});
    PoolManager::Put(a);
    EXPECT_EQ(a->GetComponent<DespawnProbe>()->despawns, 1);
    // The message reaches children as well, not just the root of the copy.
    EXPECT_EQ(a->transform().Find("Spark")->gameObject().GetComponent<DespawnProbe>()->despawns, 1);
    EXPECT_EQ(a->transform().parent(), &pool->transform());
    EXPECT_EQ(a->transform().localPosition(), orvel::Vector3(0, 0, 0));

    PoolManager::Put(a);  // twice: still one idle entry
    // If the copy were listed twice, two later Gets could hand the same object to two users.
    EXPECT_EQ(pool->Count(), 1);
    PoolManager::Put(&b->transform());
    EXPECT_EQ(pool->Count(), 2);

    // The Ref turns false when the object is gone, whereas the raw pointer could not be tested any
    // more. objectCount falls from 3 to 2 with the destroyed copy.
    orvel::Ref<GameObject> third(c);
    PoolManager::Put(c);  // the limit is reached: destroyed
    EXPECT_EQ(pool->Count(), 2);
    engine->Step();
    EXPECT_FALSE(third);
    EXPECT_EQ(pool->objectCount, 2);
}

TEST_F(PoolManagerTest, PutOfAHolderReturnsItsPooledChildren) {
    ObjectPool* fx = PoolManager::AddPool("fx", templ, 0, 4);
    GameObject* other = GameObject::Create("Mount");
    ObjectPool* mounts = PoolManager::AddPool("mount", other, 0, 4);
    GameObject* holder = GameObject::Create("Holder");
    PoolManager::Get("fx", true)->transform().SetParent(&holder->transform());
    PoolManager::Get("mount", true)->transform().SetParent(&holder->transform());
    orvel::Ref<GameObject> ref(holder);
    // The holder comes from no pool. Put returns its pooled children to their own pools, one to fx
    // and one to mount, and the holder itself is destroyed.
    PoolManager::Put(holder);
    EXPECT_EQ(fx->Count(), 1);
    EXPECT_EQ(mounts->Count(), 1);
    engine->Step();
    EXPECT_FALSE(ref);
    // Still 1 after the step: the copy had left the holder before it was destroyed and did not go
    // down with it.
    EXPECT_EQ(fx->objectCount, 1);
}

TEST_F(PoolManagerTest, ClearByRefCountFreesOnlyUnusedUnflaggedPools) {
    PoolWithIdle("idle", 2, 4);
    PoolWithIdle("busy", 1, 4);
    // Takes the single copy of this pool, so the pool counts as in use and has to survive the
    // clearing.
    GameObject* inUse = PoolManager::Get("busy", true);
    PoolWithIdle("flagged", 1, 4)->poolFlag = "ui";
    // An empty flag protects no better than an unset one here.
    PoolWithIdle("emptyFlag", 1, 4)->poolFlag = "";
    PoolManager::ClearByRefCount();
    EXPECT_FALSE(PoolManager::GetPool("idle"));
    EXPECT_FALSE(PoolManager::GetPool("emptyFlag"));
    EXPECT_TRUE(PoolManager::GetPool("busy"));
    EXPECT_TRUE(PoolManager::GetPool("flagged"));
    // With its last copy back, the pool is unused and the next clearing takes it.
    PoolManager::Put(inUse);
    PoolManager::SetTestClear(true);  // the scripts' way: runs on the next frame
    engine->Step();
    // The request resets itself once it has run, so it does not clear again on later frames.
    EXPECT_FALSE(PoolManager::testClear());
    EXPECT_FALSE(PoolManager::GetPool("busy"));
    EXPECT_TRUE(PoolManager::GetPool("flagged"));
}

TEST_F(PoolManagerTest, ClearPoolKeepsExactlyTheGroup) {
    PoolWithIdle("a", 1, 4)->poolFlag = "battle";
    PoolWithIdle("b", 1, 4)->poolFlag = "battle";
    PoolWithIdle("c", 1, 4)->poolFlag = "";
    PoolWithIdle("d", 1, 4);
    GameObject* away = PoolManager::Get("d", true);
    away->transform().SetParent(nullptr, true);  // in use, moved out of its pool
    GameObject* left = PoolManager::Get("a", true);
    // The argument names the group to keep, not the one to clear. a and b carry it and stay; c has
    // an empty flag and d has none, so both go. Having a copy in use does not save d, unlike in
    // ClearByRefCount.
    PoolManager::ClearPool(std::string("battle"));
    EXPECT_TRUE(PoolManager::GetPool("a"));
    EXPECT_TRUE(PoolManager::GetPool("b"));
    EXPECT_FALSE(PoolManager::GetPool("c"));
    EXPECT_FALSE(PoolManager::GetPool("d"));
    engine->Step();
    ASSERT_TRUE(orvel::Ref<GameObject>(away));  // survives its pool ...
    orvel::Ref<GameObject> awayRef(away);
    PoolManager::Put(away);                     // ... and is destroyed on return
    engine->Step();
    EXPECT_FALSE(awayRef);
    EXPECT_TRUE(orvel::Ref<GameObject>(left));

    PoolWithIdle("e", 1, 4);  // unset flag equals only an unset argument
    // Now the group to keep is "no flag": e stays, while a still carries battle and goes.
    PoolManager::ClearPool(std::nullopt);
    EXPECT_TRUE(PoolManager::GetPool("e"));
    EXPECT_FALSE(PoolManager::GetPool("a"));
}

TEST_F(PoolManagerTest, TemplatesGetTrailResetsAndReusedCopiesStartClean) {
    GameObject* rocket = GameObject::Create("Rocket");
    GameObject* tail = GameObject::Create("Tail", &rocket->transform());
    tail->SetActive(false);
    tail->AddComponent<orvel::TrailRenderer>();
    // Tail is inactive at this moment, so the search for trail renderers has to cover inactive
    // children too.
    PoolManager::AddPool("rocket", rocket, 0, 2);
    EXPECT_TRUE(tail->GetComponent<ResetTrailRenderer>());

    // The copy is taken after this, so that its trail is active and can gather points in the loop
    // below.
    tail->SetActive(true);
    GameObject* copy = PoolManager::Get("rocket", true);
    auto* trail = copy->GetComponentInChildren<orvel::TrailRenderer>(true);
    ASSERT_TRUE(trail);
    copy->transform().SetParent(nullptr, true);
    for (int i = 0; i < 5; ++i) {
        copy->transform().Translate({1, 0, 0});
        engine->Step();
    }
    EXPECT_GT(trail->positionCount(), 2);
    PoolManager::Put(copy);
    // Emptied by Put itself, without waiting for a step.
    EXPECT_EQ(trail->positionCount(), 0);
    EXPECT_EQ(PoolManager::Get("rocket", true), copy);
    engine->Step();
    // A streak from the old place to the new one would need two points, so at most one means that
    // none is drawn.
    EXPECT_LE(trail->positionCount(), 1);
}

TEST_F(PoolManagerTest, TemplateAssetsArePooledToo) {
    orvel::NodeDesc root;
    root.name = "Arrow";
    root.children.push_back({});
    root.children[0].name = "Tail";
    root.children[0].components.push_back({orvel::ComponentTypes::Find("TrailRenderer"), {}});
    auto asset = std::make_shared<orvel::Prefab>("Arrow", root);
    ObjectPool* pool = PoolManager::AddPool("arrow", asset, 1, 2);
    ASSERT_TRUE(pool);
    engine->RunFrames(3);
    ASSERT_EQ(pool->Count(), 1);
    GameObject* copy = PoolManager::Get("arrow", true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Arrow(Clone)");
    // The copy has the reset component, yet the Tail entry in the asset still lists a single
    // component.
    EXPECT_TRUE(copy->transform().Find("Tail")->gameObject().GetComponent<ResetTrailRenderer>());
    EXPECT_TRUE(asset->root().children[0].components.size() == 1);  // the shared template is untouched
}

TEST_F(PoolManagerTest, NothingHappensOnceTheAppQuits) {
    PoolWithIdle("fx", 1, 4);
    GameObject* inUse = PoolManager::Get("fx", true);
    // Already 1 here, since PoolWithIdle has returned this copy once; the later check therefore
    // compares with the saved value instead of 0.
    int despawnsBefore = inUse->GetComponent<DespawnProbe>()->despawns;
    orvel::Application::Quit();
    engine->Step();
    EXPECT_TRUE(PoolManager::IsAppQuit());
    EXPECT_FALSE(PoolManager::Get("fx", true));
    EXPECT_FALSE(PoolManager::AddPool("new", templ, 0, 1));
    // After the quit a Put changes nothing: no message is sent and the copy is not marked as idle.
    PoolManager::Put(inUse);
    EXPECT_EQ(inUse->GetComponent<DespawnProbe>()->despawns, despawnsBefore);
    EXPECT_FALSE(inUse->GetComponent<PoolItem>()->inPool);
    // No expectation follows; both calls just have to return while a copy is still lent out.
    PoolManager::ClearPool(std::nullopt);
    PoolManager::ClearByRefCount();
}

TEST_F(PoolManagerTest, ASecondManagerObjectRemovesItself) {
    // Read before the second object exists, so the last check can tell whether the newcomer took
    // over.
    GameObject* first = PoolManager::inst();
    GameObject* second = GameObject::Create("PoolManager");
    second->AddComponent<PoolManager>();
    orvel::Ref<GameObject> ref(second);
    // The whole second object goes away, not just its PoolManager component.
    engine->Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(PoolManager::inst(), first);
}

}  // namespace
