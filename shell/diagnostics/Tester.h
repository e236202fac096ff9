#pragma once
// The driver of a test scene: lists the build's scenes and loads one on click, then finds its
// "Player" and walks it with the joystick under the follow camera. A developer aid placed in
// test scenes; one per app (the first becomes `inst` and is kept across scene loads).
#include <memory>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/Object.h"
#include "orvel/Sequence.h"

namespace orvel {
class Animator;
}
namespace ui {
class Component;
class List;
}  // namespace ui

class Tester : public orvel::Component {
public:
    float maxDist = 6.5f;
    float minDist = 3;
    float maxHeight = 8;
    float minHeight = 1;
    float cameraInitRotation = 215;
    float moveSpeed = 10;
    bool joystick_down = false;
    float joystick_angl = 0;  // degrees
    orvel::Ref<orvel::GameObject> tr;  // the walking object (whose transform moves)
    std::shared_ptr<ui::List> sceneList;
    std::shared_ptr<ui::Component> joystickCom;

    static Tester* inst();

    orvel::Ref<orvel::Animator> _animator;  // the walker's first, if any

    bool IsRun() const { return isRun_; }
    // A change also sets the animator's bool "IsRun"; setting the same value again does nothing.
    void SetIsRun(bool run);

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // Follows this joystick widget's "onMove" (the angle, a float) and "onEnd" events.
    void BindJoystick(std::shared_ptr<ui::Component> joystick);
    // The joystick's events: moved to an angle (degrees), released.
    void OnJoystickMove(float angle);
    void OnJoystickEnd();
    // What clicking the list item of a build scene does.
    void LoadScene(int buildIndex);
    // Takes the active scene's root "Player" (if any) as the walker and points the follow camera at it.
    void FindPlayer();

    static void RegisterType();

private:
    void FillSceneList();
    orvel::Sequence FindPlayerLater();

    bool isRun_ = false;
    bool duplicate_ = false;
};
