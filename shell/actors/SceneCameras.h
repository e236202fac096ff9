#pragma once
// Scene cameras for showcases and tools: a fly-through along waypoints (WaypointCam lists them,
// FlyCam flies) and a desktop mouse-look camera (MouseLook, reading "Mouse X" and "Mouse Y").
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"

class WaypointCam : public orvel::Component {
public:
    // Class-level: the waypoints of the last WaypointCam created (per app).
    static std::vector<orvel::Ref<orvel::GameObject>>& waypoints();
    void OnCreate() override;
};

class FlyCam : public orvel::Component {
public:
    int currentWaypoint = 0;
    float rotateSpeed = 1;
    float moveSpeed = 10;
    float magnitudeMax = 10;
    void OnUpdate() override;
};

class MouseLook : public orvel::Component {
public:
    int axes = 0;  // 0 both, 1 horizontal only, 2 vertical only
    float sensitivityX = 15;
    float sensitivityY = 15;
    float minimumX = -360;  // kept for content; not applied
    float maximumX = 360;
    float minimumY = -60;
    float maximumY = 60;
    float rotationY = 0;
    void OnStart() override;
    void OnUpdate() override;
};
