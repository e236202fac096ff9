/*
 * Drives two independent kinds of camera. WaypointCam fills a per-engine list of nodes and FlyCam
 * steers through it in a loop, so FlyCam stands still while that list is empty. MouseLook turns
 * its own node from mouse movement and keeps the pitch in rotationY between frames.
 */
#include "shell/actors/SceneCameras.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "orvel/Engine.h"
#include "orvel/Input.h"
#include "orvel/Time.h"
#include "orvel/physics/Collider.h"

namespace {
struct Waypoints {
    std::vector<orvel::Ref<orvel::GameObject>> nodes;
};

void CollectActive(orvel::Transform& t, std::vector<orvel::Ref<orvel::GameObject>>& out) {
    for (auto* child : t.children()) {
        // Active below this node (its own activation may still be spreading down).
        if (!child->gameObject().activeSelf()) continue;
        out.emplace_back(&child->gameObject());
        // Each node comes before its children, so the flight follows the hierarchy; an inactive
        // node drops its whole subtree.
        CollectActive(*child, out);
    }
}
}  // namespace

std::vector<orvel::Ref<orvel::GameObject>>& WaypointCam::waypoints() {
    return orvel::Engine::Current().Statics<Waypoints>().nodes;
}

void WaypointCam::OnCreate() {
    auto& list = waypoints();
    list.clear();
    list.emplace_back(&gameObject());
    CollectActive(transform(), list);
}

void FlyCam::OnUpdate() {
    auto& list = WaypointCam::waypoints();
    if (list.empty()) return;
    // A newly created WaypointCam may have left a shorter list.
    if (currentWaypoint < 0 || currentWaypoint >= int(list.size())) currentWaypoint = 0;
    orvel::GameObject* waypoint = list[size_t(currentWaypoint)].Get();
    if (!waypoint) return;
    float dt = float(orvel::Time::deltaTime());
    orvel::Vector3 target = waypoint->transform().position();
    orvel::Vector3 toTarget = target - transform().position();
    // At the target there is no direction to normalise, so the rotation stays as it is.
    if (glm::length(toTarget) > 1e-6f) {
        orvel::Quaternion look = glm::quatLookAtLH(glm::normalize(toTarget), orvel::Vector3(0, 1, 0));
        transform().SetRotation(glm::slerp(transform().rotation(), look, std::clamp(dt * rotateSpeed, 0.0f, 1.0f)));
    }
    // Flies along its own forward rather than straight at the target, so the path curves while it
    // turns.
    transform().SetPosition(transform().position() + transform().forward() * (moveSpeed * dt));
    // The distance is taken in the camera's local space, so its scale counts. The last index
    // wraps: with 4 nodes, (3 + 1) % 4 is 0.
    if (glm::length(transform().InverseTransformPoint(target)) < magnitudeMax)
        currentWaypoint = (currentWaypoint + 1) % int(list.size());
}

void MouseLook::OnStart() {
    if (auto* body = gameObject().GetComponent<orvel::Rigidbody>()) body->freezeRotation = true;
}

void MouseLook::OnUpdate() {
    float mx = orvel::Input::GetAxis("Mouse X"), my = orvel::Input::GetAxis("Mouse Y");
    if (axes == 1) {
        transform().Rotate({0, mx * sensitivityX, 0});
        return;
    }
    // Pitch builds up in the field, so the limits hold across frames: 55 plus 1 * 15 is 70,
    // clamped to 60. minimumY must not exceed maximumY.
    rotationY = std::clamp(rotationY + my * sensitivityY, minimumY, maximumY);
    float yaw = transform().localEulerAngles().y + (axes == 0 ? mx * sensitivityX : 0);
    transform().SetLocalEulerAngles({-rotationY, yaw, 0});
}
