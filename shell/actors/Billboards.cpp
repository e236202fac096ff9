/*
 * Both components turn their object anew each frame and leave it as it is while there is no
 * camera.
 */
#include "shell/actors/Billboards.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "orvel/render/Camera.h"
#include "shell/camera/MainCamera.h"

namespace {
const orvel::Vector3 kUp(0, 1, 0);
}

void HeadBarBillBoard::OnStart() {
    orvel::Camera* main = orvel::Camera::main();
    cam = main ? &main->gameObject() : nullptr;
}

void HeadBarBillBoard::OnLateUpdate() {
    orvel::Camera* c = MainCamera::camera();
    if (!c) return;
    transform().LookAt(transform().position() + c->transform().forward(), kUp);
}

void LookAtMainCamera::OnUpdate() {
    orvel::Camera* c = orvel::Camera::main();
    if (!c) return;
    orvel::Vector3 v = c->transform().position() - transform().position();
    if (!LookMode) {
        if (glm::length(v) > 0) transform().LookAt(c->transform().position(), kUp);
        return;
    }
    // The two cross products drop the height and flip the sign: for an upright object (3, 4, 0)
    // becomes (-3, 0, 0), hence the -v below.
    v = glm::cross(kUp, v);
    v = glm::cross(transform().up(), v);
    // A camera straight above or below leaves no horizontal direction to normalize, so the old
    // rotation stays.
    if (glm::length(v) <= 0) return;
    transform().SetLocalRotation(glm::quatLookAtLH(glm::normalize(-v), kUp));
}
