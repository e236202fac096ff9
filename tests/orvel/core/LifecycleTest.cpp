/*
 * Exercises the engine's object lifecycle: hook order, activation, destruction, message passing,
 * lookup by name, tag and path, references, transforms and a singleton component. Recorder
 * components append "tag.hook" strings through a global pointer that the fixture sets to its own
 * vector, and tests compare that log with the exact order they expect. Each test builds its engine
 * first, because objects are created without naming an engine, and then steps it by hand. The
 * engine is local to the test body, so it is gone before the fixture clears the pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestEngine.h"
#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"

using namespace orvel;

namespace {

// Valid only between SetUp and TearDown. A Recorder hook running outside that span would write
// through null.
std::vector<std::string>* g_events = nullptr;

struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    // Gives entries such as "v0.update", so one log can hold several recorders and still be
    // searched by hook name.
    void Note(const char* what) { g_events->push_back(tag + "." + what); }
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void OnStart() override { Note("start"); }
    void OnFixedUpdate() override { Note("fixed"); }
    void OnUpdate() override { Note("update"); }
    void OnLateUpdate() override { Note("late"); }
    void OnDestroy() override { Note("destroy"); }
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { g_events = &events; }
    void TearDown() override { g_events = nullptr; }
    std::vector<std::string> events;
};

TEST_F(Lifecycle, HooksRunInOrderAcrossFrames) {
    Engine engine(test::FixedStep(1.0 / 50));  // one physics step (0.02) per frame
    auto* go = GameObject::Create("A");
    go->AddComponent<Recorder>();
    // Creation and enabling happen inside AddComponent, before any frame. Start waits for the
    // first Step.
    EXPECT_EQ(events, (std::vector<std::string>{"r.create", "r.enable"}));
    events.clear();
    engine.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"r.start", "r.fixed", "r.update", "r.late"}));
    events.clear();
    // Only marks the object. The disable and destroy entries are read after the next Step.
    Destroy(go);
    engine.Step();
    // Marked at once: no more frame hooks, then destroyed at the end of the frame.
    EXPECT_EQ(events, (std::vector<std::string>{"r.disable", "r.destroy"}));
}

TEST_F(Lifecycle, InactiveObjectDefersCreationUntilActivated) {
    Engine engine(test::FixedStep());
    auto* go = GameObject::Create("A");
    // Must come before AddComponent: on an active object the create and enable hooks would run at
    // once.
    go->SetActive(false);
    go->AddComponent<Recorder>();
    engine.Step();
    EXPECT_TRUE(events.empty());
    go->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"r.create", "r.enable"}));
    go->SetActive(false);
    EXPECT_EQ(events.back(), "r.disable");
}

TEST_F(Lifecycle, ParentDeactivationReachesChildren) {
    Engine engine(test::FixedStep());
    auto* parent = GameObject::Create("P");
    auto* child = GameObject::Create("C", &parent->transform());
    child->AddComponent<Recorder>("c");
    // Drops the child's own create and enable entries so that only the effect of the parent's
    // change is left.
    events.clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(events, (std::vector<std::string>{"c.disable"}));
    // The lookup by path passes over inactive objects, although the child still exists and its own
    // flag is still set.
    EXPECT_EQ(GameObject::Find("P/C"), nullptr);
    parent->SetActive(true);
    EXPECT_EQ(GameObject::Find("P/C"), child);
}

// Destroys a list of objects from inside an update, its own object last. After that last call this
// component no longer exists, so the loop may use only the local list and no member.
struct SelfDestroyer : Component {
    std::vector<Ref<GameObject>> victims;
    int updates = 0;
    void OnUpdate() override {
        ++updates;
        // Take the list first: the last victim is this component's own object.
        auto doomed = std::move(victims);
        victims.clear();
        for (auto& v : doomed) DestroyImmediate(v.Get());
    }
};

TEST_F(Lifecycle, DestroyWhileIteratingIsSafe) {
    Engine engine(test::FixedStep());
    auto* a = GameObject::Create("A");
    // The killer's object is created before the victims, so its update comes first. That is why no
    // victim may log an update at all.
    auto* killer = a->AddComponent<SelfDestroyer>();
    std::vector<Recorder*> later;
    for (int i = 0; i < 5; ++i) {
        auto* go = GameObject::Create("V" + std::to_string(i));
        later.push_back(go->AddComponent<Recorder>("v" + std::to_string(i)));
        killer->victims.emplace_back(go);
    }
    killer->victims.emplace_back(a);  // and itself
    // The first step does the destroying; the second shows that no destroyed component is still
    // visited.
    engine.Step();
    engine.Step();
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    for (auto& e : events) EXPECT_EQ(e.find(".update"), std::string::npos) << e;
}

struct Listener : Component {
    std::vector<std::string> got;
    // The return value says whether the name was handled, and SendMessage passes it on to its
    // caller. The argument must hold a std::string exactly, since any_cast throws for another
    // type, a string literal included. "Ping" with "x" is logged as "Ping:x", and a message
    // without an argument as its bare name.
    bool ReceiveMessage(std::string_view m, const std::any& arg) override {
        if (m != "DeSpwan" && m != "Ping") return false;
        got.push_back(std::string(m) + (arg.has_value() ? ":" + std::any_cast<std::string>(arg) : ""));
        return true;
    }
};

TEST_F(Lifecycle, MessagesByNameReachComponentsAndChildren) {
    Engine engine(test::FixedStep());
    auto* root = GameObject::Create("Root");
    auto* child = GameObject::Create("Child", &root->transform());
    auto* a = root->AddComponent<Listener>();
    auto* b = child->AddComponent<Listener>();
    EXPECT_TRUE(root->SendMessage("Ping", std::string("x")));
    EXPECT_FALSE(root->SendMessage("Unknown"));
    // Broadcast reaches the root and its child, while the Ping above stayed on the root. Hence two
    // entries in one list and one in the other.
    EXPECT_TRUE(root->BroadcastMessage("DeSpwan"));
    EXPECT_EQ(a->got, (std::vector<std::string>{"Ping:x", "DeSpwan"}));
    EXPECT_EQ(b->got, (std::vector<std::string>{"DeSpwan"}));
}

TEST_F(Lifecycle, FindByNameTagAndPath) {
    Engine engine(test::FixedStep());
    auto* gm = GameObject::Create("GameManager");
    auto* ui = GameObject::Create("UI", &gm->transform());
    GameObject::Create("Panel", &ui->transform())->SetTag("Player");
    EXPECT_EQ(GameObject::Find("GameManager"), gm);
    EXPECT_EQ(GameObject::Find("GameManager/UI/Panel")->name(), "Panel");
    EXPECT_EQ(gm->transform().Find("UI/Panel")->gameObject().tag(), "Player");
    EXPECT_EQ(GameObject::FindWithTag("Player")->name(), "Panel");
    EXPECT_EQ(GameObject::Find("Nobody"), nullptr);
}

TEST_F(Lifecycle, RefsDetectDestroyedObjects) {
    Engine engine(test::FixedStep());
    auto* go = GameObject::Create("A");
    Ref<GameObject> ref(go);
    Ref<Component> cref(go->AddComponent<Recorder>());
    EXPECT_TRUE(ref);
    DestroyImmediate(go);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref);
    // An empty reference and one whose object has died both test false; WasSet tells them apart.
    EXPECT_TRUE(ref.WasSet());
}

TEST_F(Lifecycle, WorldTransformFollowsParent) {
    Engine engine(test::FixedStep());
    auto* parent = GameObject::Create("P");
    parent->transform().SetLocalPosition({10, 0, 0});
    parent->transform().SetLocalEulerAngles({0, 90, 0});
    auto* child = GameObject::Create("C", &parent->transform());
    child->transform().SetLocalPosition({0, 0, 1});
    // A turn of 90 degrees about Y takes the child's (0, 0, 1) to (1, 0, 0). Adding the parent's
    // (10, 0, 0) gives x = 11 and z = 0.
    Vector3 p = child->transform().position();
    EXPECT_NEAR(p.x, 11, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    // With true the world position is kept, so without a parent the local x becomes 11.
    child->transform().SetParent(nullptr, true);
    EXPECT_NEAR(child->transform().localPosition().x, 11, 1e-4);
}

}  // namespace

namespace {

struct Singleton : orvel::Component {
    // Static, so it outlives each engine; a test has to reset it before relying on it.
    static inline orvel::Ref<Singleton> inst;
    void OnCreate() override {
        if (inst) {
            // Destroys the object while its AddComponent call is still running. The return keeps
            // the first instance in place.
            orvel::DestroyImmediate(&gameObject());
            return;
        }
        inst = this;
    }
};

TEST(Lifecycle2, ASecondSingletonRemovesItsObjectDuringCreation) {
    orvel::Engine engine(orvel::test::FixedStep());
    Singleton::inst.Reset();
    auto* first = orvel::GameObject::Create("A")->AddComponent<Singleton>();
    EXPECT_NE(first, nullptr);
    orvel::GameObject* second = orvel::GameObject::Create("B");
    orvel::Ref<orvel::GameObject> secondRef(second);
    // AddComponent gives null when the component did not survive its own creation, so callers must
    // check the result.
    EXPECT_EQ(second->AddComponent<Singleton>(), nullptr);
    EXPECT_FALSE(secondRef);
    engine.RunFrames(2);
    EXPECT_EQ(Singleton::inst.Get(), first);
}

}  // namespace
