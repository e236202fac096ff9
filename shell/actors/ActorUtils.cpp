/*
 * Changes actor objects in place for the game scripts: swaps attached models, recolours materials,
 * moves the dead, and starts or stops effects and mounts. No state is kept here; it lives in the
 * object tree, found again by node name, and in components such as EffectCtrl, TracerCtrl and
 * HorseCtrl, which are reused when present. Attaching follows one order: return the old object to
 * the pool or stop it, then name, parent and place the new one. Names are therefore the link
 * between calls, and renaming a node cuts it off from later ones.
 */
#include "shell/actors/ActorUtils.h"

#include <stdexcept>

#include "orvel/anim/Animator.h"
#include "orvel/nav/NavMeshAgent.h"
#include "orvel/render/Material.h"
#include "orvel/render/Renderer.h"
#include "shell/actors/EffectCtrl.h"
#include "shell/actors/Props.h"
#include "shell/actors/TracerCtrl.h"
#include "shell/resources/PoolManager.h"
#include "tween/Tween.h"

using orvel::GameObject;
using orvel::Transform;
using orvel::Vector3;

namespace {

// Any other value, such as 0, switches both kinds of shadow off in SetShadow.
constexpr int kShadowBlob = 1, kShadowRealtime = 2;

// Reuses a component already on the object, so an effect or actor that passes through here
// repeatedly does not collect duplicates.
template <class T>
T& TakeOrAdd(GameObject& go) {
    if (auto* c = go.GetComponent<T>()) return *c;
    return *go.AddComponent<T>();
}

void ResetLocal(Transform& t) {
    t.SetLocalPosition(Vector3(0));
    t.SetLocalRotation(orvel::Quaternion(1, 0, 0, 0));
    t.SetLocalScale(Vector3(1));
}

GameObject& Required(GameObject* go, const char* what) {
    if (!go) throw std::invalid_argument(std::string(what) + " needs an effect object");
    return *go;
}

// Every renderer below the actor whose own material has `property`, in the engine's order.
template <class F>
void ForEachColoured(GameObject& actor, std::string_view property, F&& fn) {
    for (auto* r : actor.GetComponentsInChildren<orvel::Renderer>(true))
        for (auto& m : r->materials())
            if (m && m->HasProperty(property)) {
                fn(*r, *m);
                // Only the first matching material of each renderer is handled, so `fn` runs at
                // most once per renderer.
                break;
            }
}

// Does nothing unless the HorseCtrl is enabled, so the Model node keeps its local transform when
// the actor was not riding. The horse object itself stays where it is.
void Dismount(GameObject& actor) {
    auto* horse = actor.GetComponent<HorseCtrl>();
    if (!horse || !horse->enabled()) return;
    horse->modelTr.Reset();
    horse->rideTr.Reset();
    horse->SetEnabled(false);
    if (Transform* model = actor.transform().Find("Model")) ResetLocal(*model);
}

void Mount(GameObject& actor, Transform& horse) {
    auto& ctrl = TakeOrAdd<HorseCtrl>(actor);
    Transform* ride = ActorUtils::FindChildRecursion(&horse, "ride");
    // A horse without a "ride" node leaves the control's references and enabled state as they
    // were.
    if (!ride) return;
    Transform* model = ActorUtils::FindChild(&actor.transform(), "Model");
    ctrl.modelTr = model ? &model->gameObject() : nullptr;
    ctrl.rideTr = &ride->gameObject();
    // Enabled last, once both references point at the new horse. A missing Model gives a null
    // modelTr but still mounts.
    ctrl.SetEnabled(true);
}

// Shared by DeadFly and DeadDown; `name` only serves the error text. The agent is switched off
// before the tween starts so that the two don't both steer the position, and nothing here switches
// it on again.
void DeathMotion(GameObject* actor, const Vector3& endPos, float duration, float delay, const char* name) {
    if (!actor) return;
    // The actor's own node, wherever it hangs (an actor under a container keeps its agent).
    auto* agent = actor->GetComponent<orvel::NavMeshAgent>();
    if (!agent) throw std::invalid_argument(std::string("ActorUtils.") + name + ": the actor has no navigation agent");
    agent->SetEnabled(false);
    Transform* t = &actor->transform();
    tween::Animate([t] { return t->position(); }, [t](Vector3 p) { t->SetPosition(p); }, endPos, duration)
        .SetDelay(delay)
        .SetTarget(actor);
}

}  // namespace

Transform* ActorUtils::FindChildRecursion(Transform* t, const std::string& name) {
    if (!t) return nullptr;
    for (Transform* child : t->children()) {
        if (child->gameObject().name() == name) return child;
        if (Transform* deep = FindChildRecursion(child, name)) return deep;
    }
    return nullptr;
}

// The two modes differ on a null node: the recursive search returns null, the direct one throws.
Transform* ActorUtils::FindChild(Transform* trNode, const std::string& nodeName, bool isRecursion) {
    if (isRecursion) return FindChildRecursion(trNode, nodeName);
    if (!trNode) throw std::invalid_argument("ActorUtils.FindChild needs a node");
    for (Transform* child : trNode->children())
        if (child->gameObject().name() == nodeName) return child;
    return nullptr;
}

// Overwrites the layer of the whole subtree, including descendants that had a different one.
void ActorUtils::SetLayer(GameObject* go, int layer) {
    if (!go) return;
    go->SetLayer(layer);
    for (Transform* child : go->transform().children()) SetLayer(&child->gameObject(), layer);
}

GameObject* ActorUtils::ChangePartModel(GameObject* actor, const std::string& partName, GameObject* objPrefab) {
    if (!actor) return nullptr;
    Transform* part = FindChildRecursion(&actor->transform(), partName);
    if (!part) return nullptr;
    std::string name = partName + "_model";
    // Searched before the new model is attached under the same name, so the match is the old one.
    // For part "Weapon" the node is "Weapon_model". A null objPrefab therefore just removes the
    // model.
    if (Transform* old = FindChildRecursion(part, name)) PoolManager::Put(old);
    if (!objPrefab) return nullptr;
    objPrefab->SetName(name);
    objPrefab->transform().SetParent(part);
    // Must follow SetParent, because the local values are relative to the part node.
    ResetLocal(objPrefab->transform());
    return objPrefab;
}

// Rebinds the mesh to another skeleton by bone name, searching from the top of the target's
// hierarchy rather than from the target. The root node itself is never matched.
void ActorUtils::ShareSkeletonInstanceWith(orvel::SkinnedMeshRenderer* selfSkin, GameObject* target) {
    if (!selfSkin || !target) throw std::invalid_argument("ActorUtils.ShareSkeletonInstanceWith needs a mesh and a target");
    Transform* root = target->transform().root();
    std::vector<orvel::Ref<GameObject>> bones;
    bones.reserve(selfSkin->bones.size());
    for (auto& bone : selfSkin->bones) {
        GameObject* own = bone.Get();
        Transform* found = own ? FindChildRecursion(root, own->name()) : nullptr;
        // An unmatched bone keeps its slot as null. Skin weights refer to bones by index, so
        // leaving it out would shift all later bones.
        bones.emplace_back(found ? &found->gameObject() : nullptr);
    }
    selfSkin->bones = std::move(bones);
}

void ActorUtils::SetShadow(GameObject* actor, int shadowType, float scale) {
    if (!actor) return;
    for (auto* r : actor->GetComponentsInChildren<orvel::Renderer>(true)) r->castShadows = shadowType == kShadowRealtime;
    if (Transform* shadow = actor->transform().Find("shadow")) {
        shadow->gameObject().SetActive(shadowType == kShadowBlob);
        shadow->SetLocalScale(Vector3(scale));
    }
}

// Returns the colour the last matching renderer had, or opaque black if none matched. Renderers
// with differing colours can't all be restored from that one value.
orvel::Color ActorUtils::HighLight(GameObject* actor, const orvel::Color& color) {
    orvel::Color previous{0, 0, 0, 1};
    if (!actor) return previous;
    ForEachColoured(*actor, "_HeightColor", [&](orvel::Renderer&, orvel::Material& m) {
        previous = m.GetColor("_HeightColor");
        m.hideFlags = orvel::kDontSave;
        m.SetColor("_HeightColor", color);
    });
    return previous;
}

void ActorUtils::SelectionColor(GameObject* actor, const orvel::Color& color) {
    if (!actor) return;
    ForEachColoured(*actor, "_SelectionColor", [&](orvel::Renderer&, orvel::Material& m) {
        m.hideFlags = orvel::kDontSave;
        m.SetColor("_SelectionColor", color);
    });
}

void ActorUtils::DeadFly(GameObject* actor, const Vector3& endPos, float time) { DeathMotion(actor, endPos, time, 0, "DeadFly"); }

void ActorUtils::DeadDown(GameObject* actor, const Vector3& endPos, float duration, float delay) {
    DeathMotion(actor, endPos, duration, delay, "DeadDown");
}

// Stops the motion where it is looked up by target; the navigation agent that DeathMotion disabled
// stays disabled.
void ActorUtils::ClearDeadAnim(GameObject* actor) {
    if (actor) tween::KillByTarget(actor, false);
}

GameObject* ActorUtils::PlaySceneEffect(GameObject* effObj, const Vector3& pos, float scale, float _duration) {
    auto& fx = TakeOrAdd<EffectCtrl>(Required(effObj, "ActorUtils.PlaySceneEffect"));
    effObj->transform().SetLocalScale(Vector3(scale));
    effObj->transform().SetPosition(pos);
    // Clears the target of an earlier use, since the EffectCtrl may be a reused one.
    fx.SetTarget(nullptr);
    fx.Play();
    // Only the sign of _duration counts: the effect lasts its own measured duration.
    if (_duration >= 0) fx.StartReturn(fx.totalDuration);
    return effObj;
}

GameObject* ActorUtils::PlayEffect(GameObject* actor, GameObject* effObj, float scale, int type, float _duration,
                                   bool syncRotation, Transform* targetTarsform) {
    if (!actor) return nullptr;
    auto& fx = TakeOrAdd<EffectCtrl>(Required(effObj, "ActorUtils.PlayEffect"));
    Transform& t = effObj->transform();
    t.SetParent(actor->transform().parent(), true);
    // The effect becomes the actor's sibling, so both local scales are in the same space. Only the
    // actor's x scale counts: 1.5 with `scale` 2 gives 3 on all axes.
    t.SetLocalScale(Vector3(actor->transform().localScale().x * scale));
    // Without a target the effect follows the actor's own node, not the top of its hierarchy.
    Transform* target = targetTarsform ? targetTarsform : &actor->transform();
    // Type 1 places the effect once at the actor, ignoring targetTarsform. Type 2 follows the
    // target with its rotation, whatever syncRotation says. Type 3 follows the position, keeps the
    // effect's starting rotation and lets syncRotation decide the rest. Other values leave
    // position and target alone, but the effect still plays.
    switch (type) {
        case 1:
            t.SetPosition(actor->transform().position());
            t.SetRotation(actor->transform().rotation());
            fx.IsSyncRotation = false;
            fx.SetTarget(nullptr);
            break;
        case 2:
            t.SetPosition(target->position());
            t.SetRotation(target->rotation());
            fx.IsSyncRotation = true;
            fx.SetTarget(target);
            break;
        case 3:
            t.SetPosition(target->position());
            fx.IsSyncRotation = syncRotation;
            fx.SetTarget(target);
            break;
        default: break;
    }
    fx.Play();
    if (_duration >= 0) fx.StartReturn(fx.totalDuration);
    return effObj;
}

void ActorUtils::StopEffect(GameObject* effObj, bool isFocre) {
    if (!effObj) return;
    if (auto* fx = effObj->GetComponent<EffectCtrl>()) fx->Stop(isFocre ? 0 : fx->totalDuration);
}

GameObject* ActorUtils::PlayEffectOnBone(GameObject* actor, const std::string& partName, GameObject* effectObj,
                                         float scale, int type, float _duration, bool syncRotation) {
    Transform* bone = actor ? FindChildRecursion(&actor->transform(), partName) : nullptr;
    if (!bone) {
        // The effect object is handed back to the pool when the actor or bone is missing, so the
        // caller must not go on using it after a null result.
        PoolManager::Put(effectObj);
        return nullptr;
    }
    std::string nodeName = partName + "_effect";
    // Runs before the null test on effectObj, so passing none stops the effect already on the
    // bone.
    if (Transform* attached = FindChild(bone, nodeName)) StopEffect(&attached->gameObject(), true);
    if (!effectObj) return nullptr;
    GameObject* eff = PlayEffect(actor, effectObj, scale, type, _duration, syncRotation, bone);
    // Only a rotation-synced effect is named and hung on the bone, so only such an effect is found
    // and stopped by the next call. ResetLocal also sets its local scale to 1, replacing the one
    // PlayEffect computed.
    if (eff && syncRotation) {
        eff->SetName(nodeName);
        eff->transform().SetParent(bone);
        ResetLocal(eff->transform());
    }
    return eff;
}

void ActorUtils::TraceTarget(GameObject* effObj, GameObject* targetObj, float totalTime) {
    if (!effObj || !targetObj) return;
    auto& tracer = TakeOrAdd<TracerCtrl>(*effObj);
    tracer.target = targetObj;
    tracer.totalTime = totalTime;
    tracer.Play();
}

// Uses the horse already attached; dismounting leaves it attached, so a later call can mount it
// again.
void ActorUtils::SetHorse(GameObject* actor, bool isMount) {
    if (!actor) return;
    if (!isMount) return Dismount(*actor);
    if (Transform* horse = actor->transform().Find("Horse")) Mount(*actor, *horse);
}

void ActorUtils::SetHorse(GameObject* actor, GameObject* horseObj) {
    if (!actor) return;
    // Returned before the new horse takes the name, so later look-ups of "Horse" meet just one.
    if (Transform* old = FindChild(&actor->transform(), "Horse")) PoolManager::Put(old);
    if (!horseObj) return Dismount(*actor);
    horseObj->SetName("Horse");
    Transform& h = horseObj->transform();
    h.SetParent(&actor->transform(), true);
    h.SetLocalPosition(Vector3(0));
    h.SetLocalRotation(orvel::Quaternion(1, 0, 0, 0));
    // As first child, the horse is also searched first by FindChildRecursion from the actor: a
    // node name that horse and rider share resolves to the horse's.
    h.SetSiblingIndex(0);
    Mount(*actor, h);
}

std::vector<std::string> ActorUtils::getAnimatorParameters(orvel::Animator* anim) {
    if (!anim) throw std::invalid_argument("ActorUtils.getAnimatorParameters needs an animator");
    std::vector<std::string> names;
    for (auto& p : anim->parameters()) names.push_back(p.name);
    return names;
}
