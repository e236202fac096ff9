/*
 * Describes component types to the engine's type registry under string names, so that they can be
 * created and filled in by name. Each registration chains its fields: ObjectField for references
 * to other objects, Field for plain values, and a FieldInfo with its own read and write functions
 * where the member needs converting. RegisterActorTypes is the entry point; it runs the engine's
 * render types first and then the four groups here. A few classes register themselves through a
 * static RegisterType instead.
 */
#include "shell/actors/ActorTypes.h"

#include "orvel/ComponentTypes.h"
#include "orvel/assets/Shader.h"
#include "orvel/render/RenderTypes.h"
#include "shell/actors/AnimatorCtrl.h"
#include "shell/actors/Billboards.h"
#include "shell/actors/CreateMask.h"
#include "shell/actors/Delays.h"
#include "shell/actors/EffectCtrl.h"
#include "shell/actors/HeadBarCtrl.h"
#include "shell/actors/LineEffects.h"
#include "shell/actors/Props.h"
#include "shell/actors/SceneCameras.h"
#include "shell/actors/TracerCtrl.h"
#include "shell/actors/UVScrollers.h"

using orvel::ComponentTypes;
using orvel::FieldInfo;
using orvel::FieldKind;
using orvel::FieldValue;

namespace {

// The field strings repeat the member names letter for letter, unusual spellings such as
// _canDestory and invertal included. Content refers to these strings, so renaming a member must
// not change its string.
void RegisterEffects() {
    ComponentTypes::Register<EffectCtrl>("EffectCtrl")
        .ObjectField("prototype", &EffectCtrl::prototype)
        .Field("isTraceTarget", &EffectCtrl::isTraceTarget)
        .ObjectField("targetTr", &EffectCtrl::targetTr)
        .Field("IsSyncRotation", &EffectCtrl::IsSyncRotation)
        .Field("_canDestory", &EffectCtrl::_canDestory);
    // totalDuration and playCount are measured and counted by each copy, never copied: a copy of
    // a measured template would otherwise measure 1.2 x its measure.
    ComponentTypes::Register<TracerCtrl>("TracerCtrl")
        .ObjectField("target", &TracerCtrl::target)
        .Field("totalTime", &TracerCtrl::totalTime);
    // Types with a few plain values need no more than this; the member pointer gives the registry
    // both the field's type and its place in the object.
    ComponentTypes::Register<EffectDeath>("EffectDeath").Field("deadTime", &EffectDeath::deadTime);
    ComponentTypes::Register<Delay>("Delay").Field("delayTime", &Delay::delayTime).Field("duration", &Delay::duration);
    ComponentTypes::Register<DelayDad>("DelayDad")
        .Field("delayTime", &DelayDad::delayTime)
        .Field("invertal", &DelayDad::invertal);
    ComponentTypes::Register<Delay_lfl>("Delay_lfl").Field("delaytime", &Delay_lfl::delaytime);
}

// AnimatorCtrl and HeadBarCtrl list their fields in their own RegisterType, so a new field of
// theirs belongs there and not in this function.
void RegisterProps() {
    AnimatorCtrl::RegisterType();
    // Both references can also be set at run time: ActorUtils fills them when an actor mounts and
    // resets them when it dismounts.
    ComponentTypes::Register<HorseCtrl>("HorseCtrl")
        .ObjectField("modelTr", &HorseCtrl::modelTr)
        .ObjectField("rideTr", &HorseCtrl::rideTr);
    ComponentTypes::Register<GodWeaponRotate>("GodWeaponRotate").Field("profession", &GodWeaponRotate::profession);
    ComponentTypes::Register<AniTranPosY>("AniTranPosY")
        .Field("JuLi", &AniTranPosY::JuLi)
        .Field("BianShu", &AniTranPosY::BianShu)
        .Field("PinLv", &AniTranPosY::PinLv);
    HeadBarCtrl::RegisterType();
    // Registered without fields: content can place the component by name but has nothing to set on
    // it here.
    ComponentTypes::Register<HeadBarBillBoard>("HeadBarBillBoard");
    ComponentTypes::Register<LookAtMainCamera>("LookAtMainCamera").Field("LookMode", &LookAtMainCamera::LookMode);
}

// Mostly plain numbers and vectors that go through Field unchanged; the curve of trail_test_v2 is
// the one member here that needs converting.
void RegisterSurfaces() {
    ComponentTypes::Register<UVmove_tile>("UVmove_tile")
        .Field("m_SpeedU", &UVmove_tile::m_SpeedU)
        .Field("m_SpeedV", &UVmove_tile::m_SpeedV)
        .Field("Tile", &UVmove_tile::Tile);
    ComponentTypes::Register<uvAnimation02>("uvAnimation02")
        .Field("materialIndex", &uvAnimation02::materialIndex)
        .Field("textureName", &uvAnimation02::textureName)
        .Field("uvAnimationRate", &uvAnimation02::uvAnimationRate)
        .Field("uvOffset", &uvAnimation02::uvOffset);
    ComponentTypes::Register<UVAnimation>("UVAnimation")
        .Field("pauseTimer", &UVAnimation::pauseTimer)
        .Field("uvDefaultTiling", &UVAnimation::uvDefaultTiling)
        .Field("uvDefaultOffset", &UVAnimation::uvDefaultOffset)
        .Field("uvOffsetSpeed", &UVAnimation::uvOffsetSpeed)
        .Field("matDefaultColor", &UVAnimation::matDefaultColor);
    // The curve `ac` travels as a flat list of numbers: reading turns it into pairs and writing
    // rebuilds it from them, so ToPairs and FromPairs must agree on the layout.
    ComponentTypes::Register<trail_test_v2>("trail_test_v2")
        .Field("vertexCount", &trail_test_v2::vertexCount)
        .Field("trailLength", &trail_test_v2::trailLength)
        .Field("startPhase", &trail_test_v2::startPhase)
        .Field("Anispeed", &trail_test_v2::Anispeed)
        .Field("ani_offset", &trail_test_v2::ani_offset)
        .Field(FieldInfo{"ac", FieldKind::FloatList,
                         [](const orvel::Component& c) { return FieldValue(static_cast<const trail_test_v2&>(c).ac.ToPairs()); },
                         [](orvel::Component& c, const FieldValue& v) {
                             // Replaces the whole curve rather than merging keys. The cast is
                             // unchecked and relies on the registry passing a trail_test_v2;
                             // std::get throws if the value holds something other than a list of
                             // doubles.
                             static_cast<trail_test_v2&>(c).ac =
                                 orvel::AnimationCurve::FromPairs(std::get<std::vector<double>>(v));
                         }})
        .Field("fallowPosSpeed", &trail_test_v2::fallowPosSpeed)
        .Field("fallowRoatSpeed", &trail_test_v2::fallowRoatSpeed)
        .Field("ani_fudu", &trail_test_v2::ani_fudu);
    ComponentTypes::Register<helper_line>("helper_line");
    // The two ends, target and start, are object references, while the shape settings are plain
    // values.
    ComponentTypes::Register<UVChainLightning>("UVChainLightning")
        .Field("detail", &UVChainLightning::detail)
        .Field("displacement", &UVChainLightning::displacement)
        .ObjectField("target", &UVChainLightning::target)
        .ObjectField("start", &UVChainLightning::start)
        .Field("yOffset", &UVChainLightning::yOffset);
    ComponentTypes::Register<LineRebdererAni>("LineRebdererAni")
        .Field("lengthOfLineRenderer", &LineRebdererAni::lengthOfLineRenderer)
        .Field("DingDian", &LineRebdererAni::DingDian)
        .Field("SuiJi", &LineRebdererAni::SuiJi)
        .Field("PingPong", &LineRebdererAni::PingPong)
        .Field("GenSuiSpeed", &LineRebdererAni::GenSuiSpeed)
        .Field("RaoDongSpeed", &LineRebdererAni::RaoDongSpeed)
        .Field("Follow", &LineRebdererAni::Follow)
        .Field("DingDianJuli", &LineRebdererAni::DingDianJuli);
}

// Cameras, mouse control, the mask and lightmap data. WaypointCam has no fields here, and
// PrefabLightmapData registers itself.
void RegisterSceneTools() {
    ComponentTypes::Register<WaypointCam>("WaypointCam");
    ComponentTypes::Register<FlyCam>("FlyCam")
        .Field("currentWaypoint", &FlyCam::currentWaypoint)
        .Field("rotateSpeed", &FlyCam::rotateSpeed)
        .Field("moveSpeed", &FlyCam::moveSpeed)
        .Field("magnitudeMax", &FlyCam::magnitudeMax);
    // rotationY is registered together with the limits and sensitivities, so it can be set from
    // content like them, although it is a current angle rather than a setting.
    ComponentTypes::Register<MouseLook>("MouseLook")
        .Field("axes", &MouseLook::axes)
        .Field("sensitivityX", &MouseLook::sensitivityX)
        .Field("sensitivityY", &MouseLook::sensitivityY)
        .Field("minimumX", &MouseLook::minimumX)
        .Field("maximumX", &MouseLook::maximumX)
        .Field("minimumY", &MouseLook::minimumY)
        .Field("maximumY", &MouseLook::maximumY)
        .Field("rotationY", &MouseLook::rotationY);
    // The shader is held as an object but stored as its name, hence the hand-written pair of
    // functions for _Shader.
    ComponentTypes::Register<CreateMask>("CreateMask")
        .Field("m_Tag", &CreateMask::m_Tag)
        .Field("m_Width", &CreateMask::m_Width)
        .Field("m_Height", &CreateMask::m_Height)
        .Field("m_PatternSize", &CreateMask::m_PatternSize)
        .Field("m_PatternFolder", &CreateMask::m_PatternFolder)
        .Field(FieldInfo{"_Shader", FieldKind::String,
                         [](const orvel::Component& c) {
                             // Taken by reference, so reading does not copy the handle. A
                             // component without a shader reads as an empty name instead of
                             // dereferencing null.
                             auto& s = static_cast<const CreateMask&>(c)._Shader;
                             return FieldValue(s ? s->shaderName() : std::string());
                         },
                         [](orvel::Component& c, const FieldValue& v) {
                             // The name is resolved at the moment the field is written, so the
                             // shader has to be known to Shader::Find by then; a later change of
                             // the name has no effect until the field is written again.
                             static_cast<CreateMask&>(c)._Shader = orvel::Shader::Find(std::get<std::string>(v));
                         }});
    PrefabLightmapData::RegisterType();
}

}  // namespace

// Call this before loading content that places these components. The engine's render types come
// first because the components build on them; the order of the four groups does not matter among
// themselves as far as their fields show.
void RegisterActorTypes() {
    orvel::RegisterRenderTypes();
    RegisterEffects();
    RegisterProps();
    RegisterSurfaces();
    RegisterSceneTools();
}
