#pragma once
// Colliders: the shapes scene objects have in the collision world. A collider takes part while
// it is enabled and its object is active; it follows its object's transform (position, rotation
// and scale). Ray casts hit colliders; triggers report what touches them (Component's
// OnTriggerEnter/Stay/Exit). There are no dynamics: nothing falls or bounces.
//
// The shape data stays readable (size, radius, vertices, heights), so tools and pictures can
// draw what the collision world holds.
#include <memory>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"

class btCollisionObject;
class btCollisionShape;

namespace orvel {

class Rigidbody;

// Bullet's types stay out of this header: their deleters live with the implementation.
struct BulletDeleter {
    void operator()(btCollisionShape* p) const;
    void operator()(btCollisionObject* p) const;
};
using ShapePtr = std::unique_ptr<btCollisionShape, BulletDeleter>;

// World-space bounds.
struct Bounds {
    Vector3 min{0}, max{0};
};

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger = false;
    Vector3 center{0, 0, 0};  // local offset of the shape

    // The rigid body on this object or its nearest ancestor; null when there is none.
    Rigidbody* attachedRigidbody() const;
    // Bounds of the shape as the collision world holds it (after the last update).
    Bounds bounds() const;
    // In the collision world right now.
    bool inWorld() const { return object_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Rebuilds the shape after its fields changed (content sets fields before the collider
    // joins; code that changes a size later calls this).
    void Refresh();

protected:
    // The shape in local units, or null (with `error` set) when the data is unusable.
    virtual ShapePtr MakeShape(std::string& error) const = 0;
    // Offset from the object's origin to the shape's origin, in the object's unscaled frame.
    virtual Vector3 ShapeOffset() const { return center; }
    // The shape's own scaling before the object's scale.
    virtual Vector3 ShapeScale() const { return Vector3(1); }

private:
    friend class PhysicsWorld;
    void Join();
    void Leave();
    void SyncTransform();

    ShapePtr shape_;
    std::unique_ptr<btCollisionObject, BulletDeleter> object_;
    Vector3 lastScale_{0, 0, 0};  // the scaling last given to the shape
};

class BoxCollider : public Collider {
public:
    Vector3 size{1, 1, 1};

protected:
    ShapePtr MakeShape(std::string& error) const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

protected:
    ShapePtr MakeShape(std::string& error) const override;
};

// A capsule along the object's x (0), y (1) or z (2) axis; `height` includes both caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1;

protected:
    ShapePtr MakeShape(std::string& error) const override;
};

// A triangle mesh: `vertices` x, y, z, x, y, z, ...; `triangles` three vertex indices each.
class MeshCollider : public Collider {
public:
    std::vector<float> vertices;
    std::vector<float> triangles;

    static constexpr size_t kMaxTriangles = 1 << 20;

protected:
    ShapePtr MakeShape(std::string& error) const override;
};

// A height field over the object's x-z plane from its origin: `resolution` × `resolution`
// heights (row by row along z, each row along x) spread over `size.x` × `size.z`.
class TerrainCollider : public Collider {
public:
    int resolution = 2;
    Vector3 size{10, 0, 10};  // y is unused: heights are in world units
    std::vector<float> heights;

    static constexpr int kMaxResolution = 4097;

protected:
    ShapePtr MakeShape(std::string& error) const override;
    Vector3 ShapeOffset() const override;
    Vector3 ShapeScale() const override;

private:
    mutable float minHeight_ = 0, maxHeight_ = 0;  // of the shape last made
};

// Marks an object as a moving body: triggers report only pairs in which at least one side has
// a rigid body (static scenery touching a static trigger reports nothing). No forces act on it.
class Rigidbody : public Component {
public:
    bool isKinematic = true;
    bool useGravity = false;
    bool freezeRotation = false;  // a frozen body keeps its rotation: SetRotation is ignored

    // Turns the object unless the rotation is frozen.
    void SetRotation(const Quaternion& rotation);
    void MovePosition(const Vector3& position);

    void OnEnable() override;
    void OnDisable() override;

private:
    void RefreshColliders();  // colliders meet other colliders differently as bodies
};

// Registers the collider and rigid body types with their fields (content may name them).
void RegisterPhysicsTypes();

}  // namespace orvel
