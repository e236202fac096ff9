#pragma once
// A standalone controller that only records whether its owner's joystick is held (isRun);
// whoever owns the object sets joystick_down and joystick_angl. Nothing moves.
#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/Object.h"

namespace orvel {
class Animator;
class NavMeshAgent;
}

class PlayerCtrl : public orvel::Component {
public:
    bool joystick_down = false;
    float joystick_angl = 0;
    float moveSpeed = 10;
    orvel::Ref<orvel::NavMeshAgent> agent;
    orvel::Ref<orvel::Animator> _animator;  // found, but isRun drives no parameter of it

    bool isRun() const { return _isRun; }
    void SetIsRun(bool run) { _isRun = run; }
    // Where a straight walk in the joystick direction stops on the mesh (1000 units out).
    orvel::Vector3 CrossHit(float joystick_angl);

    void OnStart() override;
    void OnUpdate() override;

    static void RegisterType();

private:
    bool _isRun = false;
};
