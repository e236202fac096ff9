/*
 * Draws one camera's view of the scene as flat cairo shapes. PaintWorld builds the Projector that
 * turns world positions into picture pixels, paints the background, then the navigation mesh, then
 * walks the object tree of the active and the persistent scene. Helpers such as Segment only add
 * to cairo's current path, and whoever called them strokes it, so each painter must leave the path
 * empty for the next one. Nothing is sorted by depth: what is drawn later covers what came before.
 */
#include "picture/WorldPainter.h"

#include <cmath>
#include <optional>
#include <string>

#include "orvel/GameObject.h"
#include "orvel/anim/Animator.h"
#include "orvel/Scene.h"
#include "orvel/nav/NavMesh.h"
#include "orvel/nav/NavMeshAgent.h"
#include "orvel/physics/Collider.h"
#include "orvel/render/Camera.h"
#include "orvel/render/ParticleSystem.h"
#include "picture/Fonts.h"

namespace picture {
namespace {

// Scales the camera's own pixel grid to the picture and flips y. With a 1920x1080 camera and a
// 960x540 picture, kx and ky are 0.5, so screen point (400, 1000) lands at (200, 540 - 500) =
// (200, 40).
struct Projector {
    const orvel::Camera& camera;
    double kx, ky, height;

    // Picture pixels (y down), or none behind the near plane.
    std::optional<orvel::Vector2> operator()(const orvel::Vector3& world) const {
        orvel::Vector3 s = camera.WorldToScreenPoint(world);
        // Written as a negated "greater than" so that a NaN depth is rejected too. An orthographic
        // camera has practically no depth limit here; a perspective one accepts points from half
        // its near distance on.
        if (!(s.z > (camera.orthographic ? -1e9f : camera.nearClipPlane * 0.5f)) || !std::isfinite(s.x) || !std::isfinite(s.y))
            return std::nullopt;
        return orvel::Vector2(float(s.x * kx), float(height - s.y * ky));
    }
};

// Drops the whole line when either end has no projection; it is not cut at the near plane. Only
// extends the path, so the caller sets colour and width and strokes.
void Segment(cairo_t* cr, const Projector& p, const orvel::Vector3& a, const orvel::Vector3& b) {
    auto pa = p(a), pb = p(b);
    if (!pa || !pb) return;
    cairo_move_to(cr, pa->x, pa->y);
    cairo_line_to(cr, pb->x, pb->y);
}

void PaintNavMesh(cairo_t* cr, const Projector& p) {
    orvel::NavMeshTriangulation mesh = orvel::NavMesh::CalculateTriangulation();
    const auto& v = mesh.vertices;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        int a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        // Indices outside the vertex array skip their triangle instead of reading past its end.
        if (a < 0 || b < 0 || c < 0 || size_t(std::max({a, b, c})) >= v.size()) continue;
        auto pa = p(v[a]), pb = p(v[b]), pc = p(v[c]);
        if (!pa || !pb || !pc) continue;
        cairo_move_to(cr, pa->x, pa->y);
        cairo_line_to(cr, pb->x, pb->y);
        cairo_line_to(cr, pc->x, pc->y);
        cairo_close_path(cr);
    }
    // All triangles form one path, so the translucent fill is laid down once rather than building
    // up where triangles overlap. The preserving fill keeps that path for the outline.
    cairo_set_source_rgba(cr, 0.3, 0.7, 0.9, 0.25);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.3, 0.7, 0.9, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void PaintBounds(cairo_t* cr, const Projector& p, const orvel::Bounds& b) {
    const orvel::Vector3 lo = b.min, hi = b.max;
    // Bits 0, 1 and 2 of the corner number choose high or low x, y and z. Joining each corner to
    // those with one more bit set gives every edge once: corner 0 goes to 1, 2 and 4, corner 3
    // only to 7, 12 edges in all.
    auto corner = [&](int i) { return orvel::Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) Segment(cr, p, corner(i), corner(i | bit));
}

void PaintAgent(cairo_t* cr, const Projector& p, const orvel::GameObject& go, const orvel::NavMeshAgent* agent) {
    const orvel::Vector3 at = go.transform().position();
    if (agent && agent->hasPath()) {
        const auto corners = agent->path().corners;
        for (size_t i = 1; i < corners.size(); ++i) Segment(cr, p, corners[i - 1], corners[i]);
        cairo_set_source_rgba(cr, 1, 0.85, 0.2, 0.9);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // The path line is stroked before this test, so it shows even when the actor itself can't be
    // projected.
    auto foot = p(at);
    if (!foot) return;
    cairo_arc(cr, foot->x, foot->y, 7, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 0.35, 0.25, 0.95);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    UseFont(cr, 14);
    cairo_text_extents_t e;
    cairo_text_extents(cr, go.name().c_str(), &e);
    // Centres the name by its advance width, with the baseline 12 pixels above the marker's
    // centre, clear of its radius of 7.
    cairo_move_to(cr, foot->x - e.x_advance / 2, foot->y - 12);
    cairo_text_path(cr, go.name().c_str());
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
}

// Four 12-pixel strokes through the centre, 45 degrees apart, make an eight-pointed star of fixed
// size at any distance.
void PaintEffect(cairo_t* cr, const Projector& p, const orvel::GameObject& go) {
    auto at = p(go.transform().position());
    if (!at) return;
    for (int i = 0; i < 4; ++i) {
        double a = i * M_PI / 4;
        cairo_move_to(cr, at->x - 6 * std::cos(a), at->y - 6 * std::sin(a));
        cairo_line_to(cr, at->x + 6 * std::cos(a), at->y + 6 * std::sin(a));
    }
    cairo_set_source_rgba(cr, 1, 0.6, 1, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// `inActor`: an ancestor is marked already (an actor's animated model is no second actor).
void PaintObject(cairo_t* cr, const Projector& p, const orvel::GameObject& go, bool inActor) {
    if (!go.activeInHierarchy() || go.IsDestroying()) return;
    // The layer test covers only this object's own drawing; its children are visited regardless
    // and tested by their own layer.
    if (p.camera.ShowsLayer(go.layer())) {
        for (auto* collider : go.GetComponents<orvel::Collider>())
            if (collider->isActiveAndEnabled()) PaintBounds(cr, p, collider->bounds());
        cairo_set_source_rgba(cr, 0.4, 1, 0.4, 0.8);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // Actors: what walks the mesh or is animated.
        auto* agent = go.GetComponent<orvel::NavMeshAgent>();
        auto* animator = go.GetComponent<orvel::Animator>();
        // An enabled agent gets a marker even inside another actor, while an animator gets one
        // only outside. inActor is set only when a marker was due, so an actor on a hidden layer
        // does not suppress an animated child on a shown one.
        if (agent && agent->isActiveAndEnabled()) PaintAgent(cr, p, go, agent), inActor = true;
        else if (!inActor && animator && animator->isActiveAndEnabled()) PaintAgent(cr, p, go, nullptr), inActor = true;
        auto* effect = go.GetComponent<orvel::ParticleSystem>();
        if (effect && effect->isActiveAndEnabled()) PaintEffect(cr, p, go);
    }
    for (const orvel::Transform* child : go.transform().children()) PaintObject(cr, p, child->gameObject(), inActor);
}

}  // namespace

void PaintWorld(cairo_t* cr, const orvel::Camera& camera, int width, int height, bool clear) {
    // At least 1, so that a camera without pixels can't cause a division by zero below.
    const int cw = std::max(1, camera.pixelWidth()), ch = std::max(1, camera.pixelHeight());
    Projector p{camera, double(width) / cw, double(height) / ch, double(height)};
    // Saves source, line width and font for the caller. The path is not part of cairo's saved
    // state, so `cr` should arrive with an empty one.
    cairo_save(cr);
    // A skybox is painted as the plain background colour, and the colour's alpha is replaced by 1.
    if (clear && (camera.clearFlags == orvel::CameraClearFlags::Skybox || camera.clearFlags == orvel::CameraClearFlags::SolidColor)) {
        const orvel::Color c = camera.backgroundColor;
        cairo_set_source_rgba(cr, c.r, c.g, c.b, 1);
        cairo_paint(cr);
    }
    PaintNavMesh(cr, p);
    for (orvel::Scene* scene : {&orvel::SceneManager::GetActiveScene(), &orvel::SceneManager::GetPersistentScene()})
        for (orvel::GameObject* go : scene->GetRootGameObjects()) PaintObject(cr, p, *go, false);
    cairo_restore(cr);
}

}  // namespace picture
