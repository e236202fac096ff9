/*
 * Calls the registration function of each rendering component in turn so that content can name
 * these types; the call on Renderer also registers the two mesh renderers derived from it.
 */
#include "orvel/render/RenderTypes.h"

#include "orvel/render/BlurEffect.h"
#include "orvel/anim/Animator.h"
#include "orvel/render/Camera.h"
#include "orvel/render/LineRenderer.h"
#include "orvel/render/ParticleSystem.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/TrailRenderer.h"

namespace orvel {

void RegisterRenderTypes() {
    Camera::RegisterType();
    Renderer::RegisterTypes();
    BlurEffect::RegisterType();
    TrailRenderer::RegisterType();
    LineRenderer::RegisterType();
    ParticleSystem::RegisterType();
    Animator::RegisterType();
}

}  // namespace orvel
