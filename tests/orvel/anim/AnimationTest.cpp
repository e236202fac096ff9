// Animators running controllers from their source form (states, transitions, bool parameters,
// clip events shared across animators), curves, particle systems and line renderers.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/anim/AnimationCurve.h"
#include "orvel/anim/Animator.h"
#include "orvel/anim/AnimatorController.h"
#include "orvel/render/LineRenderer.h"
#include "orvel/render/ParticleSystem.h"

using namespace orvel;

namespace {

// Idle lasts 1 s and has an event halfway; Run has none. Going to Run blends for 0.2 s, which is
// two steps of the fixture's clock, while the way back has no length and so no blend. Both
// directions hang on the same bool, tested with opposite modes.
constexpr const char* kController = R"({
  "clips": [{"name": "Idle", "length": 1, "events": [{"time": 0.5, "function": "Heard", "text": "idle-half"}]},
            {"name": "Run", "length": 0.5}],
  "parameters": [{"name": "run", "type": "bool"}, {"name": "hit", "type": "trigger"}, {"name": "speed", "type": "float", "default": 2}],
  "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Run", "clip": "Run"}],
  "default": "Idle",
  "transitions": [{"from": "Idle", "to": "Run", "duration": 0.2, "conditions": [{"parameter": "run", "mode": "if"}]},
                  {"from": "Run", "to": "Idle", "duration": 0, "conditions": [{"parameter": "run", "mode": "ifNot"}]}]
})";

// Records the events an animator sends to its object.
class Listener : public Component {
public:
    // Entries have the form "message:text" in order of arrival, so a comparison checks order as
    // well as content.
    std::vector<std::string> heard;
    // The return value tells whether the message was handled. The argument must hold a
    // `std::string`, as `std::any_cast` throws for another type.
    bool ReceiveMessage(std::string_view message, const std::any& arg) override {
        if (message != "Heard" && message != "PlayStart") return false;
        heard.push_back(std::string(message) + ":" + std::any_cast<std::string>(arg));
        return true;
    }
};

// The engine and the parsed controller are made anew for each test, so an event that one test adds
// to a clip cannot turn up in another.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        EngineOptions o;
        // One step is 0.1 s, so ten frames make one second; the frame counts in the tests rest on
        // this.
        o.fixedDelta = 0.1;
        engine = std::make_unique<Engine>(o);
        std::string error;
        controller = AnimatorController::Parse("Hero", kController, error);
        // A fatal failure in `SetUp` keeps the test body from running, so the tests can use
        // `controller` without checking it.
        ASSERT_TRUE(controller) << error;
    }
    // The listener goes on the same object as the animator, which is how clip events reach it. The
    // controller is shared by the animators made here, not parsed again for each. The test does
    // not own the returned pointer.
    Animator* MakeAnimator(const std::string& name, Listener** listener = nullptr) {
        auto* go = GameObject::Create(name);
        auto* l = go->AddComponent<Listener>();
        if (listener) *listener = l;
        auto* a = go->AddComponent<Animator>();
        a->SetController(controller);
        return a;
    }
    std::unique_ptr<Engine> engine;
    std::shared_ptr<AnimatorController> controller;
};

TEST_F(AnimationTest, BoolParametersDriveTransitionsWithANextStateWhileBlending) {
    Animator* a = MakeAnimator("A");
    EXPECT_EQ(a->parameterCount(), 3);
    // Parameters keep the order of the source, so index 2 is the third one declared.
    EXPECT_EQ(a->parameters()[2].name, "speed");
    EXPECT_FLOAT_EQ(a->GetFloat("speed"), 2);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    a->SetBool("run", true);
    EXPECT_TRUE(a->GetBool("run"));
    // The first step starts the blend and makes Run the next state. The two frames after it cover
    // the 0.2 s, and then Run is the current state.
    engine->Step();
    EXPECT_TRUE(a->IsInTransition(0));
    EXPECT_EQ(a->GetNextAnimatorStateInfo(0).name, "Run");
    ASSERT_EQ(a->GetNextAnimatorClipInfo(0).size(), 1u);
    EXPECT_EQ(a->GetNextAnimatorClipInfo(0)[0].clip->name(), "Run");
    engine->RunFrames(2);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "Run");
    a->SetBool("run", false);
    engine->Step();  // a zero-length transition switches within the frame
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "Idle");
    EXPECT_FALSE(a->IsInTransition(1));
    // Asking for a layer the controller does not have gives a state with an empty name and no
    // transition, not a failure.
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(1).name, "");
    a->SetBool("missing", true);  // unknown names are ignored
    EXPECT_FALSE(a->GetBool("missing"));
}

TEST_F(AnimationTest, EventsAddedToAClipReachEveryAnimatorUsingItOncePerLoop) {
    Listener *la, *lb;
    MakeAnimator("A", &la);
    MakeAnimator("B", &lb);
    // The event is added after both animators have the controller, through the clip they share.
    // Its time, 0.05, comes before the 0.5 of the event already there, so it must be heard first
    // although it was added last.
    controller->animationClips[0]->AddEvent({0.05f, "PlayStart", "Idle"});
    engine->RunFrames(10);  // one second: one loop of Idle
    std::vector<std::string> want{"PlayStart:Idle", "Heard:idle-half"};
    EXPECT_EQ(la->heard, want);
    EXPECT_EQ(lb->heard, want);
    engine->RunFrames(10);
    // A second loop sends the same two events again: 2 + 2 = 4.
    EXPECT_EQ(la->heard.size(), 4u);
}

TEST_F(AnimationTest, LoopsBeyondAnyIntegerFireAtMostAThousandTimesAStep) {
    // A clip far shorter than a step, or a state far faster, passes more loops than a long holds.
    struct Case {
        const char* length;
        const char* speed;
    } cases[] = {{"1e-25", "1"}, {"1", "3e38"}, {"1e-30", "1e30"}};
    // With a step of 0.1 s the first case passes about 1e24 loops and the second about 3e37, while
    // a 64-bit integer ends near 9.2e18. The third comes to about 1e59, beyond the range of a
    // float too.
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.length) + " x " + c.speed);
        // The numbers are pasted in as text, so that they also go through the parser. The event at
        // time 0 is due once in each loop.
        std::string json = std::string(R"({"clips": [{"name": "A", "length": )") + c.length +
                           R"(, "events": [{"time": 0, "function": "Heard", "text": "a"}]}], "states": [{"name": "A", "clip": "A", "speed": )" +
                           c.speed + "}]}";
        std::string error;
        // This replaces the fixture's controller, which is the one `MakeAnimator` hands out.
        controller = AnimatorController::Parse("x", json, error);
        ASSERT_TRUE(controller) << error;
        Listener* l;
        MakeAnimator("A", &l);
        engine->Step();
        EXPECT_EQ(l->heard.size(), 1000u);
        engine->RunFrames(3);  // time may be out of range now: nothing more, nothing undefined
        // Four steps of at most 1000 events each give the limit of 4000.
        EXPECT_LE(l->heard.size(), 4000u);
        // The object goes away before the next case makes another with the same name, so `l` must
        // not be used after this.
        Destroy(&l->gameObject());
        engine->Step();
    }
}

TEST_F(AnimationTest, ControllerSourceErrorsAreRefusedWithTheirReason) {
    struct Case {
        const char* json;
        // A part of the message to look for, so that the rest of the wording can change without
        // breaking the test.
        const char* says;
    } cases[] = {
        {R"({"states": [{"name": "A", "clip": "Nope"}]})", "no clip named Nope"},
        {R"({"clips": [{"name": "A", "length": 0}]})", "above 0"},
        {R"({"parameters": [{"name": "p", "type": "vector"}]})", "type must be"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B"}]})", "unknown state"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})", "conditions or an exit time"},
        {R"({"layers": []})", "unknown key"},
        {R"([1, 2])", "JSON object"},
        {R"({"clips": [{"name": "A", "length": 1e400}]})", ""},
    };
    // The last source has a length of 1e400, above the largest double of about 1.8e308, so it
    // cannot be read as a finite length.
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AnimatorController::Parse("x", c.json, error)) << c.json;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " -> " << error;
    }
}

TEST_F(AnimationTest, AnimatorsFromContentFindRememberedControllersByName) {
    // The controller was parsed under the name "Hero", which is the name the field below looks up.
    AnimatorController::Remember(controller);
    // The type has to be registered first, because the result of `Find("Animator")` is used below
    // without a null check.
    Animator::RegisterType();
    auto* go = GameObject::Create("Hero");
    auto* a = go->AddComponent<Animator>();
    ComponentTypes::Find("Animator")->FindField("controller")->set(*a, FieldValue(std::string("Hero")));
    EXPECT_EQ(a->runtimeAnimatorController(), controller);
    // A name that was not remembered clears the controller set before; the old one is not kept.
    ComponentTypes::Find("Animator")->FindField("controller")->set(*a, FieldValue(std::string("../etc/passwd")));
    EXPECT_EQ(a->runtimeAnimatorController(), nullptr);
}

TEST(AnimationCurveTest, PassesThroughItsKeysAndHoldsBeyondThem) {
    // The list alternates time and value, giving the keys (0, 0), (1, 1) and (2, 0). Before the
    // first key and after the last, the value of the nearest key holds.
    auto c = AnimationCurve::FromPairs({0, 0, 1, 1, 2, 0});
    EXPECT_FLOAT_EQ(c.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(c.Evaluate(1), 1);
    EXPECT_FLOAT_EQ(c.Evaluate(5), 0);
    // The bounds are wide on purpose: halfway between 0 and 1 the curve need not be a straight
    // line.
    EXPECT_GT(c.Evaluate(0.5f), 0.4f);
    EXPECT_LT(c.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(AnimationCurve().Evaluate(3), 0);
    EXPECT_EQ(c.ToPairs(), (std::vector<double>{0, 0, 1, 1, 2, 0}));
}

TEST_F(AnimationTest, ParticleSystemsEmitForTheirDurationAndPlayUntilTheLastParticleDies) {
    auto* root = GameObject::Create("fx");
    auto* ps = root->AddComponent<ParticleSystem>();
    ps->duration = 1;
    ps->startLifetime = 0.5;
    // Being parented under the root's transform is what lets `Play(true)` and `Stop(true)` on the
    // root reach this system.
    auto* child = GameObject::Create("sparks", &root->transform())->AddComponent<ParticleSystem>();
    child->duration = 0.2;
    child->startLifetime = 0.2;
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(child->isPlaying());
    ps->Play(true);
    EXPECT_TRUE(child->isPlaying());
    // At 0.1 s a step, this is 0.5 s: the child ended at 0.4 s, while the root still emits. At 1.0
    // s the root stops emitting, but its last particles live up to 0.5 s longer. After 16 frames,
    // at 1.6 s, they are gone as well.
    engine->RunFrames(5);
    EXPECT_GT(ps->particleCount(), 0);
    EXPECT_FALSE(child->isPlaying());  // 0.2 s of emission, 0.2 s of life
    engine->RunFrames(5);
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());
    engine->RunFrames(6);
    EXPECT_FALSE(ps->isPlaying());
    ps->Play(false);
    engine->RunFrames(2);
    // Clearing removes the living particles at once, so the system stops playing without waiting
    // for their lifetime to pass.
    ps->Stop(false, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(AnimationTest, LineRenderersKeepTheirPointsAndIgnoreIndicesOutOfRange) {
    auto* line = GameObject::Create("line")->AddComponent<LineRenderer>();
    line->SetPositionCount(3);
    line->SetPosition(1, {1, 2, 3});
    // Index 7 lies outside the three points; the write is dropped and does not make the line
    // longer.
    line->SetPosition(7, {9, 9, 9});
    EXPECT_EQ(line->positionCount(), 3);
    EXPECT_EQ(line->GetPosition(1), Vector3(1, 2, 3));
    // Reading outside the range gives the zero vector, and a negative count below is taken as 0.
    EXPECT_EQ(line->GetPosition(-1), Vector3(0));
    line->SetPositionCount(-4);
    EXPECT_EQ(line->positionCount(), 0);
}

}  // namespace
