#pragma once
// Every engine object (scene objects, components, assets) has a generation-checked id, so that
// references held across frames (by other components or by scripts) detect destruction instead
// of dangling.
#include <cstdint>
#include <string>

namespace orvel {

struct ObjectId {
    uint32_t slot = 0;
    uint32_t generation = 0;  // 0: no object
    bool operator==(const ObjectId&) const = default;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // The live object with this id, or null when it is gone (or never was).
    static Object* Find(ObjectId id);
    // Number of live objects (diagnostics, leak checks in tests).
    static size_t LiveCount();

private:
    ObjectId id_;
    std::string name_;
};

// A weak reference: Get() yields null once the object is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object), id_(object ? object->id() : ObjectId{}) {}
    template <class U>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return ptr_ && Object::Find(id_) == static_cast<const Object*>(ptr_) ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectId id() const { return id_; }
    // True when it once referred to an object (that may now be gone).
    bool WasSet() const { return ptr_ != nullptr; }
    void Reset() { *this = Ref(); }

    bool operator==(const Ref& other) const { return id_ == other.id_; }

private:
    T* ptr_ = nullptr;
    ObjectId id_;
};

}  // namespace orvel
