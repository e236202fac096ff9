// Script glue of the custom widgets and UI helpers. Elements reach the scripts as UI.Element;
// `JoystickExtension.From(element)` (and so on for each widget type) gives the widget behind
// it, or nil when the element is of another type.
//
//   local joy = JoystickExtension.From(UI.CreateObject("buildin", "Joystick"))
//   UI.Root():AddChild(joy)
//   joy.onMove:Add(function(angle) hero:SetJoystick(true, angle) end)
//   joy.onEnd:Add(function() hero:SetJoystick(false, 0) end)
//   StepNumberExtension.BindItem("ui://Bag/Amount")  -- the game's own items as this widget
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "lua/Class.h"
#include "orvel/render/Camera.h"
#include "shell/resources/IconManager.h"
#include "shell/resources/MyGLoader.h"
#include "shell/script/ScriptEvent.h"
#include "shell/widgets/GameExtention.h"
#include "shell/widgets/JoystickExtension.h"
#include "shell/widgets/ModelPanelExtension.h"
#include "shell/widgets/ModelPanelExtension2.h"
#include "shell/widgets/StepNumberExtension.h"
#include "shell/widgets/TouchPadExtension.h"
#include "ui/Package.h"
#include "ui/TextField.h"
#include "ui/XmlNode.h"

namespace {

// The cast follows the C++ type, so a derived widget passes as its base: From<ModelPanelExtension>
// also accepts a ModelPanelExtension3. The result shares ownership with the element passed in, and
// a null element gives null.
template <class T>
std::shared_ptr<T> From(std::shared_ptr<ui::Element> element) {
    return std::dynamic_pointer_cast<T>(element);
}

// Every widget: made by scripts, constructed from a description, bound to a package item.
template <class T>
std::shared_ptr<T> NewWidget() { return std::make_shared<T>(); }

// The construction hook with the item's description as XML text; none: an empty component.
template <class T>
void ConstructFromXML(T& w, std::optional<std::string> xml) {
    ui::XmlNode node;
    node.tag = "component";
    std::string error;
    // A missing or empty string skips the parser and leaves the bare "component" node. A
    // description that fails to parse throws here, before the widget has been touched.
    if (xml && !xml->empty() && !ui::Packages::ParseDescription(*xml, node, error))
        throw std::invalid_argument("ConstructFromXML: " + error);
    w.ConstructFromXML(node);
}

// Objects of the item at `url` ("ui://package/item") are made as this widget from then on.
template <class T>
void BindItem(const std::string& url) {
    // Checked first, so a mistyped URL or a package not yet added fails at the call instead of
    // registering a factory for an item that does not exist.
    if (!ui::Packages::GetItemByURL(url))
        throw std::invalid_argument("BindItem: '" + url + "' names no item of a registered UI package; add the package first (ResourceManager.AddUIPackage)");
    // The factory captures nothing and makes a new default-constructed T on each call, so objects
    // of the item do not share a widget.
    ui::Packages::SetPackageItemExtension(url, [] { return std::make_shared<T>(); });
}

// The event is looked up by its string, which has to match the name the widget's own onChangeX()
// passes to GetEvent. The compiler does not catch a mismatch.
template <class T>
std::shared_ptr<ScriptEvent> OnChangeX(T& w) { return EventMember(w, "onChangeX"); }
template <class T>
std::shared_ptr<ScriptEvent> OnChangeY(T& w) { return EventMember(w, "onChangeY"); }

// Joystick.
std::shared_ptr<ScriptEvent> OnMove(JoystickExtension& j) { return EventMember(j, "onMove"); }
std::shared_ptr<ScriptEvent> OnEnd(JoystickExtension& j) { return EventMember(j, "onEnd"); }
int Radius(JoystickExtension& j) { return j.radius; }
void SetRadius(JoystickExtension& j, int r) { j.radius = r; }
int JoyTouchId(JoystickExtension& j) { return j.touchId; }
void Init(JoystickExtension& j) { j.init(); }
void Reset(JoystickExtension& j) { j.reset(); }

// Touch pad.
std::shared_ptr<ScriptEvent> OnHitTerrain(TouchPadExtension& p) { return EventMember(p, "onHitTerrain"); }
std::shared_ptr<ScriptEvent> OnHitObj(TouchPadExtension& p) { return EventMember(p, "onHitObj"); }
int LayerMask(TouchPadExtension& p) { return p.layerMask; }
// Replaces the whole mask. A script that wants to add a layer has to combine it with the value it
// reads from LayerMask.
void SetLayerMask(TouchPadExtension& p, int mask) { p.layerMask = mask; }

// Model panels.
template <class P>
void ClearModel(P& p, float scale, float angle) { p.SetModel(scale, angle); }
// ClearModel, SetMain and SetNamed give the three SetModel overloads distinct names, so each can
// be passed as a template argument. All three are registered as "SetModel" and differ in their
// parameters: scale and angle, then a model in front, then a name before the model.
template <class P>
void SetMain(P& p, orvel::GameObject* go, float scale, float angle) { p.SetModel(go, scale, angle); }
template <class P>
void SetNamed(P& p, const std::string& name, orvel::GameObject* go, float scale, float angle) {
    p.SetModel(name, go, scale, angle);
}
template <class P>
void Flush(P& p) { p.Flush(); }
// Registered without a setter: scripts change the main model through SetModel, which also takes
// the old one away.
template <class P>
orvel::GameObject* MainModel(P& p) { return p.go.Get(); }
template <class P>
bool EnableRotate(P& p) { return p.enableRotate; }
template <class P>
void SetEnableRotate(P& p, bool on) { p.enableRotate = on; }
// Takes the base type, so the same function serves ModelPanelExtension3, which inherits the method
// on the script side.
void SetZDepth(ModelPanelExtension& p, float z) { p.SetZDepth(z); }
// The render-texture variant draws through its own camera: a depth has nothing to change.
void SetZDepth2(ModelPanelExtension2&, float) {}
bool CloneMaterial(ModelPanelExtension& p) { return p.cloneMaterial(); }
void SetCloneMaterial(ModelPanelExtension& p, bool on) { p.SetCloneMaterial(on); }
orvel::Camera* PanelCamera(ModelPanelExtension2& p) { return p.camera.Get(); }

// Step number.
std::shared_ptr<ScriptEvent> OnChange(StepNumberExtension& s) { return EventMember(s, "onChange"); }
int Value(StepNumberExtension& s) { return s.value(); }
// Value, minimum and maximum are private in the widget, so scripts go through its setters and get
// the same handling as C++ callers.
void SetValue(StepNumberExtension& s, int v) { s.SetValue(v); }
int Min(StepNumberExtension& s) { return s.min(); }
void SetMin(StepNumberExtension& s, int v) { s.SetMin(v); }
int Max(StepNumberExtension& s) { return s.max(); }
void SetMax(StepNumberExtension& s, int v) { s.SetMax(v); }

// Helpers: an image holder, or a component whose child "icon" is one.
void SetIconURL(std::shared_ptr<ui::Element> target, const std::string& path) {
    // An image holder is tried first, then a component. A null target or an element of another
    // type is ignored without an error.
    if (auto loader = std::dynamic_pointer_cast<ui::ImageLoader>(target)) GameExtention::SetIconURL(*loader, path);
    else if (auto component = std::dynamic_pointer_cast<ui::Component>(target)) GameExtention::SetIconURL(*component, path);
}
// A null target counts as not visible, so scripts can pass the result of a failed lookup.
bool IsVisible(std::shared_ptr<ui::Element> target) { return target && GameExtention::IsVisible(*target); }
void SetEmojies(std::shared_ptr<ui::Element> target) {
    // The cast gives null for a null target as well as for a wrong type, so both throw here,
    // unlike in SetIconURL, which ignores them.
    auto field = std::dynamic_pointer_cast<ui::RichTextField>(target);
    if (!field) throw std::invalid_argument("SetEmojies: a rich text field is expected");
    GameExtention::SetEmojies(*field);
}

// Image holders.
// The app's loader type when it is this one (the entry registers it), else one of its own.
std::shared_ptr<MyGLoader> NewLoader() {
    // The cast fails when the registered loader is of another type; the fallback then makes a
    // MyGLoader directly, so scripts always get an object that has the members registered below.
    if (auto loader = std::dynamic_pointer_cast<MyGLoader>(ui::Packages::NewLoader())) return loader;
    return std::make_shared<MyGLoader>();
}
std::string Url(MyGLoader& l) { return l.url(); }
void SetUrl(MyGLoader& l, std::string url) { l.SetUrl(std::move(url)); }
// Width and height read 0 while the loader holds no texture, so a script can test for 0 before
// using them in a layout.
int TextureWidth(MyGLoader& l) { return l.texture() ? l.texture()->width : 0; }
int TextureHeight(MyGLoader& l) { return l.texture() ? l.texture()->height : 0; }
bool ErrorShown(MyGLoader& l) { return l.errorShown(); }
// Counts the entries in the pool of the shared IconManager, not those of one loader, which is why
// it is registered as a static.
int IconCount() { return int(IconManager::inst()->pool.size()); }

}  // namespace

// Registers the script classes in the given Lua state, one chain per class that takes effect with
// its closing Register(). The template helpers are instantiated per widget type, so From, the
// constructor and BindItem each work on exactly the class they are listed under. A property given
// only a getter has no setter for scripts to call.
void LuaExport_Widgets(lua_State* L) {
    lua::Class<JoystickExtension>(L, "JoystickExtension")
        .Base<ui::Element>()
        .Static<&From<JoystickExtension>>("From")
        .NewWith<&NewWidget<JoystickExtension>>()
        .Method<&ConstructFromXML<JoystickExtension>>("ConstructFromXML")
        .Static<&BindItem<JoystickExtension>>("BindItem")
        .Property<&OnMove>("onMove")
        .Property<&OnEnd>("onEnd")
        .Property<&Radius, &SetRadius>("radius")
        .Property<&JoyTouchId>("touchId")
        .Method<&Init>("init")
        .Method<&Reset>("reset")
        .Register();

    lua::Class<TouchPadExtension>(L, "TouchPadExtension")
        .Base<ui::Element>()
        .Static<&From<TouchPadExtension>>("From")
        .NewWith<&NewWidget<TouchPadExtension>>()
        .Method<&ConstructFromXML<TouchPadExtension>>("ConstructFromXML")
        .Static<&BindItem<TouchPadExtension>>("BindItem")
        .Property<&OnHitTerrain>("onHitTerrain")
        .Property<&OnHitObj>("onHitObj")
        .Property<&OnChangeX<TouchPadExtension>>("onChangeX")
        .Property<&OnChangeY<TouchPadExtension>>("onChangeY")
        .Property<&LayerMask, &SetLayerMask>("layerMask")
        .Register();

    // The script base is ui::Element, with ModelPanelBase left out. The members the panels inherit
    // from it are therefore registered per panel through the templated wrappers, and a new shared
    // member has to be added here and to ModelPanelExtension2.
    lua::Class<ModelPanelExtension>(L, "ModelPanelExtension")
        .Base<ui::Element>()
        .Static<&From<ModelPanelExtension>>("From")
        .NewWith<&NewWidget<ModelPanelExtension>>()
        .Method<&ConstructFromXML<ModelPanelExtension>>("ConstructFromXML")
        .Static<&BindItem<ModelPanelExtension>>("BindItem")
        .Property<&OnChangeX<ModelPanelExtension>>("onChangeX")
        .Property<&OnChangeY<ModelPanelExtension>>("onChangeY")
        .Method<&ClearModel<ModelPanelExtension>>("SetModel")
        .Method<&SetMain<ModelPanelExtension>>("SetModel")
        .Method<&SetNamed<ModelPanelExtension>>("SetModel")
        .Method<&Flush<ModelPanelExtension>>("Flush")
        .Method<&SetZDepth>("SetZDepth")
        .Property<&MainModel<ModelPanelExtension>>("go")
        .Property<&EnableRotate<ModelPanelExtension>, &SetEnableRotate<ModelPanelExtension>>("enableRotate")
        .Property<&CloneMaterial, &SetCloneMaterial>("cloneMaterial")
        .Register();

    // Comes after ModelPanelExtension, which it names as its base and from which it takes
    // SetModel, Flush, the events and the properties. Only the functions tied to the concrete type
    // are listed again: with the inherited BindItem, an item would be made as a plain
    // ModelPanelExtension.
    lua::Class<ModelPanelExtension3>(L, "ModelPanelExtension3")
        .Base<ModelPanelExtension>()
        .Static<&From<ModelPanelExtension3>>("From")
        .NewWith<&NewWidget<ModelPanelExtension3>>()
        .Method<&ConstructFromXML<ModelPanelExtension3>>("ConstructFromXML")
        .Static<&BindItem<ModelPanelExtension3>>("BindItem")
        .Register();

    // Not derived from ModelPanelExtension in C++, so the common members are listed in full.
    // SetZDepth is accepted without effect, which lets scripts drive both kinds of panel with the
    // same calls. cloneMaterial is absent here, and camera exists only on this panel.
    lua::Class<ModelPanelExtension2>(L, "ModelPanelExtension2")
        .Base<ui::Element>()
        .Static<&From<ModelPanelExtension2>>("From")
        .NewWith<&NewWidget<ModelPanelExtension2>>()
        .Method<&ConstructFromXML<ModelPanelExtension2>>("ConstructFromXML")
        .Static<&BindItem<ModelPanelExtension2>>("BindItem")
        .Property<&OnChangeX<ModelPanelExtension2>>("onChangeX")
        .Property<&OnChangeY<ModelPanelExtension2>>("onChangeY")
        .Method<&SetZDepth2>("SetZDepth")
        .Method<&ClearModel<ModelPanelExtension2>>("SetModel")
        .Method<&SetMain<ModelPanelExtension2>>("SetModel")
        .Method<&SetNamed<ModelPanelExtension2>>("SetModel")
        .Method<&Flush<ModelPanelExtension2>>("Flush")
        .Property<&MainModel<ModelPanelExtension2>>("go")
        .Property<&EnableRotate<ModelPanelExtension2>, &SetEnableRotate<ModelPanelExtension2>>("enableRotate")
        .Property<&PanelCamera>("camera")
        .Register();

    // A new widget starts from its field defaults: value 0, minimum 0 and maximum 9999.
    lua::Class<StepNumberExtension>(L, "StepNumberExtension")
        .Base<ui::Element>()
        .Static<&From<StepNumberExtension>>("From")
        .NewWith<&NewWidget<StepNumberExtension>>()
        .Method<&ConstructFromXML<StepNumberExtension>>("ConstructFromXML")
        .Static<&BindItem<StepNumberExtension>>("BindItem")
        .Property<&OnChange>("onChange")
        .Property<&Value, &SetValue>("value")
        .Property<&Min, &SetMin>("min")
        .Property<&Max, &SetMax>("max")
        .Register();

    // Has no base and no constructor: to scripts it is a plain set of functions that take the
    // element as an argument.
    lua::Class<GameExtention>(L, "GameExtention")
        .Static<&SetIconURL>("SetIconURL")
        .Static<&IsVisible>("IsVisible")
        .Static<&SetEmojies>("SetEmojies")
        .Register();

    // Objects are made by NewLoader instead of NewWidget, so a script gets the same loader type as
    // the UI packages when that is a MyGLoader. There is no BindItem or ConstructFromXML here,
    // unlike for the component widgets above.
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
