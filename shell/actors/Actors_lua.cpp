// Script glue of the actor utilities, floating numbers, head bars, weapon spin and the engine's
// animation, particle and line types they use.
#include <optional>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/anim/Animator.h"
#include "orvel/render/LineRenderer.h"
#include "orvel/render/ParticleSystem.h"
#include "orvel/render/Renderer.h"
#include "shell/actors/ActorUtils.h"
#include "shell/actors/EffectCtrl.h"
#include "shell/actors/EmitManager.h"
#include "shell/actors/HeadBarCtrl.h"
#include "shell/actors/Props.h"
#include "ui/Component.h"

namespace {

using orvel::GameObject;
using orvel::Transform;
using ElementPtr = std::shared_ptr<ui::Element>;

// These wrappers exist because default arguments are not part of a function's type: bound
// directly, the C++ functions would demand every argument. Each takes std::optional and fills in
// the default itself, so a default changed in ActorUtils.h must be changed here too. Without an
// object, this one only removes the part's current model.
GameObject* ChangePartModel(GameObject* actor, const std::string& part, std::optional<GameObject*> obj) {
    return ActorUtils::ChangePartModel(actor, part, obj.value_or(nullptr));
}
void DeadDown(GameObject* actor, orvel::Vector3 end, float duration, std::optional<float> delay) {
    ActorUtils::DeadDown(actor, end, duration, delay.value_or(0));
}
// The -1 stands for "no duration", so the effect is not scheduled to return; any value from 0 up
// schedules it after the effect's own totalDuration.
GameObject* PlaySceneEffect(GameObject* eff, orvel::Vector3 pos, float scale, std::optional<float> duration) {
    return ActorUtils::PlaySceneEffect(eff, pos, scale, duration.value_or(-1));
}
// Without a target, types 2 and 3 follow the actor's own node.
GameObject* PlayEffect(GameObject* actor, GameObject* eff, float scale, int type, std::optional<float> duration,
                       std::optional<bool> sync, std::optional<Transform*> target) {
    return ActorUtils::PlayEffect(actor, eff, scale, type, duration.value_or(-1), sync.value_or(false),
                                  target.value_or(nullptr));
}
// With `sync` left out the effect is not attached to the bone under its PART_effect name, so a
// later call for the same part will not stop it.
GameObject* PlayEffectOnBone(GameObject* actor, const std::string& part, GameObject* eff, float scale, int type,
                             std::optional<float> duration, std::optional<bool> sync) {
    return ActorUtils::PlayEffectOnBone(actor, part, eff, scale, type, duration.value_or(-1), sync.value_or(false));
}
void TraceTarget(GameObject* eff, GameObject* target, std::optional<float> totalTime) {
    ActorUtils::TraceTarget(eff, target, totalTime.value_or(5));
}
// The two forms are told apart by the second argument: a bool mounts or dismounts, an object
// (or nothing) replaces the mount.
void SetHorseMount(GameObject* actor, bool isMount) { ActorUtils::SetHorse(actor, isMount); }
// Called with the actor alone, this returns the current horse to the pool and dismounts.
// SetHorse(actor, false) also dismounts but keeps the horse attached.
void SetHorseObject(GameObject* actor, std::optional<GameObject*> horse) { ActorUtils::SetHorse(actor, horse.value_or(nullptr)); }
// Looks at direct children unless the script asks for recursion, and in that direct form a null
// node throws.
Transform* FindChild(Transform* node, const std::string& name, std::optional<bool> recursive) {
    return ActorUtils::FindChild(node, name, recursive.value_or(false));
}

// Hands out the address of the one shared manager, so scripts that read `inst` all work on the
// same object.
EmitManager* EmitInst() { return &EmitManager::inst(); }
// Setter half of the `inst` property: an assignment from a script is accepted and dropped, and the
// shared manager stays in place.
void IgnoreEmitInst(EmitManager*) {}
ElementPtr EmitView(EmitManager& m) { return m.view; }
// Font and symbol are passed on still optional, so the choice of a default is left to
// EmitManager::Emit, unlike in the wrappers above.
void Emit(EmitManager& m, Transform* owner, int64_t hurt, int orbit, std::optional<std::string> font,
          std::optional<std::string> symbol) {
    m.Emit(owner, hurt, orbit, font, symbol);
}

ElementPtr HeadBarUi(HeadBarCtrl& h) { return h.ui; }
ElementPtr HeadBarLayer() { return HeadBarCtrl::viewLayer(); }
// Assigning viewLayer from a script has no effect, as with `inst` above.
void IgnoreLayer(ElementPtr) {}
// These three let a script run the lifecycle steps by hand. They call the handler directly and do
// not change the component's enabled state themselves.
void HeadBarOnEnable(HeadBarCtrl& h) { h.OnEnable(); }
void HeadBarOnDisable(HeadBarCtrl& h) { h.OnDisable(); }
void HeadBarOnDestroy(HeadBarCtrl& h) { h.OnDestroy(); }

// Takes a reference where the utility takes a pointer, so the utility's null check can't fire on
// this route.
std::vector<std::string> AnimatorParameterNames(orvel::Animator& a) { return ActorUtils::getAnimatorParameters(&a); }
// State and transition are both read from animator layer 0; what other layers play is not visible
// through these properties.
std::string CurrentState(orvel::Animator& a) { return a.GetCurrentAnimatorStateInfo(0).name; }
bool InTransition(orvel::Animator& a) { return a.IsInTransition(0); }
void SetBool(orvel::Animator& a, const std::string& name, bool v) { a.SetBool(name, v); }
bool GetBool(orvel::Animator& a, const std::string& name) { return a.GetBool(name); }
void SetFloat(orvel::Animator& a, const std::string& name, float v) { a.SetFloat(name, v); }
void SetTrigger(orvel::Animator& a, const std::string& name) { a.SetTrigger(name); }
void PlayState(orvel::Animator& a, const std::string& name) { a.Play(name); }

void PsPlay(orvel::ParticleSystem& p) { p.Play(true); }
void PsStop(orvel::ParticleSystem& p) { p.Stop(true); }
bool PsPlaying(orvel::ParticleSystem& p) { return p.isPlaying(); }
int PsCount(orvel::ParticleSystem& p) { return p.particleCount(); }

int LinePositionCount(orvel::LineRenderer& l) { return l.positionCount(); }
// The index goes through unchanged, with no shift here from Lua's habit of counting from 1.
orvel::Vector3 LinePosition(orvel::LineRenderer& l, int i) { return l.GetPosition(i); }

// The duration and the play count are plain fields of EffectCtrl; these getters expose them
// without a setter.
float EffectDuration(EffectCtrl& e) { return e.totalDuration; }
int EffectPlays(EffectCtrl& e) { return e.playCount; }

}  // namespace

// Binds each class under the name scripts use, so changing one of these strings breaks the scripts
// that mention it. A chain describes one class and ends with Register().
void LuaExport_Actors(lua_State* L) {
    lua::Class<orvel::Animator>(L, "OrvelEngine.Animator")
        .Base<orvel::Component>()
        .Property<&AnimatorParameterNames>("parameterNames")
        .Property<&CurrentState>("currentState")
        .Property<&InTransition>("isInTransition")
        .Method<&SetBool>("SetBool")
        .Method<&GetBool>("GetBool")
        .Method<&SetFloat>("SetFloat")
        .Method<&SetTrigger>("SetTrigger")
        .Method<&PlayState>("Play")
        .Register();
    lua::Class<orvel::ParticleSystem>(L, "OrvelEngine.ParticleSystem")
        .Base<orvel::Component>()
        .Method<&PsPlay>("Play")
        .Method<&PsStop>("Stop")
        .Property<&PsPlaying>("isPlaying")
        .Property<&PsCount>("particleCount")
        .Register();
    lua::Class<orvel::LineRenderer>(L, "OrvelEngine.LineRenderer")
        .Base<orvel::Component>()
        .Property<&LinePositionCount>("positionCount")
        .Method<&LinePosition>("GetPosition")
        .Register();

    // Functions whose arguments are all required are bound directly, the others through the
    // wrappers above. SetHorse needs two differently named wrappers because the address of an
    // overloaded function is ambiguous as a template argument. StopEffect is bound directly, so it
    // has no default for its force flag.
    lua::Class<ActorUtils>(L, "ActorUtils")
        .New<>()
        .Static<&ActorUtils::SetLayer>("SetLayer")
        .Static<&ChangePartModel>("ChangePartModel")
        .Static<&ActorUtils::ShareSkeletonInstanceWith>("ShareSkeletonInstanceWith")
        .Static<&ActorUtils::SetShadow>("SetShadow")
        .Static<&ActorUtils::HighLight>("HighLight")
        .Static<&ActorUtils::SelectionColor>("SelectionColor")
        .Static<&ActorUtils::DeadFly>("DeadFly")
        .Static<&DeadDown>("DeadDown")
        .Static<&ActorUtils::ClearDeadAnim>("ClearDeadAnim")
        .Static<&PlaySceneEffect>("PlaySceneEffect")
        .Static<&PlayEffect>("PlayEffect")
        .Static<&ActorUtils::StopEffect>("StopEffect")
        .Static<&PlayEffectOnBone>("PlayEffectOnBone")
        .Static<&TraceTarget>("TraceTarget")
        // The object form first: a call with the actor alone is the object form (nothing to
        // mount), not a bool read from the missing argument.
        .Static<&SetHorseObject>("SetHorse")
        .Static<&SetHorseMount>("SetHorse")
        .Static<&ActorUtils::getAnimatorParameters>("getAnimatorParameters")
        .Static<&FindChild>("FindChild")
        .Register();

    // Stop and StartReturn are bound raw, so the script supplies the time itself; totalDuration is
    // there to be passed, as ActorUtils does for an unforced stop.
    lua::Class<EffectCtrl>(L, "EffectCtrl")
        .Base<orvel::Component>()
        .Method<&EffectCtrl::Play>("Play")
        .Method<&EffectCtrl::Stop>("Stop")
        .Method<&EffectCtrl::StartReturn>("StartReturn")
        .Property<&EffectDuration>("totalDuration")
        .Property<&EffectPlays>("playCount")
        .Register();

    lua::Class<EmitManager>(L, "EmitManager")
        .New<>()
        .StaticProperty<&EmitInst, &IgnoreEmitInst>("inst")
        .Property<&EmitView>("view")
        .Method<&Emit>("Emit")
        .Register();

    // Of these properties, nameHeight and layer write through to the control's own setters, while
    // `ui` has only a getter.
    lua::Class<HeadBarCtrl>(L, "HeadBarCtrl")
        .Base<orvel::Component>()
        .Property<&HeadBarUi>("ui")
        .StaticProperty<&HeadBarLayer, &IgnoreLayer>("viewLayer")
        .Property<&HeadBarCtrl::nameHeight, &HeadBarCtrl::SetNameHeight>("nameHeight")
        .Property<&HeadBarCtrl::layer, &HeadBarCtrl::SetLayer>("layer")
        .Method<&HeadBarOnEnable>("OnEnable")
        .Method<&HeadBarOnDisable>("OnDisable")
        .Method<&HeadBarOnDestroy>("OnDestroy")
        .Register();

    lua::Class<GodWeaponRotate>(L, "GodWeaponRotate")
        .Base<orvel::Component>()
        .Method<&GodWeaponRotate::SetModelAngle>("SetModelAngle")
        .Register();
}
