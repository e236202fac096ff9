/*
 * Runs the loading screen until the new scene replaces it, and checks which scene arrives, how
 * long that takes and which progress values are reported. Tests place a scene in a bundle, in the
 * app's scenes folder or in both, and each scene holds one marker object whose name reveals the
 * file it came from. RunLoading sets the static scene name and fade time, adds the SceneLoading
 * component and steps the engine until that component is gone. SetUp sends the progress reports
 * into the fixture.
 */
#include "shell/resources/SceneLoading.h"

#include <chrono>

#include "ResourceTestSupport.h"
#include "orvel/Scene.h"
#include "orvel/Time.h"
#include "shell/config/AppConst.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/ResourceManager.h"

using orvel::GameObject;
using restest::ResourceTest;

namespace {

class SceneLoadingTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        ResourceHooks::Get().onSceneProgress = [this](const std::string& scene, double p) {
            reports.push_back(p);
            reportedScene = scene;
        };
        // The resource manager has to outlive the scene change that these tests trigger, so its
        // object is exempted from it.
        orvel::DontDestroyOnLoad(GameObject::Create("GameManager"));
        AppFacade::Instance().AddManager<ResourceManager>(ManagerName::Resource)->Initialize();
    }
    void SceneBundle(const std::string& file, const std::string& scene, const std::string& marker) {
        orvel::BundleWriter w(file);
        w.AddScene(scene, R"({"objects": [{"name": ")" + marker + R"("}]})");
        std::string error;
        restest::fs::create_directories((data / file).parent_path());
        ASSERT_TRUE(w.Write((data / file).string(), error)) << error;
    }
    void BuiltInScene(const std::string& scene, const std::string& marker) {
        restest::WriteText(app / "scenes" / (scene + ".scene"), R"({"objects": [{"name": ")" + marker + R"("}]})");
    }
    // Starts the loading screen and runs until the scene is replaced; returns the game time then.
    double RunLoading(const std::string& scene, float fadeTime) {
        // Both settings are static and are not passed to the component, so they are in place
        // before it is created.
        SceneLoading::SetSceneName(scene);
        SceneLoading::SetFadeTime(fadeTime);
        loader = GameObject::Create("Loading")->AddComponent<SceneLoading>();
        // The component dies with the old scene, which turns the Ref false and ends the loop.
        orvel::Ref<SceneLoading> ref(loader);
        double start = orvel::Time::time();
        // Bundles open on a worker thread: bounded by real time, not by frames.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ref && std::chrono::steady_clock::now() < until) engine->Step();
        // Still alive means that the 20 seconds ran out: the test fails here instead of hanging.
        EXPECT_FALSE(ref);
        return orvel::Time::time() - start;
    }

    std::vector<double> reports;
    std::string reportedScene;
    SceneLoading* loader = nullptr;
};

TEST_F(SceneLoadingTest, ProgressRisesOverTheFadeTimeThenTheSceneActivates) {
    BuiltInScene("field", "FromApp");
    double took = RunLoading("field", 1);
    EXPECT_TRUE(GameObject::Find("FromApp"));
    // One step is 0.1 seconds of game time, so the tolerance is two and a half steps.
    EXPECT_NEAR(took, 1.1, 0.25);
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reportedScene, "field");
    // The tiny allowance absorbs rounding between equal values.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1], reports[i] + 1e-9);
    // Comes to 0.594 + 0.4 = 0.994, so the last report stays just below 1.
    EXPECT_NEAR(reports.back(), 1.1 * 0.9 * 0.6 + 0.4, 1e-4);
    EXPECT_EQ(reports[reports.size() - 2], reports.back());  // the final value is reported twice
}

TEST_F(SceneLoadingTest, ZeroFadeTimeActivatesAsSoonAsLoaded) {
    BuiltInScene("field", "FromApp");
    double took = RunLoading("field", 0);
    EXPECT_TRUE(GameObject::Find("FromApp"));
    // Five steps at most, as no fade has to be waited for.
    EXPECT_LE(took, 0.5);
}

TEST_F(SceneLoadingTest, SceneBundlesComeFromOneBeforeTwo) {
    SceneBundle("1/sen/arena.orvel3d", "arena", "FromOne");
    SceneBundle("2/sen/arena.orvel3d", "arena", "FromTwo");
    // Taken before loading, so bundles that were already open do not disturb the comparison.
    size_t open = orvel::AssetBundle::OpenCount();
    RunLoading("arena", 0.2f);
    EXPECT_TRUE(GameObject::Find("FromOne"));
    EXPECT_FALSE(GameObject::Find("FromTwo"));
    EXPECT_EQ(orvel::AssetBundle::OpenCount(), open);  // the scene bundle is unloaded again
    // 0 .. 0.4 while the bundle opens, then the scene's share.
    ASSERT_FALSE(reports.empty());
    EXPECT_LE(reports.front(), 0.4);
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1], reports[i] + 1e-9);
}

TEST_F(SceneLoadingTest, DebugModeTakesScenesAsBuiltIn) {
    SceneBundle("1/sen/arena.orvel3d", "arena", "FromBundle");
    BuiltInScene("arena", "FromApp");
    // Set before the loading starts; the bundle in 1/ is then ignored although it holds the same
    // scene.
    AppConst::Current().DebugMode = true;
    RunLoading("arena", 0);
    EXPECT_TRUE(GameObject::Find("FromApp"));
    EXPECT_FALSE(GameObject::Find("FromBundle"));
}

TEST_F(SceneLoadingTest, WithoutBundleOrBuiltInSceneTheLoadingScreenStays) {
    SceneLoading::SetSceneName("nowhere");
    loader = GameObject::Create("Loading")->AddComponent<SceneLoading>();
    orvel::Ref<SceneLoading> ref(loader);
    // A fixed number of frames, 3 seconds of game time. RunLoading would not do here: the screen
    // never goes away, so it would wait its full 20 seconds and then fail.
    engine->RunFrames(30);
    EXPECT_TRUE(ref);  // no crash, nothing replaced it
}

}  // namespace
