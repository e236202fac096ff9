// Frame passes visit only the components whose type overrides the pass's hook; these cases pin
// down that the selection never drops a component that should run.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TestEngine.h"
#include "orvel/GameObject.h"

using namespace orvel;

namespace {

std::vector<std::string> g_calls;

struct Updater : Component {
    std::string tag;
    explicit Updater(std::string t = "u") : tag(std::move(t)) {}
    void OnUpdate() override { g_calls.push_back(tag + ".update"); }
};
struct Inherited : Updater {  // overrides nothing itself
    Inherited() : Updater("inherited") {}
};
class Hidden : public Component {
    void OnUpdate() override { g_calls.push_back("hidden.update"); }  // a private override
};
struct LateOnly : Component {
    void OnLateUpdate() override { g_calls.push_back("late.late"); }
};
struct Idle : Component {};
struct Thrower : Component {
    void OnUpdate() override { throw std::runtime_error("boom"); }
};
struct Deactivator : Component {  // once armed, deactivates its own object when enabled
    bool armed = false;
    void OnEnable() override {
        if (armed) gameObject().SetActive(false);
    }
};
struct EnableRecorder : Component {
    void OnEnable() override { g_calls.push_back("enable"); }
    void OnUpdate() override { g_calls.push_back("update"); }
};

TEST(FramePass, EveryOverrideRunsInCreationOrderAcrossDestruction) {
    g_calls.clear();
    Engine engine(test::FixedStep());
    auto* a = GameObject::Create("A");
    a->AddComponent<Updater>("a");
    a->AddComponent<Idle>();
    a->AddComponent<Thrower>();  // logged; the pass goes on
    auto* b = GameObject::Create("B");
    b->AddComponent<Inherited>();
    b->AddComponent<Hidden>();
    b->AddComponent<LateOnly>();
    auto* c = GameObject::Create("C");
    c->AddComponent<Updater>("c");
    auto* off = GameObject::Create("Off")->AddComponent<Updater>("off");
    off->SetEnabled(false);
    auto* asleep = GameObject::Create("Asleep");
    asleep->SetActive(false);
    asleep->AddComponent<Updater>("asleep");
    engine.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.update", "inherited.update", "hidden.update", "c.update", "late.late"}));

    // Compaction at the end of the frame keeps the waiting components and the order.
    Destroy(b);
    engine.Step();
    GameObject::Create("D")->AddComponent<Updater>("d");
    off->SetEnabled(true);
    asleep->SetActive(true);
    g_calls.clear();
    engine.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.update", "c.update", "off.update", "asleep.update", "d.update"}));

    off->SetEnabled(false);
    asleep->SetActive(false);
    Destroy(c);  // deferred, but no more hooks from now on
    g_calls.clear();
    engine.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.update", "d.update"}));
}

TEST(FramePass, ObjectDeactivatedWhileEnablingGetsNoHooks) {
    g_calls.clear();
    Engine engine(test::FixedStep());
    auto* go = GameObject::Create("A");
    auto* deactivator = go->AddComponent<Deactivator>();
    go->AddComponent<EnableRecorder>();
    engine.Step();
    go->SetActive(false);
    deactivator->armed = true;
    g_calls.clear();
    go->SetActive(true);  // the first component's OnEnable turns the object off again
    engine.Step();
    EXPECT_FALSE(go->activeInHierarchy());
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
