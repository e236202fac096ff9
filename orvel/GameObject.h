#pragma once
// Scene objects: a name, tag, layer, active flag, a transform in a parent/children hierarchy,
// and components. Objects belong to a scene, which owns them.
#include <memory>
#include <string>
#include <string_view>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/Object.h"

namespace orvel {

class GameObject;
class Scene;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    GameObject& gameObject() const { return *owner_; }

    Transform* parent() const { return parent_; }
    // Reparents; with worldPositionStays the world pose is kept, else the local pose.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    // Moves this node to `index` among its siblings (clamped); roots keep their place.
    void SetSiblingIndex(int index);
    // A direct child by name, or a descendant by path "a/b/c"; null when absent.
    Transform* Find(std::string_view path) const;
    // Any descendant (depth first) with this name.
    Transform* FindDeep(std::string_view name) const;
    bool IsChildOf(const Transform& other) const;

    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p) { localPosition_ = p; }
    void SetLocalRotation(const Quaternion& r) { localRotation_ = r; }
    void SetLocalScale(const Vector3& s) { localScale_ = s; }
    Vector3 localEulerAngles() const;
    void SetLocalEulerAngles(const Vector3& degrees);

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& world);
    void SetRotation(const Quaternion& world);
    void SetEulerAngles(const Vector3& degrees);

    Vector3 forward() const;
    Vector3 right() const;
    Vector3 up() const;
    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const;
    void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Vector3(0, 1, 0));
    void Translate(const Vector3& delta, bool inWorldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool inWorldSpace = false);

private:
    friend class GameObject;
    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
};

class GameObject : public Object {
public:
    // A new object, owned by the active scene, at its root or under `parent`.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    ~GameObject() override;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer);  // 0..31; others are clamped with a warning

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    bool IsDestroying() const { return destroying_; }
    void SetActive(bool active);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto* c = new T(std::forward<Args>(args)...);
        c->hooks_ = Component::HooksOf<T>();
        // Null when the component removed itself (or its object) while being set up.
        return Attach(std::unique_ptr<Component>(c), TypeFor(typeid(T))) ? c : nullptr;
    }
    // Adds a component of a registered type by its name; null (with an error) if unknown.
    Component* AddComponent(std::string_view typeName);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_)
            if (auto* t = GetComponent<T>()) return t;
        for (auto* child : transform_.children())
            if (auto* t = child->gameObject().template GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(includeInactive, [&](const GameObject& go) {
            auto found = go.GetComponents<T>();
            out.insert(out.end(), found.begin(), found.end());
        });
        return out;
    }
    // By registered type name, base types included ("Behaviour" finds a "LuaBehaviour" only if
    // registered as its base).
    Component* GetComponent(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls ReceiveMessage on every component of this object; with requireReceiver a message no
    // component answers logs an error. Returns whether some component answered.
    bool SendMessage(std::string_view message, const std::any& arg = {}, bool requireReceiver = false);
    // The same for this object and every descendant, depth first.
    bool BroadcastMessage(std::string_view message, const std::any& arg = {}, bool requireReceiver = false);

    // An active object with this name in any loaded scene ("a/b" walks children); null when none.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class World;
    friend class Scene;
    friend class Transform;
    explicit GameObject(std::string name);
    bool Attach(std::unique_ptr<Component> component, const ComponentType* type);
    static const ComponentType* TypeFor(const std::type_info& type);
    void CollectInChildren(bool includeInactive, const std::function<void(const GameObject&)>& fn) const;
    void UpdateActiveInHierarchy();

    Transform transform_;
    Scene* scene_ = nullptr;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
    size_t sceneIndex_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

// Destruction is deferred to the end of the frame (or delay seconds later); the object stops
// receiving frame hooks at once. Destroying a scene object destroys its children.
void Destroy(Object* object, double delaySeconds = 0);
void DestroyImmediate(Object* object);
// Keeps a root object (and its children) when another scene replaces the current one.
void DontDestroyOnLoad(GameObject* object);
// Clones a hierarchy with its components (registered field values copied).
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);

}  // namespace orvel
