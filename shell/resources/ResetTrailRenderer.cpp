/*
 * Finds the trail once at creation and clears it through a weak reference, which may have turned
 * empty by the time it is used.
 */
#include "shell/resources/ResetTrailRenderer.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"

void ResetTrailRenderer::OnCreate() { r = gameObject().GetComponent<orvel::TrailRenderer>(); }

void ResetTrailRenderer::OnEnable() {
    if (auto* trail = r.Get()) trail->Clear();
    // The reference is a parameter, not a capture: parameters live in the coroutine's frame, while
    // the lambda itself is gone after this statement.
    StartSequence([](orvel::Ref<ResetTrailRenderer> self) -> orvel::Sequence {
        co_await orvel::NextFrame{};
        if (self && self->r) self->r->Clear();
    }(this));
}

void ResetTrailRenderer::OnDisable() {
    if (auto* trail = r.Get()) trail->Clear();
}

void ResetTrailRenderer::RegisterType() { orvel::ComponentTypes::Register<ResetTrailRenderer>("ResetTrailRenderer"); }
