/*
 * Computes points each frame and passes them to the line renderer on the same object. The ribbon
 * and the rope keep their points between frames: the first starts from the node and each later one
 * is blended toward a place derived from the point before it, so motion travels down the line. The
 * bolt keeps no shape and is split anew from its two ends. Each component finds its renderer once
 * and still computes its points when there is none.
 */
#include "shell/actors/LineEffects.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "orvel/Time.h"
#include "orvel/render/LineRenderer.h"
#include "shell/actors/ActorRandom.h"

using orvel::Quaternion;
using orvel::Vector3;

namespace {

float Fraction(double x) { return float(std::clamp(x, 0.0, 1.0)); }

// The rotation turning `from` onto `to` (none for a zero vector).
Quaternion FromTo(Vector3 from, Vector3 to) {
    if (glm::length(from) < 1e-6f || glm::length(to) < 1e-6f) return Quaternion(1, 0, 0, 0);
    from = glm::normalize(from), to = glm::normalize(to);
    float c = glm::dot(from, to);
    // For opposite vectors the cross product vanishes and gives no axis, so any perpendicular one
    // serves for the half turn. The Y axis steps in when `from` lies along X.
    if (c < -0.99999f) {
        Vector3 axis = glm::cross(Vector3(1, 0, 0), from);
        if (glm::length(axis) < 1e-6f) axis = glm::cross(Vector3(0, 1, 0), from);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    Vector3 axis = glm::cross(from, to);
    // Normalising 1 + cosine with the cross product gives the half-angle quaternion: at 90
    // degrees, 1 and a unit axis become 0.707 and 0.707, a half angle of 45.
    return glm::normalize(Quaternion(1 + c, axis.x, axis.y, axis.z));
}

// A bolt of the default detail halves its displacement four times; deeper than this is content
// that would never end (a detail of 0 or less).
constexpr int kMaxHalvings = 16;

}  // namespace

void trail_test_v2::OnStart() {
    lineR = gameObject().GetComponent<orvel::LineRenderer>();
    // helpers then stays empty, which makes OnUpdate return at once.
    if (vertexCount < 1) return;
    Vector3 step = transform().forward() * (trailLength / float(vertexCount));
    helpers.assign(size_t(vertexCount) + 1, transform().position());
    helpersQ.assign(size_t(vertexCount) + 1, transform().rotation());
    for (size_t i = 1; i < helpers.size(); ++i) helpers[i] = helpers[i - 1] + step;
    if (auto* line = lineR.Get()) line->SetPositions(helpers);
    startPhase = std::fmod(startPhase, 360.0f);
    a = startPhase;
    a_cycle = 11309.733f;  // 3600 pi
}

void trail_test_v2::OnUpdate() {
    if (helpers.empty()) return;
    float dt = float(orvel::Time::deltaTime());
    Vector3 step = transform().forward() * (trailLength / float(vertexCount));
    auto* line = lineR.Get();
    if (line && line->positionCount() != int(helpers.size())) line->SetPositionCount(int(helpers.size()));
    for (int i = 0; i <= vertexCount; ++i) {
        auto k = size_t(i);
        if (i == 0) {
            helpers[0] = transform().position();
            helpersQ[0] = transform().rotation();
        } else {
            // The point before has already moved this frame, wave included, so this one trails its
            // new place.
            helpers[k] = glm::mix(helpers[k], helpers[k - 1] + step, Fraction(dt * 10.0 * fallowPosSpeed));
            helpersQ[k] = glm::slerp(helpersQ[k], helpersQ[k - 1], Fraction(dt * 10.0 * fallowRoatSpeed));
        }
        // The phase grows inside the loop, by 1/2, 1/3, 1/4 of dt * Anispeed and so on along the
        // ribbon. a_cycle is 1800 whole sine periods, so restarting at 0 hardly shifts the wave.
        a += dt * Anispeed / float(i + 2);
        if (a > a_cycle) a = 0;
        ani_fudu = ac.Evaluate(vertexCount > 1 ? float(i) / float(vertexCount - 1) : 0.0f);
        helpers[k] += helpersQ[k] * Vector3(0, std::sin(a - ani_offset * float(i)) * ani_fudu * 0.5f, 0);
        if (line) line->SetPosition(i, helpers[k]);
    }
}

void UVChainLightning::OnCreate() {
    _lineRender = gameObject().GetComponent<orvel::LineRenderer>();
    _linePosList.clear();
}

void UVChainLightning::Collect(Vector3 p, Vector3 q, float d, int depth) {
    // The defaults halve 15 to 7.5, 3.75, 1.875 and 0.9375, which is below 1: 16 segments, or 17
    // points with the end that OnUpdate adds. Only p is stored, since q is the next segment's p.
    // The negated test also stops on NaN.
    if (!(d >= detail) || depth >= kMaxHalvings) {
        _linePosList.push_back(p);
        return;
    }
    Vector3 m = (p + q) * 0.5f;
    m.x += (actors::RandomValue() - 0.5f) * d;
    m.y += (actors::RandomValue() - 0.5f) * d;
    m.z += (actors::RandomValue() - 0.5f) * d;
    Collect(p, m, d / 2, depth + 1);
    Collect(m, q, d / 2, depth + 1);
}

void UVChainLightning::OnUpdate() {
    if (orvel::Time::timeScale() == 0) return;  // the last bolt stays
    _linePosList.clear();
    Vector3 lift(0, yOffset, 0);
    // An end without a node falls back to the world origin.
    Vector3 a = (start ? start->transform().position() : Vector3(0)) + lift;
    Vector3 b = (target ? target->transform().position() : Vector3(0)) + lift;
    Collect(a, b, displacement, 0);
    _linePosList.push_back(b);
    if (auto* line = _lineRender.Get()) line->SetPositions(_linePosList);
}

void LineRebdererAni::OnStart() {
    lineR = gameObject().GetComponent<orvel::LineRenderer>();
    int n = std::max(0, lengthOfLineRenderer);
    posDian.assign(size_t(n), transform().position());
    // n points span n - 1 steps; a single point would divide by zero.
    Vector3 step = n > 1 ? DingDian / float(n - 1) : Vector3(0);
    for (int i = 1; i < n; ++i) posDian[size_t(i)] = posDian[0] + step * float(i);
    if (auto* line = lineR.Get()) line->SetPositions(posDian);
    startTime_ = orvel::Time::time();
}

void LineRebdererAni::OnUpdate() {
    if (posDian.empty()) return;
    int n = int(posDian.size());
    if (Follow) DingDian = transform().forward() * DingDianJuli;
    // At speed 0 each point's sine would keep one value and the wave would stand still.
    if (RaoDongSpeed == 0) RaoDongSpeed = 0.001f;
    posDian[0] = transform().position();
    Quaternion r = FromTo(Vector3(0, 0, 1), DingDian - posDian[0]);
    Vector3 step = n > 1 ? DingDian / float(n - 1) : Vector3(0);
    float t = float(orvel::Time::time() - startTime_), dt = float(orvel::Time::deltaTime());
    auto* line = lineR.Get();
    if (line && line->positionCount() != n) line->SetPositionCount(n);
    if (line) line->SetPosition(0, posDian[0]);
    for (int i = 1; i < n; ++i) {
        auto k = size_t(i);
        float s = std::sin(t * RaoDongSpeed + float(i));
        Vector3 wave = r * (PingPong * s);
        posDian[k] = glm::mix(posDian[k], posDian[k - 1] + step + wave, Fraction(double(dt) * GenSuiSpeed));
        Vector3 jitter(actors::RandomRange(-SuiJi.x, SuiJi.x), actors::RandomRange(-SuiJi.y, SuiJi.y),
                       actors::RandomRange(-SuiJi.z, SuiJi.z));
        // Added after the blend, so the jitter shows at full size; later blends pull it back.
        posDian[k] += r * jitter;
        if (line) line->SetPosition(i, posDian[k]);
    }
}
