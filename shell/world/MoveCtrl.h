#pragma once
// An actor's movement, as the scripts drive it: path moves on the navigation mesh, joystick
// moves relative to the camera in use, and the reports back to the scripts ("ActorMoveProxy.*").
//
//   Idle (disabled) --MoveTo--> following a path --end--> Idle, "ActorMoveProxy.OnStop"
//   any --SetJoystick(true)--> joystick (path abandoned, no report) --SetJoystick(false)--> Idle
//
// Only the local player's actor (isSelf) reports the corners it heads for. Path following
// allocates nothing per frame: the path object and the 100-corner buffer are made once.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "lua/FunctionRef.h"
#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/Object.h"
#include "orvel/nav/NavMesh.h"

namespace orvel {
class NavMeshAgent;
}

// The corner buffer handed to "ActorMoveProxy.MoveTo": always 100 entries, the first
// `numCorner` valid (scripts see Length, Get(i) from 0, ToTable(n)).
struct CornerBuffer {
    static constexpr int kSize = 100;
    std::array<orvel::Vector3, kSize> items{};
};

class MoveCtrl : public orvel::Component {
public:
    static constexpr const char* _proxyName = "ActorMoveProxy";
    static constexpr const char* _proxyMoveTo = "ActorMoveProxy.MoveTo";
    static constexpr const char* _proxyOnStop = "ActorMoveProxy.OnStop";
    static constexpr const char* _proxyOnDestroy = "ActorMoveProxy.OnDestroy";

    double objId = 0;
    lua::ValueRef data;
    float offsetDistance = 0;
    bool isSelf = false;
    orvel::Vector3 _nextPos{0};
    float angle = 0;
    bool joyDown = false;
    orvel::Vector3 joyMoveDir{0};
    orvel::Ref<orvel::NavMeshAgent> agent;
    orvel::NavMeshPath path;
    std::shared_ptr<CornerBuffer> corners = std::make_shared<CornerBuffer>();
    int numCorner = 0;

    void SetJoystick(bool isDown, float angle);
    bool MoveTo(orvel::Vector3 toPos, orvel::Vector3 fromPos, float offsetDistance = 0);
    bool StopMove();
    orvel::Vector3 CrossHit(float joystick_angl);
    std::optional<std::vector<orvel::Vector3>> GetPath() const;
    orvel::Vector3 GetMoveDir(float joystick_angl) const;
    void DeSpwan() { StopMove(); }

    void OnCreate() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;
    void OnDestroy() override;
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;

    static void RegisterType();

private:
    void Finish();
};
