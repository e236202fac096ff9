/*
 * Keeps a list of positions, oldest first: a late update drops expired points, then, while
 * emitting, may append the current position.
 */
#include "orvel/render/TrailRenderer.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"

namespace orvel {

void TrailRenderer::OnLateUpdate() {
    double now = Time::time();
    // Comes before the emitting check, so a trail still fades after emission stops. With time 5, a
    // point born at 10 survives at 15 and goes after that.
    std::erase_if(points_, [&](const Point& p) { return now - p.born > time; });
    if (!emitting) return;
    Vector3 here = transform().position();
    if (points_.empty() || glm::length(here - points_.back().position) >= minVertexDistance) points_.push_back({here, now});
}

void TrailRenderer::RegisterType() {
    ComponentTypes::Register<TrailRenderer>("TrailRenderer")
        .Field("time", &TrailRenderer::time)
        .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .Field("startWidth", &TrailRenderer::startWidth)
        .Field("endWidth", &TrailRenderer::endWidth)
        .Field("emitting", &TrailRenderer::emitting);
}

}  // namespace orvel
