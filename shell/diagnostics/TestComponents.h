#pragma once
// Two trivial components for test scenes: `Test` does nothing; `TestShader` renders its camera
// 118 times every frame, a rendering load.
#include "orvel/Component.h"
#include "orvel/Object.h"

namespace orvel {
class Camera;
class Renderer;
}  // namespace orvel

class Test : public orvel::Component {};

class TestShader : public orvel::Component {
public:
    static constexpr int kRendersPerFrame = 118;

    void OnStart() override;
    void OnUpdate() override;

private:
    orvel::Ref<orvel::Renderer> renderer_;
    orvel::Ref<orvel::Camera> camera_;
};
