#pragma once
// A standalone controller that walks its object straight in the joystick direction (relative
// to the camera in use) at moveSpeed while joystick_down is held; whoever owns the object sets
// joystick_down and joystick_angl.
#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/Object.h"

namespace orvel {
class NavMeshAgent;
}

class PlayerCtrl2 : public orvel::Component {
public:
    bool joystick_down = false;
    float joystick_angl = 0;
    float moveSpeed = 10;
    orvel::Ref<orvel::NavMeshAgent> agent;

    bool isRun() const { return _isRun; }
    void SetIsRun(bool run);

    void OnStart() override;
    void OnUpdate() override;

    static void RegisterType();

private:
    bool _isRun = false;
};
