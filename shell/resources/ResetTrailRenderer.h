#pragma once
// Clears the trail of its object's trail renderer when enabled (at once and one frame later) and
// when disabled, so that a reused pooled copy never draws a streak from its previous place.
#include "orvel/Component.h"
#include "orvel/Object.h"
#include "orvel/render/TrailRenderer.h"

class ResetTrailRenderer : public orvel::Component {
public:
    orvel::Ref<orvel::TrailRenderer> r;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    static void RegisterType();
};
