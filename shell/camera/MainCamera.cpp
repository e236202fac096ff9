/*
 * Tracks one main rig and at most one story rig per engine. Switching enables or disables the main
 * camera and creates or destroys the story rig; the lookup of the camera in use then reads that
 * enabled state, with no separate flag to keep in step.
 */
#include "shell/camera/MainCamera.h"

#include <stdexcept>

#include "orvel/Assets.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/Prefab.h"
#include "orvel/render/Camera.h"
#include "tween/Tween.h"

namespace {
struct MainCameraStatics {
    // References rather than pointers, so a rig destroyed elsewhere reads as null here.
    orvel::Ref<MainCamera> inst;
    orvel::Ref<StoryCamera> storyInst;
};
MainCameraStatics& Statics() { return orvel::Engine::Current().Statics<MainCameraStatics>(); }

constexpr const char* kStoryTemplate = "Prefabs/StoryCamera";
}  // namespace

MainCamera* MainCamera::inst() { return Statics().inst.Get(); }
void MainCamera::SetInst(MainCamera* rig) { Statics().inst = rig; }
StoryCamera* MainCamera::storyInst() { return Statics().storyInst.Get(); }

void MainCamera::OnCreate() {
    MainCamera* previous = inst();
    // The newest rig wins: the earlier one goes with its whole game object, and the instance is
    // replaced before Init runs.
    if (previous && previous != this) orvel::Destroy(&previous->gameObject());
    SetInst(this);
    Init();
}

orvel::Camera* MainCamera::camera() {
    MainCamera* main = inst();
    orvel::Camera* mainCam = main ? main->cam.Get() : nullptr;
    if (!mainCam) return orvel::Camera::main();
    // The story camera counts only while the main one is disabled; if both are disabled, the main
    // camera is still returned.
    if (!mainCam->enabled()) {
        StoryCamera* story = storyInst();
        orvel::Camera* storyCam = story ? story->cam.Get() : nullptr;
        if (storyCam && storyCam->enabled()) return storyCam;
    }
    return mainCam;
}

void MainCamera::switchCamera(bool isStory) {
    MainCamera* main = inst();
    auto& s = Statics();
    if (!isStory) {
        if (main && main->cam) main->cam->SetEnabled(true);
        if (StoryCamera* story = s.storyInst.Get()) orvel::Destroy(&story->gameObject());
        // Cleared at once, so the next switch to the story builds a new rig.
        s.storyInst.Reset();
        return;
    }
    if (main && main->cam) main->cam->SetEnabled(false);
    // A second switch to the story reuses the rig and copies the main view onto it again.
    StoryCamera* story = s.storyInst.Get();
    if (!story) {
        auto prefab = orvel::Resources::Load<orvel::Prefab>(kStoryTemplate);
        if (!prefab)
            throw std::runtime_error(std::string("MainCamera.switchCamera: the built-in resources have no template \"") +
                                     kStoryTemplate + "\"; add a camera rig with a StoryCamera there");
        orvel::GameObject* copy = orvel::Instantiate(*prefab);
        story = copy ? copy->GetComponent<StoryCamera>() : nullptr;
        if (!story) {
            // A copy that is no rig would only pile up with every call.
            if (copy) orvel::Destroy(copy);
            return;
        }
        s.storyInst = story;
    }
    if (!story->gameObject().activeSelf()) story->gameObject().SetActive(true);
    // A fresh rig takes its start placement now, so that the copied view is not reset by it.
    story->PlaceAtStart();
    // Without a main rig there is no view to copy, and the story rig stays at its start placement.
    if (!main) return;
    orvel::Transform* eye = story->eye();
    orvel::Transform* look = story->look();
    // A tween still running on these transforms would pull them off the positions copied below.
    if (eye) tween::KillByTarget(eye);
    if (look) tween::KillByTarget(look);
    tween::KillByTarget(&story->transform());
    if (eye && main->eye()) eye->SetPosition(main->eye()->position());
    if (look && main->look()) look->SetPosition(main->look()->position());
    story->offsetHeight = main->offsetHeight;
    // Targets from an earlier shot are dropped so they do not compete with the copied view; Aim
    // comes last, once positions, height and targets are settled.
    story->eyeTarget.Reset();
    story->lookTarget.Reset();
    story->Aim();
}

void MainCamera::RegisterType() {
    orvel::ComponentTypes::Register<MainCamera>("MainCamera").Base<StoryCamera>();
}
