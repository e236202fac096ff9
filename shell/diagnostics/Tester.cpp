/*
 * Drives a scene picker and a joystick-controlled walker that share one component. Starting up
 * claims the engine-wide instance, keeps the object across scene loads and wires the list and the
 * joystick. A click on a list row loads the scene of that build index and starts a sequence that
 * looks for the walker two seconds later. Joystick events just store an angle and a flag; the
 * per-frame update turns them into motion, and it does nothing while no walker is set.
 */
#include "shell/diagnostics/Tester.h"

#include "orvel/Assets.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Scene.h"
#include "orvel/Sequence.h"
#include "orvel/Time.h"
#include "orvel/anim/Animator.h"
#include "orvel/render/Camera.h"
#include "shell/camera/CameraCtrl.h"
#include "shell/camera/MainCamera.h"
#include "shell/resources/ResourceManager.h"
#include "shell/world/JoystickDirection.h"
#include "ui/Event.h"
#include "ui/List.h"
#include "ui/Package.h"
#include "ui/ScreenPanel.h"

namespace {

struct TesterStatics {
    orvel::Ref<Tester> inst;
};

}  // namespace

Tester* Tester::inst() { return orvel::Engine::Current().Statics<TesterStatics>().inst.Get(); }

void Tester::RegisterType() {
    orvel::ComponentTypes::Register<Tester>("Tester")
        .Field("maxDist", &Tester::maxDist)
        .Field("minDist", &Tester::minDist)
        .Field("maxHeight", &Tester::maxHeight)
        .Field("minHeight", &Tester::minHeight)
        .Field("cameraInitRotation", &Tester::cameraInitRotation)
        .Field("moveSpeed", &Tester::moveSpeed);
}

void Tester::OnCreate() {
    // The cast gives null both for an asset that was not found and for one of another type, so the
    // package loader gets nullopt in either case.
    auto load = [](const std::string& name, const std::string& extension) -> std::optional<std::string> {
        auto text = std::dynamic_pointer_cast<orvel::TextAsset>(ResourceManager::LoadUIPackageAsset(name, extension, "TextAsset"));
        if (!text) return std::nullopt;
        return text->bytes();
    };
    ui::Packages::Add("UI/Basics", load);
    ui::Packages::Add("UI/Tester", load);
    // The test packages' joystick is the widget the entry binds for the built-in package.
    if (auto joystick = ui::Packages::GetPackageItemExtension(ui::Packages::GetItemURL("buildin", "Joystick")))
        ui::Packages::SetPackageItemExtension(ui::Packages::GetItemURL("Basics", "Joystick"), joystick);
}

void Tester::OnStart() {
    auto& statics = orvel::Engine::Current().Statics<TesterStatics>();
    // A second instance destroys its whole game object and returns before it touches the list or
    // the joystick, so the first one stays in charge.
    if (statics.inst && statics.inst.Get() != this) {
        duplicate_ = true;
        orvel::Destroy(&gameObject());
        return;
    }
    statics.inst = this;
    orvel::DontDestroyOnLoad(&gameObject());
    if (auto* panel = gameObject().GetComponent<ui::ScreenPanel>(); panel && panel->ui()) {
        sceneList = panel->ui()->GetChild<ui::List>("sceneList");
        BindJoystick(panel->ui()->GetChild<ui::Component>("joystickCom"));
    }
    FillSceneList();
}

void Tester::BindJoystick(std::shared_ptr<ui::Component> joystick) {
    joystickCom = std::move(joystick);
    if (joystickCom) {
        // The handlers test this Ref on every event, so one that arrives when the Ref is empty is
        // dropped.
        orvel::Ref<Tester> self(this);
        joystickCom->GetEvent("onMove").AddData([self](const std::any& data) {
            // The pointer form of any_cast yields null unless the payload is exactly a float; an
            // int or a double would be ignored without an exception.
            if (auto* angle = std::any_cast<float>(&data); angle && self) self->OnJoystickMove(*angle);
        });
        joystickCom->GetEvent("onEnd").AddData([self](const std::any&) {
            if (self) self->OnJoystickEnd();
        });
    }
}

void Tester::OnDestroy() {
    auto& statics = orvel::Engine::Current().Statics<TesterStatics>();
    // A duplicate is destroyed too, and it must not clear the instance that belongs to the first.
    if (statics.inst.Get() == this) statics.inst.Reset();
}

void Tester::FillSceneList() {
    if (!sceneList) return;
    const auto& scenes = orvel::SceneManager::buildScenes();
    sceneList->SetItemRenderer([&scenes](int index, const std::shared_ptr<ui::Element>& item) {
        item->SetText(index < int(scenes.size()) && !scenes[index].empty() ? scenes[index] : std::to_string(index));
        // Stored as an int because the click handler casts to exactly that type; changing one side
        // alone would make clicks do nothing.
        item->userData = index;
    });
    sceneList->SetNumItems(int(scenes.size()));
    orvel::Ref<Tester> self(this);
    sceneList->ClickItem().Add([self](ui::EventContext& context) {
        auto item = std::any_cast<std::shared_ptr<ui::Element>>(&context.data);
        if (!self || !item || !*item) return;
        if (auto* index = std::any_cast<int>(&(*item)->userData)) self->LoadScene(*index);
    });
}

void Tester::LoadScene(int buildIndex) {
    const auto& scenes = orvel::SceneManager::buildScenes();
    // With 3 build scenes, 0 to 2 pass; any other index leaves the list filled and starts no
    // search.
    if (buildIndex < 0 || buildIndex >= int(scenes.size())) return;
    orvel::SceneManager::LoadScene(scenes[buildIndex]);
    if (sceneList) sceneList->SetNumItems(0);
    StartSequence(FindPlayerLater());
}

orvel::Sequence Tester::FindPlayerLater() {
    co_await orvel::WaitRealSeconds{2};
    FindPlayer();
}

void Tester::FindPlayer() {
    // Cleared first, so that a search without a result leaves no walker or animator from the
    // previous scene.
    tr.Reset();
    _animator.Reset();
    for (orvel::GameObject* root : orvel::SceneManager::GetActiveScene().GetRootGameObjects()) {
        // Root objects alone are compared, and the first match wins.
        if (root->name() != "Player") continue;
        tr = root;
        break;
    }
    if (!tr) return;
    _animator = tr->GetComponentInChildren<orvel::Animator>();
    orvel::Camera* camera = MainCamera::camera();
    // The walker is already set here, so without a camera it still obeys the joystick.
    if (!camera) return;
    orvel::GameObject& eye = camera->gameObject();
    auto* follow = eye.GetComponent<CameraCtrl>();
    // An existing controller is reused, so repeated searches do not stack a second one on the
    // camera.
    if (!follow) follow = eye.AddComponent<CameraCtrl>();
    // These values are copied: a later change to the tuning fields reaches the camera at the next
    // search.
    follow->maxDist = maxDist;
    follow->minDist = minDist;
    follow->maxHeight = maxHeight;
    follow->minHeight = minHeight;
    follow->cameraInitRotation = cameraInitRotation;
    follow->targetObj = tr.Get();
    follow->initDist = 150;
}

void Tester::OnJoystickMove(float angle) {
    joystick_down = true;
    joystick_angl = angle;
}

void Tester::OnJoystickEnd() { joystick_down = false; }

void Tester::SetIsRun(bool run) {
    // OnUpdate calls this every frame while there is a walker; the early return limits animator
    // calls to real changes.
    if (run == isRun_) return;
    isRun_ = run;
    if (orvel::Animator* animator = _animator.Get()) animator->SetBool("IsRun", run);
}

void Tester::OnUpdate() {
    orvel::GameObject* walker = tr.Get();
    if (!walker) return;
    orvel::Transform* t = &walker->transform();
    if (!joystick_down) {
        SetIsRun(false);
        return;
    }
    SetIsRun(true);
    orvel::Vector3 direction = FlatJoystickDirection(joystick_angl);
    // A zero direction would make the object look at its own position, so the facing is left as it
    // was.
    if (direction != orvel::Vector3(0)) t->LookAt(t->position() + direction);
    // Normalizing leaves the speed to moveSpeed: at 10 and a frame of 0.02 s, the step is 0.2
    // units.
    t->Translate(SafeNormalized(direction) * moveSpeed * float(orvel::Time::deltaTime()), true);
}
