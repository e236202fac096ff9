// Script glue of the custom widgets and UI helpers. Elements reach the scripts as UI.Element;
// `JoystickExtension.From(element)` (and so on for each widget type) gives the widget behind
// it, or nil when the element is of another type.
//
//   local joy = JoystickExtension.From(UI.CreateObject("buildin", "Joystick"))
//   UI.Root():AddChild(joy)
//   joy:AddEventListener("onMove", function(angle) hero:SetJoystick(true, angle) end)
//   joy:AddEventListener("onEnd", function() hero:SetJoystick(false, 0) end)
#include <memory>
#include <stdexcept>
#include <string>

#include "lua/Class.h"
#include "orvel/render/Camera.h"
#include "shell/resources/IconManager.h"
#include "shell/resources/MyGLoader.h"
#include "shell/widgets/GameExtention.h"
#include "shell/widgets/JoystickExtension.h"
#include "shell/widgets/ModelPanelExtension.h"
#include "shell/widgets/ModelPanelExtension2.h"
#include "shell/widgets/StepNumberExtension.h"
#include "shell/widgets/TouchPadExtension.h"
#include "ui/Package.h"
#include "ui/TextField.h"

namespace {

template <class T>
std::shared_ptr<T> From(std::shared_ptr<ui::Element> element) {
    return std::dynamic_pointer_cast<T>(element);
}

// Joystick.
int Radius(JoystickExtension& j) { return j.radius; }
void SetRadius(JoystickExtension& j, int r) { j.radius = r; }
int JoyTouchId(JoystickExtension& j) { return j.touchId; }
void Init(JoystickExtension& j) { j.init(); }
void Reset(JoystickExtension& j) { j.reset(); }

// Touch pad.
int LayerMask(TouchPadExtension& p) { return p.layerMask; }
void SetLayerMask(TouchPadExtension& p, int mask) { p.layerMask = mask; }

// Model panels.
template <class P>
void ClearModel(P& p, float scale, float angle) { p.SetModel(scale, angle); }
template <class P>
void SetMain(P& p, orvel::GameObject* go, float scale, float angle) { p.SetModel(go, scale, angle); }
template <class P>
void SetNamed(P& p, const std::string& name, orvel::GameObject* go, float scale, float angle) {
    p.SetModel(name, go, scale, angle);
}
template <class P>
void Flush(P& p) { p.Flush(); }
template <class P>
orvel::GameObject* MainModel(P& p) { return p.go.Get(); }
template <class P>
bool EnableRotate(P& p) { return p.enableRotate; }
template <class P>
void SetEnableRotate(P& p, bool on) { p.enableRotate = on; }
void SetZDepth(ModelPanelExtension& p, float z) { p.SetZDepth(z); }
bool CloneMaterial(ModelPanelExtension& p) { return p.cloneMaterial(); }
void SetCloneMaterial(ModelPanelExtension& p, bool on) { p.SetCloneMaterial(on); }
orvel::Camera* PanelCamera(ModelPanelExtension2& p) { return p.camera.Get(); }

// Step number.
int Value(StepNumberExtension& s) { return s.value(); }
void SetValue(StepNumberExtension& s, int v) { s.SetValue(v); }
int Min(StepNumberExtension& s) { return s.min(); }
void SetMin(StepNumberExtension& s, int v) { s.SetMin(v); }
int Max(StepNumberExtension& s) { return s.max(); }
void SetMax(StepNumberExtension& s, int v) { s.SetMax(v); }

// Helpers: an image holder, or a component whose child "icon" is one.
void SetIconURL(std::shared_ptr<ui::Element> target, const std::string& path) {
    if (auto loader = std::dynamic_pointer_cast<ui::ImageLoader>(target)) GameExtention::SetIconURL(*loader, path);
    else if (auto component = std::dynamic_pointer_cast<ui::Component>(target)) GameExtention::SetIconURL(*component, path);
}
bool IsVisible(std::shared_ptr<ui::Element> target) { return target && GameExtention::IsVisible(*target); }
void SetEmojies(std::shared_ptr<ui::Element> target) {
    auto field = std::dynamic_pointer_cast<ui::RichTextField>(target);
    if (!field) throw std::invalid_argument("SetEmojies: a rich text field is expected");
    GameExtention::SetEmojies(*field);
}

// Image holders.
// The app's loader type when it is this one (the entry registers it), else one of its own.
std::shared_ptr<MyGLoader> NewLoader() {
    if (auto loader = std::dynamic_pointer_cast<MyGLoader>(ui::Packages::NewLoader())) return loader;
    return std::make_shared<MyGLoader>();
}
std::string Url(MyGLoader& l) { return l.url(); }
void SetUrl(MyGLoader& l, std::string url) { l.SetUrl(std::move(url)); }
int TextureWidth(MyGLoader& l) { return l.texture() ? l.texture()->width : 0; }
int TextureHeight(MyGLoader& l) { return l.texture() ? l.texture()->height : 0; }
bool ErrorShown(MyGLoader& l) { return l.errorShown(); }
int IconCount() { return int(IconManager::inst()->pool.size()); }

}  // namespace

void LuaExport_Widgets(lua_State* L) {
    lua::Class<JoystickExtension>(L, "JoystickExtension")
        .Base<ui::Element>()
        .Static<&From<JoystickExtension>>("From")
        .Property<&Radius, &SetRadius>("radius")
        .Property<&JoyTouchId>("touchId")
        .Method<&Init>("init")
        .Method<&Reset>("reset")
        .Register();

    lua::Class<TouchPadExtension>(L, "TouchPadExtension")
        .Base<ui::Element>()
        .Static<&From<TouchPadExtension>>("From")
        .Property<&LayerMask, &SetLayerMask>("layerMask")
        .Register();

    lua::Class<ModelPanelExtension>(L, "ModelPanelExtension")
        .Base<ui::Element>()
        .Static<&From<ModelPanelExtension>>("From")
        .Method<&ClearModel<ModelPanelExtension>>("SetModel")
        .Method<&SetMain<ModelPanelExtension>>("SetModel")
        .Method<&SetNamed<ModelPanelExtension>>("SetModel")
        .Method<&Flush<ModelPanelExtension>>("Flush")
        .Method<&SetZDepth>("SetZDepth")
        .Property<&MainModel<ModelPanelExtension>>("go")
        .Property<&EnableRotate<ModelPanelExtension>, &SetEnableRotate<ModelPanelExtension>>("enableRotate")
        .Property<&CloneMaterial, &SetCloneMaterial>("cloneMaterial")
        .Register();

    lua::Class<ModelPanelExtension3>(L, "ModelPanelExtension3")
        .Base<ModelPanelExtension>()
        .Static<&From<ModelPanelExtension3>>("From")
        .Register();

    lua::Class<ModelPanelExtension2>(L, "ModelPanelExtension2")
        .Base<ui::Element>()
        .Static<&From<ModelPanelExtension2>>("From")
        .Method<&ClearModel<ModelPanelExtension2>>("SetModel")
        .Method<&SetMain<ModelPanelExtension2>>("SetModel")
        .Method<&SetNamed<ModelPanelExtension2>>("SetModel")
        .Method<&Flush<ModelPanelExtension2>>("Flush")
        .Property<&MainModel<ModelPanelExtension2>>("go")
        .Property<&EnableRotate<ModelPanelExtension2>, &SetEnableRotate<ModelPanelExtension2>>("enableRotate")
        .Property<&PanelCamera>("camera")
        .Register();

    lua::Class<StepNumberExtension>(L, "StepNumberExtension")
        .Base<ui::Element>()
        .Static<&From<StepNumberExtension>>("From")
        .Property<&Value, &SetValue>("value")
        .Property<&Min, &SetMin>("min")
        .Property<&Max, &SetMax>("max")
        .Register();

    lua::Class<GameExtention>(L, "GameExtention")
        .Static<&SetIconURL>("SetIconURL")
        .Static<&IsVisible>("IsVisible")
        .Static<&SetEmojies>("SetEmojies")
        .Register();

    lua::Class<MyGLoader>(L, "MyGLoader")
        .Base<ui::Element>()
        .Static<&From<MyGLoader>>("From")
        .NewWith<&NewLoader>()
        .Property<&Url, &SetUrl>("url")
        .Property<&TextureWidth>("textureWidth")
        .Property<&TextureHeight>("textureHeight")
        .Property<&ErrorShown>("errorShown")
        .Static<&IconCount>("CachedIconCount")
        .Register();
}
