#include "orvel/render/RenderTypes.h"

#include "orvel/render/BlurEffect.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/TrailRenderer.h"

namespace orvel {

void RegisterRenderTypes() {
    Camera::RegisterType();
    Renderer::RegisterTypes();
    BlurEffect::RegisterType();
    TrailRenderer::RegisterType();
}

}  // namespace orvel
