// Script glue of the UI toolkit: UI.Root() and UI.Element (find children, text, visibility,
// geometry, alpha, click and event listeners, objects of packages), and scripted touches
// (UI.TouchBegin / TouchMove / TouchEnd, stage pixels from the top left). Scripts hold elements as shared boxes; every member but
// isDisposed raises a script error once the element has been disposed.
#include <lua.hpp>

#include <any>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "lua/Class.h"
#include "orvel/Math.h"
#include "lua/State.h"
#include "orvel/Log.h"
#include "shell/script/UIDriver.h"
#include "ui/Component.h"
#include "ui/Element.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "shell/script/ScriptEvent.h"

namespace {

using ElementPtr = std::shared_ptr<ui::Element>;

ui::Element& Live(ui::Element& e, const char* member) {
    if (e.isDisposed())
        throw std::runtime_error(std::string("cannot use '") + member + "': the UI element '" + e.name() +
                                 "' has been disposed; check element.isDisposed before using it");
    return e;
}

ElementPtr Root() { return ui::Root::Shared(); }

ElementPtr GetChild(ui::Element& e, const std::string& name) {
    auto* c = dynamic_cast<ui::Component*>(&Live(e, "GetChild"));
    return c ? c->GetChild(name) : nullptr;
}
ElementPtr GetChildByPath(ui::Element& e, const std::string& path) {
    auto* c = dynamic_cast<ui::Component*>(&Live(e, "GetChildByPath"));
    return c ? c->GetChildByPath(path) : nullptr;
}
int NumChildren(ui::Element& e) {
    auto* c = dynamic_cast<ui::Component*>(&Live(e, "numChildren"));
    return c ? int(c->numChildren()) : 0;
}

std::string Name(ui::Element& e) { return Live(e, "name").name(); }
void SetName(ui::Element& e, std::string v) { Live(e, "name").SetName(std::move(v)); }
std::string Text(ui::Element& e) { return Live(e, "text").text(); }
void SetText(ui::Element& e, std::string v) { Live(e, "text").SetText(std::move(v)); }
bool Visible(ui::Element& e) { return Live(e, "visible").visible(); }
void SetVisible(ui::Element& e, bool v) { Live(e, "visible").SetVisible(v); }
float Alpha(ui::Element& e) { return Live(e, "alpha").alpha(); }
void SetAlpha(ui::Element& e, float v) { Live(e, "alpha").SetAlpha(v); }
float X(ui::Element& e) { return Live(e, "x").x(); }
void SetX(ui::Element& e, float v) { Live(e, "x").SetX(v); }
float Y(ui::Element& e) { return Live(e, "y").y(); }
void SetY(ui::Element& e, float v) { Live(e, "y").SetY(v); }
orvel::Vector2 Position(ui::Element& e) { return Live(e, "position").position(); }
void SetPosition(ui::Element& e, orvel::Vector2 p) { Live(e, "position").SetPosition(p.x, p.y); }
float Width(ui::Element& e) { return Live(e, "width").width(); }
float Height(ui::Element& e) { return Live(e, "height").height(); }
bool IsDisposed(ui::Element& e) { return e.isDisposed(); }
// Shown on screen: on the stage, and it and every ancestor visible and not transparent.
bool Shown(ui::Element& e) { return UIDriver::IsShown(e); }
std::string Path(ui::Element& e) { return UIDriver::PathOf(Live(e, "path")); }
void Dispose(ui::Element& e) { e.Dispose(); }

// The handler gets the element; it holds the element weakly (the element holds the handler).
// An error inside it is logged: the click that raised it is the toolkit's, not the script's.
double AddClickListener(ui::Element& e, lua::FunctionRef fn) {
    if (!fn) throw std::invalid_argument("AddClickListener: a function is expected");
    std::weak_ptr<ui::Element> weak = Live(e, "AddClickListener").shared_from_this();
    uint64_t id = e.Clicked().Add([weak, fn](ui::EventContext&) {
        ElementPtr self = weak.lock();
        if (!self) return;
        try {
            lua::Invoke(fn, {self});
        } catch (const std::exception& ex) {
            orvel::Log::Error("UI click handler of '" + self->name() + "': " + ex.what());
        }
    });
    return double(id);  // ids stay far below 2^53
}
void RemoveClickListener(ui::Element& e, double id) {
    if (id > 0) Live(e, "RemoveClickListener").Clicked().Remove(uint64_t(id));
}

// An event's data value as one script argument (none when it carries nothing).
std::optional<lua::Arg> DataArg(const std::any& data) {
    if (auto* f = std::any_cast<float>(&data)) return lua::Arg(*f);
    if (auto* d = std::any_cast<double>(&data)) return lua::Arg(*d);
    if (auto* i = std::any_cast<int>(&data)) return lua::Arg(*i);
    if (auto* b = std::any_cast<bool>(&data)) return lua::Arg(*b);
    if (auto* v = std::any_cast<orvel::Vector3>(&data)) return lua::Arg(*v);
    if (auto* t = std::any_cast<std::string>(&data)) return lua::Arg(*t);
    return std::nullopt;
}

// The handler gets the event's data ("onMove" of a joystick: the angle). Like click handlers,
// it holds the element weakly and its errors are logged.
double AddEventListener(ui::Element& e, const std::string& name, lua::FunctionRef fn) {
    if (!fn) throw std::invalid_argument("AddEventListener: a function is expected");
    std::weak_ptr<ui::Element> weak = Live(e, "AddEventListener").shared_from_this();
    uint64_t id = e.GetEvent(name).Add([weak, fn, name](ui::EventContext& context) {
        ElementPtr self = weak.lock();
        if (!self) return;
        try {
            if (auto arg = DataArg(context.data)) lua::Invoke(fn, {*arg});
            else lua::Invoke(fn);
        } catch (const std::exception& ex) {
            orvel::Log::Error("UI " + name + " handler of '" + self->name() + "': " + ex.what());
        }
    });
    return double(id);
}
void RemoveEventListener(ui::Element& e, const std::string& name, double id) {
    if (id > 0) Live(e, "RemoveEventListener").GetEvent(name).Remove(uint64_t(id));
}

// Event members: each script function is subscribed under its own identity, so Remove(fn)
// finds it and adding the same function twice keeps one subscription.
ui::Event& MemberEvent(ScriptEvent& ev, const char* member) {
    ElementPtr e = ev.element.lock();
    if (!e) throw std::runtime_error(std::string("cannot use '") + ev.name + ":" + member + "': its UI element is gone");
    return Live(*e, member).GetEvent(ev.name);
}
const void* Identity(const lua::FunctionRef& fn) {
    lua_State* L = fn.state();
    fn.Push(L);
    const void* p = lua_topointer(L, -1);
    lua_pop(L, 1);
    return p;
}
void EventAdd(ScriptEvent& ev, lua::FunctionRef fn) {
    if (!fn) throw std::invalid_argument(ev.name + ":Add: a function is expected");
    ui::Event& event = MemberEvent(ev, "Add");
    std::weak_ptr<ui::Element> weak = ev.element;
    event.Subscribe(Identity(fn), [weak, fn, name = ev.name](ui::EventContext& context) {
        ElementPtr self = weak.lock();
        if (!self) return;
        try {
            if (auto arg = DataArg(context.data)) lua::Invoke(fn, {*arg});
            else lua::Invoke(fn);
        } catch (const std::exception& ex) {
            orvel::Log::Error("UI " + name + " handler of '" + self->name() + "': " + ex.what());
        }
    });
}
void EventRemove(ScriptEvent& ev, lua::FunctionRef fn) {
    if (fn) MemberEvent(ev, "Remove").Unsubscribe(Identity(fn));
}
void EventClear(ScriptEvent& ev) { MemberEvent(ev, "Clear").Clear(); }
void EventSet(ScriptEvent& ev, lua::FunctionRef fn) {
    MemberEvent(ev, "Set").Clear();
    if (fn) EventAdd(ev, std::move(fn));
}
std::string EventName(ScriptEvent& ev) { return ev.name; }

// An object of a registered package (custom types as bound); nil when unknown.
ElementPtr CreateObject(const std::string& package, const std::string& item) {
    return ui::Packages::CreateObject(package, item);
}
void AddChild(ui::Element& e, ElementPtr child) {
    auto* c = dynamic_cast<ui::Component*>(&Live(e, "AddChild"));
    if (!c) throw std::invalid_argument("AddChild: '" + e.name() + "' holds no children (not a component)");
    if (child) c->AddChild(std::move(child));
}
orvel::Vector2 LocalToGlobal(ui::Element& e, orvel::Vector2 p) { return Live(e, "LocalToGlobal").LocalToGlobal(p); }
void RemoveFromParent(ui::Element& e) { Live(e, "RemoveFromParent").RemoveFromParent(); }

void TouchBegin(int id, float x, float y) { ui::Stage::TouchBegin(id, x, y); }
void TouchMove(int id, float x, float y) { ui::Stage::TouchMove(id, x, y); }
void TouchEnd(int id, float x, float y) { ui::Stage::TouchEnd(id, x, y); }

}  // namespace

std::shared_ptr<ScriptEvent> EventMember(ui::Element& element, const std::string& name) {
    Live(element, name.c_str()).GetEvent(name);
    return std::make_shared<ScriptEvent>(ScriptEvent{element.weak_from_this(), name});
}

void LuaExport_UI(lua_State* L) {
    lua::Class<ScriptEvent>(L, "UI.EventListener")
        .Method<&EventAdd>("Add")
        .Method<&EventRemove>("Remove")
        .Method<&EventSet>("Set")
        .Method<&EventClear>("Clear")
        .Property<&EventName>("name")
        .Register();

    lua::Class<ui::Element>(L, "UI.Element")
        .Static<&Root>("Root")
        .Method<&GetChild>("GetChild")
        .Method<&GetChildByPath>("GetChildByPath")
        .Property<&NumChildren>("numChildren")
        .Property<&Name, &SetName>("name")
        .Property<&Text, &SetText>("text")
        .Property<&Visible, &SetVisible>("visible")
        .Property<&Alpha, &SetAlpha>("alpha")
        .Property<&X, &SetX>("x")
        .Property<&Y, &SetY>("y")
        .Property<&Position, &SetPosition>("position")
        .Property<&Width>("width")
        .Property<&Height>("height")
        .Property<&IsDisposed>("isDisposed")
        .Property<&Shown>("shown")
        .Property<&Path>("path")
        .Method<&AddClickListener>("AddClickListener")
        .Method<&RemoveClickListener>("RemoveClickListener")
        .Method<&AddEventListener>("AddEventListener")
        .Method<&RemoveEventListener>("RemoveEventListener")
        .Method<&AddChild>("AddChild")
        .Method<&RemoveFromParent>("RemoveFromParent")
        .Method<&LocalToGlobal>("LocalToGlobal")
        .Static<&CreateObject>("CreateObject")
        .Static<&TouchBegin>("TouchBegin")
        .Static<&TouchMove>("TouchMove")
        .Static<&TouchEnd>("TouchEnd")
        .Method<&Dispose>("Dispose")
        .Register();
    // UI.Root() as well as UI.Element.Root(); the same for the other class-wide operations.
    lua_getglobal(L, "UI");
    lua_getfield(L, -1, "Element");
    for (const char* name : {"Root", "CreateObject", "TouchBegin", "TouchMove", "TouchEnd"}) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 2);
}
