/*
 * Gives components a presence in Bullet's collision world. Join has the concrete collider make its
 * shape, wraps it in a collision object, poses it and adds it to PhysicsWorld; Leave undoes this
 * in reverse. `object_` is the state they share: it is set exactly while the collider is joined,
 * which makes repeated calls harmless. Shapes are made only on joining, so changed shape settings
 * need Refresh or a new enable. A Rigidbody holds no Bullet body here: it acts on the transform
 * and makes the colliders below it rejoin.
 */
#include "orvel/physics/Collider.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/physics/PhysicsWorld.h"

namespace orvel {
namespace {

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 Ov(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A mesh shape owns its triangle data (Bullet's shape only points at it).
class OwnedMeshShape : public btBvhTriangleMeshShape {
public:
    // The base is initialized before the member, so it takes the raw pointer while `mesh` still
    // owns the data. The move hands over ownership without moving the mesh itself, so Bullet's
    // pointer stays good.
    explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> mesh)
        : btBvhTriangleMeshShape(mesh.get(), true), mesh_(std::move(mesh)) {}

private:
    std::unique_ptr<btTriangleMesh> mesh_;
};

// An n by n grid of floats with unit spacing, height scale 1 and axis 1 (y) up; world size comes
// later from the shape's scaling. The heights are taken by value, so edits to the collider's own
// list do not reach a shape already made.
class OwnedHeightfieldShape : public btHeightfieldTerrainShape {
public:
    OwnedHeightfieldShape(int n, std::vector<float> heights, float minH, float maxH)
        : btHeightfieldTerrainShape(n, n, heights.data(), 1, minH, maxH, 1, PHY_FLOAT, false),
          heights_(std::move(heights)) {}

private:
    std::vector<float> heights_;  // moved in: the data pointer stays where it was
};

}  // namespace

// Both Bullet bases have virtual destructors, so deleting through them also frees the triangles or
// heights held by the owned shapes above.
void BulletDeleter::operator()(btCollisionShape* p) const { delete p; }
void BulletDeleter::operator()(btCollisionObject* p) const { delete p; }

// ---- Collider --------------------------------------------------------------------------

Collider::~Collider() { Leave(); }

// Takes the nearest enabled body, starting at the collider's own object and going up through its
// parents. A disabled body is passed over and the search continues above it.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &gameObject().transform(); t; t = t->parent())
        if (auto* body = t->gameObject().GetComponent<Rigidbody>(); body && body->enabled()) return body;
    return nullptr;
}

// Describes the pose last given to the collision object, and is a default Bounds while the
// collider is not joined.
Bounds Collider::bounds() const {
    if (!object_) return {};
    btVector3 lo, hi;
    object_->getCollisionShape()->getAabb(object_->getWorldTransform(), lo, hi);
    return {Ov(lo), Ov(hi)};
}

void Collider::OnEnable() { Join(); }
void Collider::OnDisable() { Leave(); }
void Collider::OnDestroy() { Leave(); }

// Rebuilds the shape from the current settings. A collider that is not joined stays out, so
// refreshing a disabled one does not bring it in.
void Collider::Refresh() {
    if (!object_) return;
    Leave();
    Join();
}

void Collider::Join() {
    if (object_) return;
    std::string error;
    auto shape = MakeShape(error);
    // Bad settings leave the collider out with a log line instead of failing the object. `object_`
    // stays null, which the other methods take as not joined.
    if (!shape) {
        Log::Error("collider of \"" + gameObject().name() + "\" (" + std::string(typeName()) + ") left out: " + error);
        return;
    }
    shape_ = std::move(shape);
    object_.reset(new btCollisionObject());
    object_->setCollisionShape(shape_.get());
    // Lets code that has only the Bullet object get back to this collider.
    object_->setUserPointer(this);
    // Triggers still take part in overlap tests but do not push anything. The flag is read only
    // here, so changing `isTrigger` takes effect on the next join.
    if (isTrigger) object_->setCollisionFlags(object_->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // The new shape has no scaling yet. Clearing the remembered scale makes one that has not
    // changed since the last join, say 2, 2, 2, count as new, so SyncTransform applies it.
    lastScale_ = Vector3(0);
    SyncTransform();
    // Added last, so that the world first sees the object with its shape, scaling and pose in
    // place.
    PhysicsWorld::Get().Add(*this, *object_);
}

// The world lets go of the object first, then the object goes, and the shape last, since the
// object points at it. Disabling, destroying and the destructor all end here; the first to come
// does the work.
void Collider::Leave() {
    if (!object_) return;
    PhysicsWorld::Get().Remove(*this, *object_);
    object_.reset();
    shape_.reset();
}

// Copies the transform's pose to Bullet; `shape_` and `object_` must exist. Scaling is set only
// when it changed, because for a triangle mesh Bullet then rebuilds its search tree.
void Collider::SyncTransform() {
    const Transform& t = gameObject().transform();
    Vector3 scale = t.lossyScale();
    if (!Finite(scale)) scale = Vector3(1);
    if (scale != lastScale_) {
        // A mirrored object keeps a shape of positive size, while the offset below keeps the sign:
        // with scale.x = -2 the shape is doubled, and a center.x of 1 lands at -2.
        shape_->setLocalScaling(Bt(glm::abs(scale) * ShapeScale()));
        lastScale_ = scale;
    }
    Vector3 position = t.position();
    Quaternion rotation = t.rotation();
    if (!Finite(position)) position = Vector3(0);
    // The offset is in local units, so it is scaled, then rotated, then added. At position 5, 0, 0
    // with scale 2 and no rotation, an offset of 1, 0, 0 puts the shape at 7, 0, 0.
    Vector3 origin = position + rotation * (scale * ShapeOffset());
    btTransform pose;
    pose.setOrigin(Bt(origin));
    pose.setRotation(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w));
    object_->setWorldTransform(pose);
}

// ---- shapes ----------------------------------------------------------------------------

ShapePtr BoxCollider::MakeShape(std::string& error) const {
    if (!Finite(size) || size.x < 0 || size.y < 0 || size.z < 0) {
        error = "size must be three numbers of at least 0";
        return nullptr;
    }
    // Bullet takes half extents, measured from the centre: a side of 2 becomes 1.
    return ShapePtr(new btBoxShape(Bt(size * 0.5f)));
}

ShapePtr SphereCollider::MakeShape(std::string& error) const {
    if (!std::isfinite(radius) || radius < 0) {
        error = "radius must be a number of at least 0";
        return nullptr;
    }
    return ShapePtr(new btSphereShape(radius));
}

ShapePtr CapsuleCollider::MakeShape(std::string& error) const {
    if (!std::isfinite(radius) || !std::isfinite(height) || radius < 0 || height < 0 || direction < 0 || direction > 2) {
        error = "radius and height must be numbers of at least 0 and direction 0, 1 or 2";
        return nullptr;
    }
    // Bullet's capsule height is the distance between the centres of its caps, without the caps.
    // Height 2 with radius 0.5 leaves 1; height 0.5 with the same radius would give -0.5, so it is
    // held at 0 and the capsule becomes a sphere.
    float straight = std::max(0.0f, height - 2 * radius);
    switch (direction) {
        case 0: return ShapePtr(new btCapsuleShapeX(radius, straight));
        case 2: return ShapePtr(new btCapsuleShapeZ(radius, straight));
        // Direction 1, the y axis: the range check above leaves no other value to reach this case.
        default: return ShapePtr(new btCapsuleShape(radius, straight));
    }
}

ShapePtr MeshCollider::MakeShape(std::string& error) const {
    if (vertices.size() % 3 || triangles.size() % 3 || triangles.empty()) {
        error = "vertices must be x, y, z triples and triangles index triples (at least one)";
        return nullptr;
    }
    if (triangles.size() / 3 > kMaxTriangles) {
        error = "more than " + std::to_string(kMaxTriangles) + " triangles";
        return nullptr;
    }
    for (float v : vertices)
        if (!std::isfinite(v)) {
            error = "a vertex is not a finite number";
            return nullptr;
        }
    size_t count = vertices.size() / 3;
    auto mesh = std::make_unique<btTriangleMesh>();
    // Does no range check of its own; it may be called only for indices that the loop below has
    // passed.
    auto vertex = [&](float index) {
        auto i = size_t(index);
        return btVector3(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]);
    };
    for (size_t t = 0; t < triangles.size(); t += 3) {
        for (size_t k = 0; k < 3; ++k) {
            float i = triangles[t + k];
            // Indices are read as floats, so fractions have to be refused: 1.5 names no vertex.
            // The negated comparison catches NaN along with negatives, and comes before the cast
            // to size_t, which neither would survive.
            if (!(i >= 0) || i != std::floor(i) || size_t(i) >= count) {
                error = "triangle " + std::to_string(t / 3) + " names vertex " + std::to_string(i) + " of " + std::to_string(count);
                return nullptr;
            }
        }
        // False keeps repeated vertices, which spares a search through those already added for
        // each corner.
        mesh->addTriangle(vertex(triangles[t]), vertex(triangles[t + 1]), vertex(triangles[t + 2]), false);
    }
    return ShapePtr(new OwnedMeshShape(std::move(mesh)));
}

ShapePtr TerrainCollider::MakeShape(std::string& error) const {
    // Two samples per side are the least that make one cell.
    if (resolution < 2 || resolution > kMaxResolution) {
        error = "resolution must be 2.." + std::to_string(kMaxResolution);
        return nullptr;
    }
    size_t n = size_t(resolution);
    if (heights.size() != n * n) {
        error = "heights must hold resolution × resolution (" + std::to_string(n * n) + ") numbers, not " +
                std::to_string(heights.size());
        return nullptr;
    }
    if (!std::isfinite(size.x) || !std::isfinite(size.z) || size.x <= 0 || size.z <= 0) {
        error = "size.x and size.z must be numbers above 0";
        return nullptr;
    }
    float lo = heights[0], hi = heights[0];
    for (float h : heights) {
        if (!std::isfinite(h)) {
            error = "a height is not a finite number";
            return nullptr;
        }
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    // Kept for ShapeOffset, which needs the height range to place the shape. Join makes the shape
    // before it calls SyncTransform, so the values are current by then.
    minHeight_ = lo;
    maxHeight_ = hi;
    return ShapePtr(new OwnedHeightfieldShape(resolution, heights, lo, hi));
}

// The grid spans (resolution - 1) units per axis before scaling.
Vector3 TerrainCollider::ShapeScale() const {
    // Resolution 101 gives 100 cells, so a size of 100 scales each to 1 unit. The lower bound of 1
    // avoids a division by zero at resolution 1.
    float step = 1.0f / float(std::max(1, resolution - 1));
    return {size.x * step, 1, size.z * step};
}

// Bullet centres a height field on its bounds; the terrain starts at the object's origin.
Vector3 TerrainCollider::ShapeOffset() const {
    // Moves the shape's middle to where the terrain's middle belongs: with size 100 by 100 and
    // heights from 2 to 6, that is 50, 4, 50 from the origin, plus `center`.
    return center + Vector3(size.x * 0.5f, (minHeight_ + maxHeight_) * 0.5f, size.z * 0.5f);
}

// ---- Rigidbody -------------------------------------------------------------------------

void Rigidbody::SetRotation(const Quaternion& rotation) {
    // The freeze covers rotation requested through the body; the transform itself can still be
    // turned directly.
    if (!freezeRotation) transform().SetRotation(rotation);
}

void Rigidbody::MovePosition(const Vector3& position) { transform().SetPosition(position); }

// Switching a body on or off changes what attachedRigidbody finds for the colliders below it, so
// they leave the world and join again.
void Rigidbody::OnEnable() { RefreshColliders(); }
void Rigidbody::OnDisable() { RefreshColliders(); }

void Rigidbody::RefreshColliders() {
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>()) c->Refresh();
}

// ---- registration ----------------------------------------------------------------------

void RegisterPhysicsTypes() {
    // `isTrigger` and `center` are declared once here, and the shape types refer to them by naming
    // Collider as their base. The terrain's height range is not registered, as MakeShape derives
    // it from `heights`.
    ComponentTypes::Register<Collider>("Collider").Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center);
    ComponentTypes::Register<BoxCollider>("BoxCollider").Base<Collider>().Field("size", &BoxCollider::size);
    ComponentTypes::Register<SphereCollider>("SphereCollider").Base<Collider>().Field("radius", &SphereCollider::radius);
    ComponentTypes::Register<CapsuleCollider>("CapsuleCollider")
        .Base<Collider>()
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    ComponentTypes::Register<MeshCollider>("MeshCollider")
        .Base<Collider>()
        .Field("vertices", &MeshCollider::vertices)
        .Field("triangles", &MeshCollider::triangles);
    ComponentTypes::Register<TerrainCollider>("TerrainCollider")
        .Base<Collider>()
        .Field("resolution", &TerrainCollider::resolution)
        .Field("size", &TerrainCollider::size)
        .Field("heights", &TerrainCollider::heights);
    ComponentTypes::Register<Rigidbody>("Rigidbody")
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("freezeRotation", &Rigidbody::freezeRotation);
}

}  // namespace orvel
