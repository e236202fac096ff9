/*
 * Keeps a list of faded renderers up to date by marking and sweeping. Each update clears the marks
 * and advances the fades, then casts the ray, and Add marks the renderers it finds, creating
 * entries for new ones. Entries left unmarked get their saved materials back and are dropped.
 * OnStart has to find the nodes and the layer first, since without the look node an update does
 * nothing.
 */
#include "shell/camera/TransparentControl.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Time.h"
#include "orvel/assets/Shader.h"
#include "orvel/physics/Collider.h"
#include "orvel/physics/Physics.h"

namespace {
orvel::GameObject* Child(orvel::Transform& parent, const char* name) {
    orvel::Transform* t = parent.Find(name);
    return t && t->parent() == &parent ? &t->gameObject() : nullptr;
}
}  // namespace

void TransparentControl::OnStart() {
    int layer = orvel::LayerMask::NameToLayer("OcclusionTran");
    // Turns the layer number into a bit mask, so layer 8 gives 256. A negative number gives 0,
    // which keeps OnUpdate from casting the ray.
    transparentLayer = layer >= 0 ? 1 << layer : 0;
    look = Child(transform(), "look");
    eye = Child(transform(), "eye");
    // A shader set through the field beforehand is kept.
    if (!occlusionTransparent) occlusionTransparent = orvel::Shader::Find("ZovShader/OcclusionTransparent");
}

void TransparentControl::OnUpdate() {
    orvel::GameObject* lookNode = look.Get();
    if (!lookNode) return;
    float dt = float(orvel::Time::deltaTime());
    for (auto& entry : transparentDic) {
        TransparentParam& p = entry.param;
        p.isTransparent = false;
        for (auto& m : p.materials) {
            p.currentFadeTime += dt;
            float t = fadeInTime > 0 ? std::clamp(p.currentFadeTime / fadeInTime, 0.0f, 1.0f) : 1.0f;
            orvel::Color c = m->GetColor("_Color");
            // The alpha goes from 1 down to destTransparent: with 0.2, halfway through (t = 0.5)
            // it is 1 - 0.8 * 0.5 = 0.6. A fadeInTime of 0 goes there at once.
            c.a = 1 + (destTransparent - 1) * t;
            m->SetColor("_Color", c);
        }
    }

    if (orvel::GameObject* eyeNode = eye.Get(); eyeNode && transparentLayer) {
        orvel::Vector3 from = eyeNode->transform().position();
        orvel::Vector3 to = lookNode->transform().position() + orvel::Vector3(0, height, 0);
        float distance = glm::length(to - from);
        // With both points in the same place the ray would have no direction.
        if (distance > 0)
            for (auto& hit : orvel::Physics::RaycastAll(from, to - from, distance, transparentLayer))
                if (orvel::Collider* collider = hit.collider.Get())
                    for (orvel::Renderer* r : collider->gameObject().GetComponentsInChildren<orvel::Renderer>(true)) Add(*r);
    }

    std::erase_if(transparentDic, [](Faded& entry) {
        if (entry.param.isTransparent) return false;
        // A renderer destroyed in the meantime has nothing to restore; its entry is simply
        // removed.
        if (orvel::Renderer* r = entry.renderer.Get()) r->SetSharedMaterials(entry.param.sharedMats);
        return true;
    });
}

// A renderer can be reached through several colliders, or frame after frame. The search finds its
// existing entry, so its fade goes on and the see-through materials are not saved as its
// originals.
void TransparentControl::Add(orvel::Renderer& renderer) {
    auto it = std::find_if(transparentDic.begin(), transparentDic.end(),
                           [&](const Faded& f) { return f.renderer.Get() == &renderer; });
    if (it == transparentDic.end()) {
        Faded f{&renderer, {}};
        f.param.sharedMats = renderer.sharedMaterials();
        f.param.materials = renderer.materials();
        for (auto& m : f.param.materials)
            if (m) m->SetShader(occlusionTransparent);
        // Empty material slots are dropped here because the fade loop in OnUpdate uses each
        // pointer without a test.
        std::erase(f.param.materials, nullptr);
        transparentDic.push_back(std::move(f));
        // push_back may move the storage and invalidates the old end iterator, so the position is
        // taken anew.
        it = transparentDic.end() - 1;
    }
    it->param.isTransparent = true;
}

void TransparentControl::RegisterType() {
    orvel::ComponentTypes::Register<TransparentControl>("TransparentControl")
        .Field(orvel::FieldInfo{"occlusionTransparent", orvel::FieldKind::String,
                                [](const orvel::Component& c) {
                                    auto& s = static_cast<const TransparentControl&>(c).occlusionTransparent;
                                    return orvel::FieldValue(s ? s->shaderName() : std::string());
                                },
                                [](orvel::Component& c, const orvel::FieldValue& v) {
                                    static_cast<TransparentControl&>(c).occlusionTransparent =
                                        orvel::Shader::Find(std::get<std::string>(v));
                                }})
        .Field("height", &TransparentControl::height)
        .Field("destTransparent", &TransparentControl::destTransparent)
        .Field("fadeInTime", &TransparentControl::fadeInTime);
}
