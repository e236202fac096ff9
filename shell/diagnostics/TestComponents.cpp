/*
 * Looks up the object's renderer and camera once at start, then renders repeatedly through that
 * camera on each update.
 */
#include "shell/diagnostics/TestComponents.h"

#include "orvel/GameObject.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Renderer.h"

void TestShader::OnStart() {
    renderer_ = gameObject().GetComponent<orvel::Renderer>();
    camera_ = gameObject().GetComponent<orvel::Camera>();
}

void TestShader::OnUpdate() {
    orvel::Camera* camera = camera_.Get();
    // An object without a camera is accepted and simply produces no load.
    if (!camera) return;
    for (int i = 0; i < kRendersPerFrame; ++i) camera->Render();
}
