#pragma once
// The component of the app's first scene: loads the scene "main" in the background and lets it
// replace the first scene once the first scene has stayed up for more than `waitTime` seconds.
#include <memory>

#include "orvel/Component.h"
#include "orvel/Scene.h"

class FirstScreen : public orvel::Component {
public:
    // The pending load of "main"; cleared once it may activate.
    std::shared_ptr<orvel::AsyncOperation> asyncOp;
    double lastTime = 0;  // game time when the load started
    double waitTime = 0;  // set to 1 when the load starts

    void OnStart() override;
    void OnUpdate() override;

    static void RegisterType();
};
