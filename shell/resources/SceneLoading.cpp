/*
 * Loads the scene named in the class-wide settings in two phases that run side by side with the
 * progress reports. Load opens the scene's bundle if there is one and then starts the scene load
 * with activation held back. OnUpdate reads `abRequest` and `asyncOp` to tell which phase is
 * running, and it alone releases the activation, on which the end of Load depends.
 */
#include "shell/resources/SceneLoading.h"

#include <algorithm>
#include <filesystem>

#include "orvel/Engine.h"
#include "orvel/Time.h"
#include "orvel/bundle/BundlePaths.h"
#include "shell/config/AppConst.h"
#include "shell/resources/ResourceHooks.h"
#include "shell/resources/ResourceManager.h"

namespace {
struct SceneLoadingStatics {
    std::string sceneName;
    float fadeTime = 1;
};
// The settings belong to the current engine, so one must exist before any of the accessors is
// called.
SceneLoadingStatics& Statics() { return orvel::Engine::Current().Statics<SceneLoadingStatics>(); }

}  // namespace

const std::string& SceneLoading::sceneName() { return Statics().sceneName; }
void SceneLoading::SetSceneName(std::string name) { Statics().sceneName = std::move(name); }
float SceneLoading::fadeTime() { return Statics().fadeTime; }
void SceneLoading::SetFadeTime(float seconds) { Statics().fadeTime = seconds; }

void SceneLoading::OnStart() {
    startTime = orvel::Time::time();
    StartSequence(Load());
}

// The waits capture only `this`: the sequence dies with the component, and GCC 12 copies a
// by-value awaiter bitwise, which would release a captured shared pointer twice.
orvel::Sequence SceneLoading::Load() {
    // A copy, so a name set while this load is waiting does not change which scene is loaded.
    std::string scene = sceneName();
    if (!AppConst::Current().DebugMode && orvel::bundle::IsSafeRelativePath(scene)) {
        std::string data = ResourceHooks::DataPath();
        for (const char* folder : {"1/sen/", "2/sen/"}) {
            std::string name = folder + scene + ".orvel3d";
            std::error_code ec;
            // The first folder that has the file wins. The error code form reports a failed lookup
            // as false instead of throwing.
            if (!std::filesystem::is_regular_file(data + name, ec)) continue;
            if (ResourceManager* manager = ResMgr()) manager->LoadDependencies(name);
            abRequest = orvel::AssetBundleCreateRequest::LoadFromFileAsync(data + name);
            co_await orvel::WaitUntil{[this] { return abRequest->isDone(); }};
            ab = abRequest->assetBundle();  // null when the open failed: the scene must be built in
            abRequest.reset();
            break;
        }
    }
    co_await orvel::EndOfFrame{};
    asyncOp = orvel::SceneManager::LoadSceneAsync(scene);
    if (asyncOp) {
        // Must come before the wait: OnUpdate lifts the hold once its conditions are met.
        asyncOp->SetAllowSceneActivation(false);
        co_await orvel::WaitUntil{[this] { return asyncOp->isDone(); }};
    }
    if (ab) ab->Unload(false);
    ab.reset();
}

void SceneLoading::Report(double progress) { ResourceHooks::OnSceneProgress(sceneName(), progress); }

void SceneLoading::OnUpdate() {
    if (!reporting_) return;
    if (abRequest) {
        // The bundle phase fills the first 0.4 of the bar and the scene load the remaining 0.6.
        Report(abRequest->progress() * 0.4);
        return;
    }
    if (!asyncOp) return;
    // Time since OnStart in units of `fadeTime`, capped at 1.1; the 0.01 floor avoids a division
    // by zero. With a `fadeTime` of 1 and a load held at 0.9, half a second gives 0.5 * 0.54 + 0.4
    // = 0.67, and the cap gives 0.994.
    double t = std::clamp((orvel::Time::time() - startTime) / std::max<double>(fadeTime(), 0.01), 0.0, 1.1);
    double p = t * (asyncOp->progress() * 0.6) + 0.4;
    Report(p);
    // The engine holds a load at 0.9f; compare in single precision like the progress itself.
    if (t >= 1.1 && asyncOp->progress() >= 0.9f) {
        Report(p);
        asyncOp->SetAllowSceneActivation(true);
        reporting_ = false;
    }
}

void SceneLoading::OnDestroy() {
    // Covers a component destroyed while Load is still waiting; after a completed Load `ab` is
    // already empty.
    if (ab) ab->Unload(false);
    ab.reset();
}
