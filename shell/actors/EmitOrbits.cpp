/*
 * Builds ten fixed keyframe lists on first request and hands out pointers into them. Arc samples
 * smooth curves for the bent paths, while the straight ones come from short loops. All holds the
 * single set of tables, and Orbit and OrbitOffset look up the same number in it, so a path and its
 * height stay paired.
 */
#include "shell/actors/EmitOrbits.h"

#include <array>

#include "orvel/anim/AnimationCurve.h"

namespace emit {
namespace {

using Path = std::vector<EmitPathNode>;

// Positions through the given (keyframe index, point) pairs on a smooth curve per axis.
std::vector<orvel::Vector2> Arc(int count, std::vector<std::pair<int, orvel::Vector2>> points) {
    std::vector<double> xs, ys;
    for (auto& [i, p] : points) xs.insert(xs.end(), {double(i), p.x}), ys.insert(ys.end(), {double(i), p.y});
    auto cx = orvel::AnimationCurve::FromPairs(xs), cy = orvel::AnimationCurve::FromPairs(ys);
    std::vector<orvel::Vector2> out;
    // Samples at whole indices 0 to count - 1, so element 6 falls on the point given for index 6.
    // Callers give a point at both ends, so nothing is read outside the curve.
    for (int i = 0; i < count; ++i) out.emplace_back(cx.Evaluate(float(i)), cy.Evaluate(float(i)));
    return out;
}

Path Orbit1() {
    auto arc = Arc(20, {{0, {0, 0}}, {1, {0, -0.05f}}, {2, {0.05f, -0.05f}}, {3, {0.05f, 2}}, {6, {21.95f, -33.7f}},
                        {11, {68.95f, -70.8f}}, {15, {106.05f, -61.95f}}, {19, {141.55f, 2.2f}}});
    Path p;
    for (int i = 0; i < 29; ++i) {
        EmitPathNode n;
        n.xy = i < 4 ? std::array<orvel::Vector2, 4>{{{0, 0}, {0, -0.05f}, {0.05f, -0.05f}, {0.05f, 2}}}[size_t(i)]
               : i < 20 ? arc[size_t(i)]
               : i < 28 ? orvel::Vector2(143.8f, 11.05f)
                        : orvel::Vector2(144, 11);
        // Scale drops from 2.007 to about 0.888 in one frame, then shrinks evenly: frame 10 gets
        // 0.8884 - 0.3901 * 9 / 19, about 0.704.
        if (i == 0) n.scaleX = n.scaleY = 2.007f;
        else if (i == 1) n.scaleX = 0.8884f, n.scaleY = 0.8879f;
        else n.scaleX = n.scaleY = i >= 20 ? 0.4983f : 0.8884f + (0.4983f - 0.8884f) * float(i - 1) / 19;
        static constexpr float kFade[] = {0.88f, 0.75f, 0.63f, 0.5f, 0.38f, 0.25f, 0.13f, 0.13f};
        // Frames 21 to 28 read kFade[0] to kFade[7], so the table's length must match the loop's
        // 29 frames.
        n.alpha = i < 21 ? 1 : kFade[i - 21];
        p.push_back(n);
    }
    return p;
}

Path Orbit2() {
    Path p;
    for (float s : {0.2f, 0.9f, 1.3f, 1.5f, 1.5f, 1.3f, 0.9f}) p.push_back({{0, 0}, s, s, 1});
    // The first rising frame stays opaque, then alpha loses 0.05 a frame: j = 1 gives 0.9 at y -8,
    // j = 16 gives 0.15 at y -68.
    for (int j = 0; j < 17; ++j) p.push_back({{0, -4.0f * float(j + 1)}, 1, 1, j == 0 ? 1 : 0.95f - 0.05f * float(j)});
    p.push_back({{0, -70}, 1, 1, 0.1f});
    return p;
}

Path Orbit3() {
    auto arc = Arc(24, {{0, {0.85f, -26.95f}}, {7, {16.45f, -99.55f}}, {14, {50.15f, -107}}, {23, {88, -104}}});
    Path p;
    for (auto& xy : arc) p.push_back({xy, 1, 1, 1});
    return p;
}

Path Orbit4() {
    Path p;
    for (float s : {0.2f, 0.9f, 2.0f, 1.6f, 1.2f, 0.8f}) p.push_back({{0, 0}, s, s, 1});
    for (int i = 0; i < 16; ++i) p.push_back({{0, 0}, 0.7f, 0.7f, 1});
    for (int j = 0; j < 12; ++j) p.push_back({{0, -4.0f * float(j + 1)}, 0.7f, 0.7f, j == 0 ? 1 : 0.95f - 0.05f * float(j)});
    return p;
}

Path Orbit5() {
    Path p;
    for (int k = 0; k < 24; ++k) p.push_back({{0, 3.0f * float(k)}, 0.5f, 0.5f, k < 6 ? 1 : 0.95f - 0.05f * float(k - 6)});
    return p;
}

Path Orbit6() {
    static constexpr float kFade[] = {0.9f, 0.7f, 0.5f, 0.3f, 0.1f};
    Path p;
    for (int k = 0; k < 30; ++k) p.push_back({{0, -2.0f * float(k)}, 1, 1, k < 25 ? 1 : kFade[k - 25]});
    return p;
}

struct Tables {
    // Orbits 7 to 10 are separate copies of orbit 3's path. Index is orbit number minus one, here
    // and in offsets.
    std::array<Path, kOrbitCount> paths{Orbit1(), Orbit2(), Orbit3(), Orbit4(), Orbit5(), Orbit6(),
                                        Orbit3(), Orbit3(), Orbit3(), Orbit3()};
    std::array<float, kOrbitCount> offsets{2, 2, 2, 1, 1, 0, 2, 2, 2, 2};
};

const Tables& All() {
    static const Tables tables;  // immutable once built
    return tables;
}

}  // namespace

const std::vector<EmitPathNode>* Orbit(int number) {
    // The pointer outlives the call because the tables sit in a function-local static.
    return number >= 1 && number <= kOrbitCount ? &All().paths[size_t(number - 1)] : nullptr;
}

float OrbitOffset(int number) { return number >= 1 && number <= kOrbitCount ? All().offsets[size_t(number - 1)] : 0; }

}  // namespace emit
