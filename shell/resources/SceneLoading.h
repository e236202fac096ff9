#pragma once
// The component of the loading screen: opens the bundle of the scene named in `sceneName` (after
// its dependencies), loads the scene in the background with activation held back, reports
// progress every frame to the script function "OnSceneProgress", and lets the scene replace the
// loading screen once loading reached its activation point and the minimum display time passed.
#include <memory>
#include <string>

#include "orvel/Scene.h"
#include "orvel/bundle/AssetBundle.h"
#include "shell/core/Base.h"

class SceneLoading : public Base {
public:
    // Class-wide, set by the scripts before they switch to the loading scene.
    static const std::string& sceneName();
    static void SetSceneName(std::string name);
    static float fadeTime();  // seconds, default 1
    static void SetFadeTime(float seconds);

    orvel::AssetBundlePtr ab;
    std::shared_ptr<orvel::AssetBundleCreateRequest> abRequest;
    std::shared_ptr<orvel::AsyncOperation> asyncOp;
    double startTime = 0;

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    orvel::Sequence Load();
    void Report(double progress);
    bool reporting_ = true;
};
