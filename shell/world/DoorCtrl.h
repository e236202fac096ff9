#pragma once
// Reports actors entering, staying in and leaving its trigger volume to the scripts
// ("ActorMoveProxy.OnTriggerEnter/Stay/Exit" with the door's and the actor's objId). The door
// is named by the MoveCtrl on its own object; an actor is any collider with a MoveCtrl on its
// object or below. Stays are reported at most every 0.2 s of real time per door, however many
// colliders are inside.
#include "orvel/Component.h"
#include "orvel/Object.h"

class MoveCtrl;

class DoorCtrl : public orvel::Component {
public:
    static constexpr double kStayInterval = 0.2;

    orvel::Ref<MoveCtrl> moveCtrl;
    double triggerTime = 0;

    void OnCreate() override;
    void OnTriggerEnter(orvel::Collider& other) override;
    void OnTriggerStay(orvel::Collider& other) override;
    void OnTriggerExit(orvel::Collider& other) override;

    static void RegisterType();

private:
    // The actor's MoveCtrl, or null when the door cannot report it.
    MoveCtrl* Actor(orvel::Collider& other) const;
    void Report(const char* function, MoveCtrl& actor);
};
