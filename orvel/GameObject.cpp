/*
 * Keeps the scene hierarchy: poses are stored relative to the parent, and world values are
 * computed on request along the parent chain, so moving a node leaves no cached pose to refresh.
 * Activity flows downwards: a changed flag or parent ends in UpdateActiveInHierarchy, which
 * reports the object's components to the world and then visits the children. Hooks and message
 * receivers may change the hierarchy while it is being walked, so those walks go over Refs rather
 * than raw pointers. Cloning builds on the same calls, filling an inactive copy before switching
 * it on.
 */
#include "orvel/GameObject.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "orvel/ComponentTypes.h"
#include "orvel/Log.h"
#include "orvel/World.h"

namespace orvel {

// ---- Transform ---------------------------------------------------------------------------

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Climbs from the new parent to its root; meeting this node on the way, or at the very start,
    // means the link would close a loop, and every upward walk such as root() would then never
    // end.
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) {
            Log::Error("SetParent: \"" + owner_->name() + "\" cannot become a child of its own descendant");
            return;
        }
    // The world pose has to be read before parent_ changes, because all three values are computed
    // through the parent chain.
    Vector3 pos = position();
    Quaternion rot = rotation();
    Vector3 scale = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
        if (parent_->owner_->scene_ != owner_->scene_) CurrentWorld().MoveToScene(*owner_, *parent_->owner_->scene_);
    }
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1);
        // World scale is a per-axis product, so the local scale is the quotient: a world scale of
        // 6 under a parent scale of 2 becomes 3. An axis where the parent's scale is 0 cannot be
        // divided and takes the world value.
        localScale_ = Vector3(ps.x ? scale.x / ps.x : scale.x, ps.y ? scale.y / ps.y : scale.y, ps.z ? scale.z / ps.z : scale.z);
    }
    // The new parent may differ in activity from the old one, so the effective state is worked out
    // again once the link is in place.
    owner_->UpdateActiveInHierarchy();
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// A root has no sibling list here and reports 0, the same as a first child.
int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& c = parent_->children_;
    return int(std::find(c.begin(), c.end(), this) - c.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& c = parent_->children_;
    // The node is taken out first, so the index counts positions among the remaining siblings:
    // moving a to 2 in a, b, c gives b, c, a. The clamp uses the shortened size, which makes the
    // end a valid target.
    c.erase(std::find(c.begin(), c.end(), this));
    c.insert(c.begin() + std::clamp<ptrdiff_t>(index, 0, ptrdiff_t(c.size())), this);
}

// Each path part picks the first child with that name and never backtracks: if two children are
// called "a" and only the second has a "b", "a/b" gives null. An empty path returns this node.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->owner_->name() == part) { next = c; break; }
        if (!next) return nullptr;
        t = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(t);
}

// A child's own name is tested before its subtree, and the subtree before the next sibling, so a
// deep match under the first child wins over a later direct child. The starting node itself is not
// tested.
Transform* Transform::FindDeep(std::string_view name) const {
    for (Transform* c : children_) {
        if (c->owner_->name() == name) return c;
        if (Transform* t = c->FindDeep(name)) return t;
    }
    return nullptr;
}

// The walk starts at this node, so a node counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Vector3 Transform::localEulerAngles() const { return EulerFromQuaternion(localRotation_); }
void Transform::SetLocalEulerAngles(const Vector3& degrees) { localRotation_ = QuaternionFromEuler(degrees); }

namespace {
// A node's world pose, all three parts in one walk down from the root (asking each part of the
// parent separately would visit every ancestor once per level below it).
struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};
// The local position is scaled, then rotated, then offset by the parent's pose: local x 3 under an
// unrotated parent at x 10 with scale 2 lands at 16. Scales multiply per axis, so the result holds
// no shear from rotated, uneven scales.
Pose WorldPose(const Transform& t) {
    if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
    Pose p = WorldPose(*t.parent());
    return {p.position + p.rotation * (p.scale * t.localPosition()), p.rotation * t.localRotation(), p.scale * t.localScale()};
}
}  // namespace

Vector3 Transform::position() const { return WorldPose(*this).position; }
Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    // Going upwards, each ancestor is multiplied on the left, which gives root * ... * parent *
    // local, the same order as WorldPose.
    for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
    return q;
}
Vector3 Transform::eulerAngles() const { return EulerFromQuaternion(rotation()); }
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_) s = t->localScale_ * s;
    return s;
}

void Transform::SetPosition(const Vector3& world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}
void Transform::SetRotation(const Quaternion& world) {
    // Solves parent rotation * local = world for the local part, so rotation() gives the requested
    // value back.
    localRotation_ = parent_ ? glm::inverse(parent_->rotation()) * world : world;
}
void Transform::SetEulerAngles(const Vector3& degrees) { SetRotation(QuaternionFromEuler(degrees)); }

Vector3 Transform::forward() const { return rotation() * Vector3(0, 0, 1); }
Vector3 Transform::right() const { return rotation() * Vector3(1, 0, 0); }
Vector3 Transform::up() const { return rotation() * Vector3(0, 1, 0); }

Vector3 Transform::TransformPoint(const Vector3& local) const {
    Pose p = WorldPose(*this);
    return p.position + p.rotation * (p.scale * local);
}
// Undoes TransformPoint in reverse order: subtract the position, turn back, divide by the scale.
// With position 10 and scale 2, world x 16 becomes 3. An axis with scale 0 is left undivided to
// avoid infinities.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    Vector3 s = lossyScale();
    Vector3 v = glm::inverse(rotation()) * (world - position());
    return Vector3(s.x ? v.x / s.x : v.x, s.y ? v.y / s.y : v.y, s.z ? v.z / s.z : v.z);
}
// Applies rotation only; unlike TransformPoint, neither position nor scale has an effect.
Vector3 Transform::TransformDirection(const Vector3& local) const { return rotation() * local; }

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 dir = target - position();
    // A target practically at this position gives no direction, and normalizing a zero vector
    // would put NaN into the rotation, so the old one stays.
    if (glm::length(dir) < 1e-6f) return;
    // The left-handed variant turns +Z towards the target, which is the axis forward() reports.
    SetRotation(glm::quatLookAtLH(glm::normalize(dir), worldUp));
}

void Transform::Translate(const Vector3& delta, bool inWorldSpace) {
    // A local delta is turned by the world rotation but not scaled, so its length is in world
    // units in both modes.
    SetPosition(position() + (inWorldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool inWorldSpace) {
    Quaternion q = QuaternionFromEuler(eulerDegrees);
    // Multiplying on the left turns about the world axes; the local case multiplies on the right
    // and turns about the node's own axes, without needing the parent chain.
    if (inWorldSpace) SetRotation(q * rotation());
    else localRotation_ = localRotation_ * q;
}

// ---- GameObject --------------------------------------------------------------------------

GameObject::GameObject(std::string name) : transform_(*this) { SetName(std::move(name)); }

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    World& world = CurrentWorld();
    auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* go = owned.get();
    // Ownership passes to the world here, so go is taken beforehand. A child is adopted into its
    // parent's scene rather than the active one.
    world.Adopt(std::move(owned), parent ? *parent->owner_->scene_ : world.activeScene());
    // Passing false leaves the fresh local pose as it is, so the object starts at its parent's
    // origin.
    if (parent) go->transform_.SetParent(parent, false);
    return go;
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Warning("SetLayer: layer " + std::to_string(layer) + " of \"" + name() + "\" is outside 0..31");
        layer = std::clamp(layer, 0, 31);
    }
    layer_ = layer;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy();
}

// Effective activity is the object's own flag combined with the parent's effective one. If it has
// not changed, the descent stops, since nothing below can change either: a child switched off
// itself keeps its subtree untouched when its parent is activated.
void GameObject::UpdateActiveInHierarchy() {
    Transform* p = transform_.parent_;
    bool now = activeSelf_ && (!p || p->owner_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;
    // Stored before the hooks run, so they see the new state, and because the children read it in
    // their own update.
    activeInHierarchy_ = now;
    World& world = CurrentWorld();
    // Work on a snapshot: hooks may add or remove components.
    std::vector<Ref<Component>> comps;
    for (auto& c : components_) comps.emplace_back(c.get());
    // A Ref gives null once its component is gone, so one destroyed by an earlier hook is skipped.
    for (auto& r : comps)
        if (Component* c = r.Get()) {
            if (now) world.OnActivated(*c);
            else world.OnDeactivated(*c);
        }
    // Collected only after this object's hooks have run, so children they added or removed are
    // taken into account.
    std::vector<Ref<GameObject>> kids;
    for (auto* t : transform_.children_) kids.emplace_back(t->owner_);
    for (auto& k : kids)
        if (GameObject* g = k.Get()) g->UpdateActiveInHierarchy();
}

const ComponentType* GameObject::TypeFor(const std::type_info& type) { return ComponentTypes::Find(std::type_index(type)); }

// Registration and activation may run code that removes the component or its object, so the Ref is
// made first and c is not touched afterwards; the result says whether the component survived. The
// owner and type are set before the world hears of it. On an inactive object, activation waits for
// UpdateActiveInHierarchy.
bool GameObject::Attach(std::unique_ptr<Component> component, const ComponentType* type) {
    Component* c = component.get();
    Ref<Component> alive(c);
    c->gameObject_ = this;
    c->type_ = type;
    components_.push_back(std::move(component));
    World& world = CurrentWorld();
    world.Register(*c);
    if (activeInHierarchy_) world.OnActivated(*c);
    return bool(alive);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const ComponentType* type = ComponentTypes::Find(typeName);
    // A registered type without an add function cannot be created by name and is handled like an
    // unknown one.
    if (!type || !type->add) {
        Log::Error("AddComponent: no component type \"" + std::string(typeName) + "\" is registered on \"" + name() + "\"");
        return nullptr;
    }
    return type->add(*this);
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    // Matching uses the registered type, so a component without one is passed over here even
    // though the template version can find it.
    for (auto& c : components_)
        if (!c->IsDestroying() && c->type() && c->type()->IsA(typeName)) return c.get();
    return nullptr;
}

void GameObject::CollectInChildren(bool includeInactive, const std::function<void(const GameObject&)>& fn) const {
    // An inactive object ends the search for its whole branch, because no descendant of it can be
    // active in the hierarchy.
    if (!includeInactive && !activeInHierarchy_) return;
    fn(*this);
    for (auto* child : transform_.children()) child->gameObject().CollectInChildren(includeInactive, fn);
}

bool GameObject::SendMessage(std::string_view message, const std::any& arg, bool requireReceiver) {
    // Receivers may add or remove components, so the message goes to those present at the start; a
    // component added meanwhile does not get it.
    std::vector<Ref<Component>> comps;
    comps.reserve(components_.size());
    for (auto& c : components_) comps.emplace_back(c.get());
    bool answered = false;
    // The |= does not short-circuit: later components still receive the message after one has
    // answered.
    for (auto& r : comps)
        if (Component* c = r.Get(); c && !c->IsDestroying())
            answered |= c->ReceiveMessage(message, arg);
    if (!answered && requireReceiver)
        Log::Error("SendMessage " + std::string(message) + " has no receiver on \"" + name() + "\"");
    return answered;
}

bool GameObject::BroadcastMessage(std::string_view message, const std::any& arg, bool requireReceiver) {
    // Inner calls pass false for requireReceiver, so a missing receiver is reported once, for the
    // object the broadcast started at, and not for each descendant.
    bool answered = SendMessage(message, arg, false);
    std::vector<Ref<GameObject>> kids;
    for (auto* t : transform_.children()) kids.emplace_back(&t->gameObject());
    for (auto& k : kids)
        if (GameObject* g = k.Get()) answered |= g->BroadcastMessage(message, arg, false);
    if (!answered && requireReceiver)
        Log::Error("BroadcastMessage " + std::string(message) + " has no receiver on \"" + name() + "\"");
    return answered;
}

GameObject* GameObject::Find(std::string_view name) {
    size_t slash = name.find('/');
    std::string_view first = name.substr(0, slash);
    GameObject* found = nullptr;
    // The walk cannot be stopped from inside, so !found keeps the first match. With a slash in the
    // name, the first part must be a root: "a/b" ignores an "a" that has a parent, while plain "a"
    // matches at any depth.
    CurrentWorld().ForEachObject([&](GameObject& go) {
        if (!found && !go.destroying_ && go.activeInHierarchy_ && go.name() == first &&
            (slash == std::string_view::npos || !go.transform_.parent_))
            found = &go;
    });
    if (found && slash != std::string_view::npos) {
        Transform* t = found->transform_.Find(name.substr(slash + 1));
        // The path search ignores activity, so the object it ends at is checked here.
        return t && t->owner_->activeInHierarchy_ ? t->owner_ : nullptr;
    }
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    CurrentWorld().ForEachObject([&](GameObject& go) {
        if (!found && !go.destroying_ && go.activeInHierarchy_ && go.tag_ == tag) found = &go;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    // Uses the same filter as FindWithTag but keeps every match; the vector is empty when there is
    // none.
    CurrentWorld().ForEachObject([&](GameObject& go) {
        if (!go.destroying_ && go.activeInHierarchy_ && go.tag_ == tag) out.push_back(&go);
    });
    return out;
}

// ---- free functions ----------------------------------------------------------------------

void Destroy(Object* object, double delaySeconds) {
    if (object) CurrentWorld().Destroy(*object, delaySeconds);
}

void DestroyImmediate(Object* object) {
    if (object) CurrentWorld().DestroyNow(*object);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // Given a child, the whole tree it belongs to is moved, starting at its root.
    GameObject* root = &object->transform().root()->gameObject();
    if (root != object) Log::Warning("DontDestroyOnLoad only works for root objects; keeping \"" + root->name() + "\"");
    CurrentWorld().MoveToScene(*root, CurrentWorld().persistentScene());
}

// Fills `to` and its subtree but leaves the active flag of `to` to the caller. `to` should be
// inactive in the hierarchy, or Attach would activate components before their fields are set.
static void CopyInto(const GameObject& from, GameObject& to) {
    to.SetTag(from.tag());
    to.SetLayer(from.layer());
    to.transform().SetLocalPosition(from.transform().localPosition());
    to.transform().SetLocalRotation(from.transform().localRotation());
    to.transform().SetLocalScale(from.transform().localScale());
    for (auto& c : from.components()) {
        if (c->IsDestroying()) continue;
        const ComponentType* type = c->type();
        if (!type || !type->add) {
            Log::Warning("Instantiate: component " + std::string(c->typeName()) + " of \"" + from.name() +
                         "\" is not a registered type and is not copied");
            continue;
        }
        Component* copy = type->add(to);
        if (!copy) continue;
        // Each type lists its own fields, so the base chain is followed to copy inherited ones
        // too.
        for (const ComponentType* t = type; t; t = t->base)
            for (auto& f : t->fields)
                if (f.kind != FieldKind::Object) f.set(*copy, f.get(*c));
        copy->SetEnabled(c->enabled());
    }
    for (auto* child : from.transform().children()) {
        GameObject* kid = GameObject::Create(child->gameObject().name(), &to.transform());
        // The child is created under an inactive parent, so setting its own flag activates nothing
        // yet.
        kid->SetActive(child->gameObject().activeSelf());
        CopyInto(child->gameObject(), *kid);
    }
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    GameObject* copy = GameObject::Create(original.name() + "(Clone)", parent);
    copy->SetActive(false);  // components see their fields before their OnCreate
    CopyInto(original, *copy);
    // Activates the finished copy from the top down. The original's own flag is used, not its
    // effective state, so the new parent decides the rest.
    copy->SetActive(original.activeSelf());
    return copy;
}

}  // namespace orvel
