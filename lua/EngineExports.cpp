// The engine types under OrvelEngine. Names and members are listed in docs/lua-binding.md.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "lua/StateData.h"
#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/Component.h"
#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Math.h"
#include "orvel/Prefab.h"
#include "orvel/Prefs.h"
#include "orvel/assets/AudioClip.h"
#include "orvel/assets/Texture.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/Time.h"

namespace lua {

// Builds the script-side OrvelEngine API: small adapter functions give engine calls plain
// signatures, and ExportEngine binds them to script names through the Class builder. Functions
// that must judge raw arguments themselves work on the Lua stack directly. Component fields take
// another path: ExportEngine stores two hooks in the state's StateData, and these look fields up
// by name in the component's type at each access. Registration runs in one fixed sequence, base
// classes ahead of those that name them, with the functions declared here called at set points in
// it. SetEnumTable adds plain number tables beside the classes.
void PublishValueTypes(lua_State* L);  // lua/StartupScripts.cpp
void ExportTexture(lua_State* L);      // lua/RenderExports.cpp
void ExportRendering(lua_State* L);    // lua/RenderExports.cpp
void ExportWorldEngine(lua_State* L);  // lua/WorldExports.cpp

namespace {

using orvel::Component;
using orvel::GameObject;
using orvel::Transform;
using orvel::Vector3;

// --- Object ---------------------------------------------------------------------------------

// Destroying a destroyed or missing object does nothing.
int ObjectDestroy(lua_State* L) {
    // Checks run from type to liveness to delay. A value that is no engine object raises, while
    // nil or an absent argument returns quietly. A destroyed object returns before the delay is
    // read, so even a bad delay is not reported for it.
    Box* b = ToBox(L, 1);
    if (!b) {
        if (lua_isnoneornil(L, 1)) return 0;
        return luaL_error(L, "Destroy expects an engine object, got %s", TypeName(L, 1).c_str());
    }
    // The box may hold some other exported class, so the cast to Object has to succeed before the
    // pointer can be used as one.
    auto* o = static_cast<orvel::Object*>(CastBox(b, &ClassOf<orvel::Object>()));
    if (!o) return luaL_error(L, "Destroy expects an engine object, got %s", TypeName(L, 1).c_str());
    if (!b->Resolve()) return 0;
    // A missing or nil delay counts as 0; any other value that Lua cannot turn into a number
    // raises.
    double delay = luaL_optnumber(L, 2, 0);
    orvel::Destroy(o, delay);
    return 0;
}

// More lenient than Destroy: a wrong argument type is ignored, not raised, and no delay is read.
// The cast result is tested before Resolve, so a box of an unrelated class is left alone.
int ObjectDestroyImmediate(lua_State* L) {
    Box* b = ToBox(L, 1);
    auto* o = b ? static_cast<orvel::Object*>(CastBox(b, &ClassOf<orvel::Object>())) : nullptr;
    if (o && b->Resolve()) orvel::DestroyImmediate(o);
    return 0;
}

// True for a live engine object (or any other script object); false for nil and destroyed ones.
int ObjectIsAlive(lua_State* L) {
    // Resolve is asked at each call, so the answer follows the object's present state. Values
    // without a box count as alive unless nil or absent: 0, an empty string and even the boolean
    // false all give true.
    if (Box* b = ToBox(L, 1)) lua_pushboolean(L, b->Resolve() != nullptr);
    else lua_pushboolean(L, !lua_isnoneornil(L, 1));
    return 1;
}

// This and the next function each pick one overload of orvel::Instantiate. The builder takes a
// function's address as a template argument, which needs a single signature; both are then
// registered under the one script name.
GameObject* Instantiate(GameObject& original, Transform* parent) { return orvel::Instantiate(original, parent); }
GameObject* InstantiatePrefab(orvel::Prefab& prefab, Transform* parent) { return orvel::Instantiate(prefab, parent); }
void DontDestroyOnLoad(GameObject& go) { orvel::DontDestroyOnLoad(&go); }
std::string ObjectName(orvel::Object& o) { return o.name(); }
void SetObjectName(orvel::Object& o, std::string name) { o.SetName(std::move(name)); }

// --- GameObject -----------------------------------------------------------------------------

GameObject* GoNew() { return GameObject::Create(); }
// The constructor forms are separate functions, as default arguments are not part of a function's
// address and would be lost to the builder.
GameObject* GoNewNamed(std::string name) { return GameObject::Create(std::move(name)); }
GameObject* GoNewChild(std::string name, Transform& parent) { return GameObject::Create(std::move(name), &parent); }
Transform* GoTransform(GameObject& g) { return &g.transform(); }
std::string GoTag(GameObject& g) { return g.tag(); }
void GoSetTag(GameObject& g, std::string tag) { g.SetTag(std::move(tag)); }
int GoLayer(GameObject& g) { return g.layer(); }
void GoSetLayer(GameObject& g, int layer) { g.SetLayer(layer); }
bool GoActiveSelf(GameObject& g) { return g.activeSelf(); }
bool GoActiveInHierarchy(GameObject& g) { return g.activeInHierarchy(); }
void GoSetActive(GameObject& g, bool active) { g.SetActive(active); }
bool GoCompareTag(GameObject& g, std::string_view tag) { return g.CompareTag(tag); }
Component* GoAddComponent(GameObject& g, std::string_view type) { return g.AddComponent(type); }
Component* GoGetComponent(GameObject& g, std::string_view type) { return g.GetComponent(type); }

// Application.Quit() or Application.Quit(exitCode).
void AppQuit(std::optional<int> exitCode) { orvel::Application::Quit(exitCode.value_or(0)); }
// Depth-first search that tests an object before its children and takes the first match, so a
// component on `g` itself wins. For children A and B, the whole subtree of A is searched before B.
// Active state is not looked at here.
Component* GoGetComponentInChildren(GameObject& g, std::string_view type) {
    // A lambda cannot name itself, so it is held in a std::function that it captures by reference
    // and calls for each child. It runs only inside this call, while `type` and `find` are still
    // in scope.
    std::function<Component*(GameObject&)> find = [&](GameObject& o) -> Component* {
        if (Component* c = o.GetComponent(type)) return c;
        for (Transform* child : o.transform().children())
            if (Component* c = find(child->gameObject())) return c;
        return nullptr;
    };
    return find(g);
}
bool GoSendMessage(GameObject& g, std::string_view message) { return g.SendMessage(message); }
bool GoBroadcastMessage(GameObject& g, std::string_view message) { return g.BroadcastMessage(message); }
GameObject* GoFind(std::string_view name) { return GameObject::Find(name); }
GameObject* GoFindWithTag(std::string_view tag) { return GameObject::FindWithTag(tag); }
std::vector<GameObject*> GoFindAllWithTag(std::string_view tag) { return GameObject::FindGameObjectsWithTag(tag); }

// --- Transform ------------------------------------------------------------------------------

GameObject* TrGameObject(Transform& t) { return &t.gameObject(); }
Transform* TrParent(Transform& t) { return t.parent(); }
// Assigning the `parent` property does the same as the one-argument SetParent method: both pass
// true as the second argument. Keep the two alike, or `t.parent = p` and `t:SetParent(p)` will
// differ. Only the longer form lets the script choose.
void TrSetParentProp(Transform& t, Transform* p) { t.SetParent(p, true); }
void TrSetParent(Transform& t, Transform* p) { t.SetParent(p, true); }
void TrSetParent2(Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); }
Transform* TrRoot(Transform& t) { return t.root(); }
int TrChildCount(Transform& t) { return int(t.childCount()); }
// Indexes start at 0 here, not at 1 as in Lua tables. A negative index must be stopped before the
// cast, since size_t(-1) would become the largest possible index; it gives a null pointer instead.
Transform* TrGetChild(Transform& t, int i) { return i >= 0 ? t.GetChild(size_t(i)) : nullptr; }
Transform* TrFind(Transform& t, std::string_view path) { return t.Find(path); }
Transform* TrFindDeep(Transform& t, std::string_view name) { return t.FindDeep(name); }
int TrSiblingIndex(Transform& t) { return t.GetSiblingIndex(); }
bool TrIsChildOf(Transform& t, Transform& other) { return t.IsChildOf(other); }
// A transform's name is that of its GameObject, for reading and for writing, so renaming through
// either one changes both.
std::string TrName(Transform& t) { return t.gameObject().name(); }
void TrSetName(Transform& t, std::string n) { t.gameObject().SetName(std::move(n)); }
Vector3 TrPosition(Transform& t) { return t.position(); }
void TrSetPosition(Transform& t, Vector3 v) { t.SetPosition(v); }
Vector3 TrLocalPosition(Transform& t) { return t.localPosition(); }
void TrSetLocalPosition(Transform& t, Vector3 v) { t.SetLocalPosition(v); }
orvel::Quaternion TrRotation(Transform& t) { return t.rotation(); }
void TrSetRotation(Transform& t, orvel::Quaternion q) { t.SetRotation(q); }
orvel::Quaternion TrLocalRotation(Transform& t) { return t.localRotation(); }
void TrSetLocalRotation(Transform& t, orvel::Quaternion q) { t.SetLocalRotation(q); }
Vector3 TrEuler(Transform& t) { return t.eulerAngles(); }
void TrSetEuler(Transform& t, Vector3 v) { t.SetEulerAngles(v); }
Vector3 TrLocalEuler(Transform& t) { return t.localEulerAngles(); }
void TrSetLocalEuler(Transform& t, Vector3 v) { t.SetLocalEulerAngles(v); }
Vector3 TrLocalScale(Transform& t) { return t.localScale(); }
void TrSetLocalScale(Transform& t, Vector3 v) { t.SetLocalScale(v); }
Vector3 TrLossyScale(Transform& t) { return t.lossyScale(); }
Vector3 TrForward(Transform& t) { return t.forward(); }
Vector3 TrRight(Transform& t) { return t.right(); }
Vector3 TrUp(Transform& t) { return t.up(); }
Vector3 TrTransformPoint(Transform& t, Vector3 v) { return t.TransformPoint(v); }
Vector3 TrInverseTransformPoint(Transform& t, Vector3 v) { return t.InverseTransformPoint(v); }
Vector3 TrTransformDirection(Transform& t, Vector3 v) { return t.TransformDirection(v); }
void TrLookAtPoint(Transform& t, Vector3 v) { t.LookAt(v); }
// The target's position is read once, at the call. The transform does not keep following a target
// that moves later; a script has to call again.
void TrLookAtTransform(Transform& t, Transform& target) { t.LookAt(target.position()); }
void TrTranslate(Transform& t, Vector3 v) { t.Translate(v); }
void TrTranslate2(Transform& t, Vector3 v, bool world) { t.Translate(v, world); }
void TrRotate(Transform& t, Vector3 v) { t.Rotate(v); }
void TrRotate2(Transform& t, Vector3 v, bool world) { t.Rotate(v, world); }

// --- Component ------------------------------------------------------------------------------

GameObject* CoGameObject(Component& c) { return &c.gameObject(); }
Transform* CoTransform(Component& c) { return &c.transform(); }
bool CoEnabled(Component& c) { return c.enabled(); }
void CoSetEnabled(Component& c, bool e) { c.SetEnabled(e); }
bool CoActiveAndEnabled(Component& c) { return c.isActiveAndEnabled(); }
std::string CoTypeName(Component& c) { return std::string(c.typeName()); }
// Searches the owning GameObject, so a script holding one component can reach its siblings without
// fetching the object first.
Component* CoGetComponent(Component& c, std::string_view type) { return c.gameObject().GetComponent(type); }

// Registered component fields, read and written by name.
int ComponentIndex(lua_State* L, Component& c, const char* key) {
    // The result is the number of values pushed: 0 means the key is no readable field and leaves
    // the stack untouched. A component without a type and a field without a getter are treated the
    // same way as an unknown name.
    const orvel::ComponentType* type = c.type();
    const orvel::FieldInfo* field = type ? type->FindField(key) : nullptr;
    if (!field || !field->get) return 0;
    orvel::FieldValue v = field->get(c);
    // The getter returns a variant, and the visitor pushes whichever alternative it holds.
    std::visit(
        [&](auto& x) {
            using X = std::decay_t<decltype(x)>;
            // An object reference reaches the script as its path string, not as an object. The
            // choice is made at compile time, so Push is not instantiated for ObjectPath.
            if constexpr (std::is_same_v<X, orvel::ObjectPath>) lua_pushlstring(L, x.path.data(), x.path.size());
            else Push(L, x);
        },
        v);
    return 1;
}

// False means the key is no field of this component and nothing was done, so the caller may try
// something else. A known field is either set, giving true, or raises a Lua error naming the field
// and its type.
bool ComponentNewIndex(lua_State* L, Component& c, const char* key, int idx) {
    const orvel::ComponentType* type = c.type();
    const orvel::FieldInfo* field = type ? type->FindField(key) : nullptr;
    if (!field) return false;
    // Unlike an unknown name, a field without a setter is an error: returning false would make it
    // look as if the field did not exist.
    if (!field->set) {
        luaL_error(L, "field '%s' of %s is read-only", key, type->name.c_str());
        return true;
    }
    // luaL_error does not return, so a case that calls this on a bad value never reaches its
    // conversion. That is why the checks below need no break or else.
    auto mismatch = [&](const char* expected) {
        luaL_error(L, "field '%s' of %s expects %s, got %s", key, type->name.c_str(), expected, TypeName(L, idx).c_str());
    };
    orvel::FieldValue v;
    // The field's declared kind decides the conversion, not the type of the Lua value. Each case
    // that stores a value checks it first, so the setter receives the alternative that belongs to
    // the kind.
    switch (field->kind) {
        case orvel::FieldKind::Bool:
            // The exact type is required because lua_toboolean accepts anything: the number 0
            // would become true.
            if (lua_type(L, idx) != LUA_TBOOLEAN) mismatch("a boolean");
            v = bool(lua_toboolean(L, idx));
            break;
        case orvel::FieldKind::Int:
            if (!Stack<int64_t>::Is(L, idx, false)) mismatch("an integer");
            v = Stack<int64_t>::Get(L, idx);
            break;
        case orvel::FieldKind::Float:
            // lua_tonumber also converts numeric strings, so testing the type keeps "1.5" in
            // quotes from being accepted as 1.5.
            if (lua_type(L, idx) != LUA_TNUMBER) mismatch("a number");
            v = double(lua_tonumber(L, idx));
            break;
        case orvel::FieldKind::String:
            if (!Stack<std::string>::Is(L, idx, false)) mismatch("a string");
            v = Stack<std::string>::Get(L, idx);
            break;
        case orvel::FieldKind::Vector2:
            if (!Stack<orvel::Vector2>::Is(L, idx, false)) mismatch("a Vector2");
            v = Stack<orvel::Vector2>::Get(L, idx);
            break;
        case orvel::FieldKind::Vector3:
            if (!Stack<Vector3>::Is(L, idx, false)) mismatch("a Vector3");
            v = Stack<Vector3>::Get(L, idx);
            break;
        case orvel::FieldKind::Color:
            if (!Stack<orvel::Color>::Is(L, idx, false)) mismatch("a Color");
            v = Stack<orvel::Color>::Get(L, idx);
            break;
        case orvel::FieldKind::StringList:
            if (!Stack<std::vector<std::string>>::Is(L, idx, false)) mismatch("a table of strings");
            v = Stack<std::vector<std::string>>::Get(L, idx);
            break;
        case orvel::FieldKind::FloatList:
            if (!Stack<std::vector<double>>::Is(L, idx, false)) mismatch("a table of numbers");
            v = Stack<std::vector<double>>::Get(L, idx);
            break;
        case orvel::FieldKind::Object:
            // Object fields are readable but not writable: ComponentIndex gives their path, yet
            // assigning that same string back raises, even when the field has a setter.
            luaL_error(L, "field '%s' of %s refers to an object of its template and cannot be set by scripts", key,
                       type->name.c_str());
            break;
    }
    // The message is copied out because the exception object ends with its handler. The Lua error
    // is then raised after the handler has finished, so the jump does not leave from inside a
    // catch block and the C++ exception does not travel through Lua's own frames.
    std::string error;
    try {
        field->set(c, v);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) luaL_error(L, "setting field '%s' of %s: %s", key, type->name.c_str(), error.c_str());
    return true;
}

// --- Assets ---------------------------------------------------------------------------------

std::string AssetKind(orvel::Asset& a) { return std::string(a.kind()); }
// Serves both the `text` and the `bytes` property. One getter is enough since a Lua string can
// hold arbitrary bytes, zeros included.
std::string TextOf(orvel::TextAsset& t) { return t.text(); }
orvel::AssetPtr ResourcesLoad(const std::string& path) { return orvel::Resources::Load(path); }

// --- Quaternion helpers on the value type ---------------------------------------------------

int QuaternionEuler(lua_State* L) {
    // Accepts one Vector3 table or three separate numbers. With a table first, later arguments are
    // ignored; otherwise all three numbers must be present, as luaL_checknumber raises for a
    // missing one.
    Vector3 e = lua_istable(L, 1) ? Stack<Vector3>::Get(L, 1)
                                  : Vector3(float(luaL_checknumber(L, 1)), float(luaL_checknumber(L, 2)),
                                            float(luaL_checknumber(L, 3)));
    Stack<orvel::Quaternion>::Push(L, orvel::QuaternionFromEuler(e));
    return 1;
}

int QuaternionToEuler(lua_State* L) {
    // Get runs only once the argument is known to be a table. Only that much is checked here, not
    // which fields it has.
    luaL_checktype(L, 1, LUA_TTABLE);
    Stack<Vector3>::Push(L, orvel::EulerFromQuaternion(Stack<orvel::Quaternion>::Get(L, 1)));
    return 1;
}

}  // namespace

// OrvelEngine.<name> = {key = number, ...} (also used by lua/RenderExports.cpp).
void SetEnumTable(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, int>> values) {
    // The OrvelEngine global must already be a table, so call this after the first registrations.
    // An existing entry called `name` is replaced, not merged, and the stack ends at the height it
    // started from. It sits outside the unnamed namespaces because another source file links to
    // it.
    lua_getglobal(L, "OrvelEngine");
    lua_newtable(L);
    for (auto& [k, v] : values) {
        // With the number on top, the new table is at -2. lua_setfield pops the number, leaving
        // the table on top for the next pair: {"Android", 0} pushes 0, then stores it under
        // "Android".
        lua_pushinteger(L, v);
        lua_setfield(L, -2, k);
    }
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

namespace {

void LogInfo(std::string_view m) { orvel::Log::Info(m); }
void LogWarning(std::string_view m) { orvel::Log::Warning(m); }
void LogError(std::string_view m) { orvel::Log::Error(m); }

}  // namespace

// Keep the order when adding classes: a class named in Base is registered above the one that names
// it, as with Object, then Asset, then TextAsset.
void ExportEngine(lua_State* L) {
    using namespace orvel;
    PublishValueTypes(L);

    // Destroy, DestroyImmediate and IsAlive are bound raw because they must accept nil, destroyed
    // objects and foreign values and decide for themselves what each means. The two Instantiate
    // entries are overloads for a GameObject and a Prefab.
    Class<Object>(L, "OrvelEngine.Object")
        .Property<&ObjectName, &SetObjectName>("name")
        .Raw("Destroy", ObjectDestroy)
        .Raw("DestroyImmediate", ObjectDestroyImmediate)
        .Raw("IsAlive", ObjectIsAlive)
        .Static<&Instantiate>("Instantiate")
        .Static<&InstantiatePrefab>("Instantiate")
        .Static<&DontDestroyOnLoad>("DontDestroyOnLoad")
        .Register();

    // Has three constructor forms: no arguments, a name, or a name and a parent transform. `name`
    // is not listed because it is declared on the Object base.
    Class<GameObject>(L, "OrvelEngine.GameObject")
        .Base<Object>()
        .NewWith<&GoNew>()
        .NewWith<&GoNewNamed>()
        .NewWith<&GoNewChild>()
        .Property<&GoTransform>("transform")
        .Property<&GoTag, &GoSetTag>("tag")
        .Property<&GoLayer, &GoSetLayer>("layer")
        .Property<&GoActiveSelf>("activeSelf")
        .Property<&GoActiveInHierarchy>("activeInHierarchy")
        .Method<&GoSetActive>("SetActive")
        .Method<&GoCompareTag>("CompareTag")
        .Method<&GoAddComponent>("AddComponent")
        .Method<&GoGetComponent>("GetComponent")
        .Method<&GoGetComponentInChildren>("GetComponentInChildren")
        .Method<&GoSendMessage>("SendMessage")
        .Method<&GoBroadcastMessage>("BroadcastMessage")
        .Static<&GoFind>("Find")
        .Static<&GoFindWithTag>("FindWithTag")
        .Static<&GoFindAllWithTag>("FindGameObjectsWithTag")
        .Register();

    // Declared without Object as its base, which is why it brings its own `name` property.
    // Repeated names such as SetParent, LookAt and Translate are overloads that differ in argument
    // count or type.
    Class<Transform>(L, "OrvelEngine.Transform")
        .Property<&TrGameObject>("gameObject")
        .Property<&TrName, &TrSetName>("name")
        .Property<&TrParent, &TrSetParentProp>("parent")
        .Property<&TrRoot>("root")
        .Property<&TrChildCount>("childCount")
        .Property<&TrPosition, &TrSetPosition>("position")
        .Property<&TrLocalPosition, &TrSetLocalPosition>("localPosition")
        .Property<&TrRotation, &TrSetRotation>("rotation")
        .Property<&TrLocalRotation, &TrSetLocalRotation>("localRotation")
        .Property<&TrEuler, &TrSetEuler>("eulerAngles")
        .Property<&TrLocalEuler, &TrSetLocalEuler>("localEulerAngles")
        .Property<&TrLocalScale, &TrSetLocalScale>("localScale")
        .Property<&TrLossyScale>("lossyScale")
        .Property<&TrForward>("forward")
        .Property<&TrRight>("right")
        .Property<&TrUp>("up")
        .Method<&TrSetParent>("SetParent")
        .Method<&TrSetParent2>("SetParent")
        .Method<&TrGetChild>("GetChild")
        .Method<&TrFind>("Find")
        .Method<&TrFindDeep>("FindDeep")
        .Method<&TrSiblingIndex>("GetSiblingIndex")
        .Method<&TrIsChildOf>("IsChildOf")
        .Method<&TrTransformPoint>("TransformPoint")
        .Method<&TrInverseTransformPoint>("InverseTransformPoint")
        .Method<&TrTransformDirection>("TransformDirection")
        .Method<&TrLookAtTransform>("LookAt")
        .Method<&TrLookAtPoint>("LookAt")
        .Method<&TrTranslate>("Translate")
        .Method<&TrTranslate2>("Translate")
        .Method<&TrRotate>("Rotate")
        .Method<&TrRotate2>("Rotate")
        .Register();

    Class<Component>(L, "OrvelEngine.Component")
        .Base<Object>()
        .Property<&CoGameObject>("gameObject")
        .Property<&CoTransform>("transform")
        .Property<&CoEnabled, &CoSetEnabled>("enabled")
        .Property<&CoActiveAndEnabled>("isActiveAndEnabled")
        .Property<&CoTypeName>("typeName")
        .Method<&CoGetComponent>("GetComponent")
        .Register();
    // Fields belong to component types looked up at run time, so they cannot be listed as
    // properties above. These hooks supply them; when the state has no StateData they are simply
    // not installed.
    if (StateData* d = Data(L)) {
        d->componentIndex = ComponentIndex;
        d->componentNewIndex = ComponentNewIndex;
    }

    // The properties call engine getters, so scripts read current values rather than copies made
    // at export. Only timeScale and fixedDeltaTime have setters.
    Class<Time>(L, "OrvelEngine.Time")
        .StaticProperty<&Time::time>("time")
        .StaticProperty<&Time::deltaTime>("deltaTime")
        .StaticProperty<&Time::unscaledTime>("unscaledTime")
        .StaticProperty<&Time::unscaledDeltaTime>("unscaledDeltaTime")
        .StaticProperty<&Time::realtimeSinceStartup>("realtimeSinceStartup")
        .StaticProperty<&Time::frameCount>("frameCount")
        .StaticProperty<&Time::timeScale, &Time::SetTimeScale>("timeScale")
        .StaticProperty<&Time::fixedDeltaTime, &Time::SetFixedDeltaTime>("fixedDeltaTime")
        .Register();

    // Quit goes through AppQuit, whose optional argument turns a bare Quit() into exit code 0.
    // Among the properties, only targetFrameRate and runInBackground can be assigned.
    Class<Application>(L, "OrvelEngine.Application")
        .StaticProperty<&Application::platform>("platform")
        .StaticProperty<&Application::isMobilePlatform>("isMobilePlatform")
        .StaticProperty<&Application::persistentDataPath>("persistentDataPath")
        .StaticProperty<&Application::dataPath>("dataPath")
        .StaticProperty<&Application::streamingAssetsPath>("streamingAssetsPath")
        .StaticProperty<&Application::temporaryCachePath>("temporaryCachePath")
        .StaticProperty<&Application::version>("version")
        .StaticProperty<&Application::productName>("productName")
        .StaticProperty<&Application::companyName>("companyName")
        .StaticProperty<&Application::internetReachability>("internetReachability")
        .StaticProperty<&Application::targetFrameRate, &Application::SetTargetFrameRate>("targetFrameRate")
        .StaticProperty<&Application::runInBackground, &Application::SetRunInBackground>("runInBackground")
        .StaticProperty<&Application::isQuitting>("isQuitting")
        .Static<&AppQuit>("Quit")
        .Register();
    // The numbers in these tables are written out by hand, not taken from C++ enums, so a change
    // to the engine's values has to be repeated here.
    SetEnumTable(L, "RuntimePlatform", {{"Android", 0}, {"IPhonePlayer", 1}, {"LinuxPlayer", 2}});
    SetEnumTable(L, "NetworkReachability",
                 {{"NotReachable", 0}, {"ReachableViaCarrierDataNetwork", 1}, {"ReachableViaLocalAreaNetwork", 2}});
    // DeviceOrientation below agrees with this table for 0 to 4 but not beyond: 5 is AutoRotation
    // here and FaceUp there. A device value therefore cannot be used as a screen value unchecked.
    SetEnumTable(L, "ScreenOrientation",
                 {{"Unknown", 0}, {"Portrait", 1}, {"PortraitUpsideDown", 2}, {"LandscapeLeft", 3},
                  {"LandscapeRight", 4}, {"AutoRotation", 5}});

    Class<Screen>(L, "OrvelEngine.Screen")
        .StaticProperty<&Screen::width>("width")
        .StaticProperty<&Screen::height>("height")
        .StaticProperty<&Screen::dpi>("dpi")
        .StaticProperty<&Screen::fullScreen>("fullScreen")
        .StaticProperty<&Screen::sleepTimeout, &Screen::SetSleepTimeout>("sleepTimeout")
        .StaticProperty<&Screen::orientation, &Screen::SetOrientation>("orientation")
        .Static<&Screen::SetResolution>("SetResolution")
        .Constant("NeverSleep", Screen::kNeverSleep)
        .Register();

    // How the device is held. Headless there is no sensor: setting it turns the simulated device
    // (bots and demo sessions do).
    SetEnumTable(L, "DeviceOrientation",
                 {{"Unknown", 0}, {"Portrait", 1}, {"PortraitUpsideDown", 2}, {"LandscapeLeft", 3},
                  {"LandscapeRight", 4}, {"FaceUp", 5}, {"FaceDown", 6}});
    Class<Device>(L, "OrvelEngine.Device").StaticProperty<&Device::orientation, &Device::SetOrientation>("orientation").Register();

    // These are bound without adapters, so the C++ signatures are the script signatures; changing
    // a parameter there changes what scripts must pass.
    Class<Prefs>(L, "OrvelEngine.Prefs")
        .Static<&Prefs::SetInt>("SetInt")
        .Static<&Prefs::GetInt>("GetInt")
        .Static<&Prefs::SetFloat>("SetFloat")
        .Static<&Prefs::GetFloat>("GetFloat")
        .Static<&Prefs::SetString>("SetString")
        .Static<&Prefs::GetString>("GetString")
        .Static<&Prefs::HasKey>("HasKey")
        .Static<&Prefs::DeleteKey>("DeleteKey")
        .Static<&Prefs::DeleteAll>("DeleteAll")
        .Static<&Prefs::Save>("Save")
        .Register();

    Class<Asset>(L, "OrvelEngine.Asset").Base<Object>().Property<&AssetKind>("kind")
        .Register();
    Class<TextAsset>(L, "OrvelEngine.TextAsset").Base<Asset>().Property<&TextOf>("text").Property<&TextOf>("bytes").Register();
    // Adds no members of its own, but gives prefabs a script class, with what Asset and Object
    // declare, that can be handed to the Prefab form of Instantiate.
    Class<Prefab>(L, "OrvelEngine.Prefab").Base<Asset>().Register();
    // Must stay between Asset and Texture2D, as the next line names Texture as its base.
    ExportTexture(L);
    Class<Texture2D>(L, "OrvelEngine.Texture2D").Base<Texture>().Register();
    Class<AudioClip>(L, "OrvelEngine.AudioClip").Base<Asset>().Register();
    // Based directly on Object, not on Asset, so a bundle has no `kind` property.
    Class<AssetBundle>(L, "OrvelEngine.AssetBundle").Base<Object>().Register();
    Class<Resources>(L, "OrvelEngine.Resources")
        .Static<&ResourcesLoad>("Load")
        .Static<&Resources::UnloadUnusedAssets>("UnloadUnusedAssets")
        .Register();

    Class<Log>(L, "OrvelEngine.Log")
        .Static<&LogInfo>("Info")
        .Static<&LogWarning>("Warning")
        .Static<&LogError>("Error")
        .Register();
    ExportWorldEngine(L);

    // Quaternion helpers that need the engine's math.
    PushValueMetatable(L, ValueType::Quaternion);
    // The value type's metatable is on top of the stack here, so each function is pushed above it
    // and stored at -2. Both become fields of that shared table, not of single quaternions.
    lua_pushcfunction(L, QuaternionEuler);
    lua_setfield(L, -2, "Euler");
    lua_pushcfunction(L, QuaternionToEuler);
    lua_setfield(L, -2, "ToEuler");
    // Removes the metatable, so the stack is level again before the rendering export runs.
    lua_pop(L, 1);

    ExportRendering(L);
}

}  // namespace lua
