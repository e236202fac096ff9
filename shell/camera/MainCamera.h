#pragma once
// The game's main camera rig, and the rule for "the" camera that movement, head bars, camera
// shake and touch picking use (MainCamera::camera). The newest main rig wins: creating one
// destroys the object of the one before. A cut-scene rig (storyInst) is made on demand from the
// built-in template "Prefabs/StoryCamera" and destroyed when the game switches back.
#include "shell/camera/StoryCamera.h"

namespace orvel {
class Camera;
}

class MainCamera : public StoryCamera {
public:
    // The current main rig; null when none (or destroyed).
    static MainCamera* inst();
    static void SetInst(MainCamera* rig);
    // The cut-scene rig while it exists.
    static StoryCamera* storyInst();
    // The camera in use: the main rig's, unless it is disabled and the cut-scene rig's camera is
    // enabled; without a main rig (or a camera on it) the engine's designated main camera.
    static orvel::Camera* camera();
    // To the cut-scene rig (true), starting from the main rig's view, or back (false). Throws
    // std::runtime_error when the built-in template is missing (the main camera stays disabled).
    static void switchCamera(bool isStory);

    void OnCreate() override;

    static void RegisterType();
};
