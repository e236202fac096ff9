#pragma once
// A standalone controller that walks its object straight in the joystick direction (relative
// to the camera in use) at moveSpeed while joystick_down is held; whoever owns the object sets
// joystick_down and joystick_angl. Its animator's "IsRun" follows.
#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/Object.h"

namespace orvel {
class Animator;
class NavMeshAgent;
}

class PlayerCtrl2 : public orvel::Component {
public:
    bool joystick_down = false;
    float joystick_angl = 0;
    float moveSpeed = 10;
    orvel::Ref<orvel::NavMeshAgent> agent;
    orvel::Ref<orvel::Animator> _animator;

    bool isRun() const { return _isRun; }
    // On a change, also the animator's bool parameter "IsRun".
    void SetIsRun(bool run);

    void OnStart() override;
    void OnUpdate() override;

    static void RegisterType();

private:
    bool _isRun = false;
};
