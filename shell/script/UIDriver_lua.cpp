// Script glue of UIDriver: the UI driven by name. The look-ups are native (UI.Find, UI.OnScreen,
// UI.FindObject, ...); the waits and gestures span frames and so are script functions over Yield,
// defined here on the UI table (UI.WaitFor, UI.WaitGone, UI.Tap, UI.LongPress, UI.Drag,
// UI.WaitForObject, UI.WaitForObjectGone). docs/testing.md shows them at work.
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/GameObject.h"
#include "shell/script/UIDriver.h"
#include "ui/Element.h"

namespace {

using ElementPtr = std::shared_ptr<ui::Element>;

// The class that carries the native look-ups (UI.Driver); they are copied onto UI itself.
struct Driver {};

ElementPtr Find(const std::string& path) { return UIDriver::Find(path); }
bool Shown(const std::string& path) {
    ElementPtr e = UIDriver::Find(path);
    return e && UIDriver::IsShown(*e);
}
std::vector<std::string> OnScreen() { return UIDriver::ShownPaths(); }
// The wrapper takes no limit, because a function bound by its address does not carry default
// arguments; the call in here applies the default of 40. With 45 elements shown, the text lists 40
// and ends in "… and 5 more".
std::string DescribeScreen() { return UIDriver::DescribeScreen(); }
// A nil element gives an empty path rather than an error.
std::string PathOf(ElementPtr e) { return e ? UIDriver::PathOf(*e) : std::string(); }
// "" when a touch at the element's centre reaches it, else why not.
std::string TouchProblem(ElementPtr e) {
    if (!e) return "no element";
    std::string why;
    // TouchPoint writes the reason only when it fails, so "" can stand for success. The point
    // itself is dropped here, and the script's touchPoint helper asks Centre for it next.
    return UIDriver::TouchPoint(*e, why) ? std::string() : why;
}
orvel::Vector2 Centre(ElementPtr e) {
    // Unlike TouchProblem, which reports a nil element as text, this one throws, since there is no
    // point to return.
    if (!e) throw std::invalid_argument("UI.Centre: an element is expected");
    // Must stay the same formula as in UIDriver::TouchPoint: gestures check the touch with that
    // one and then press where this one says. Visibility and covering elements are not looked at,
    // so UI.Drag can also use it for a goal that could not itself be touched.
    return e->LocalToGlobal({e->width() / 2, e->height() / 2});
}
// UI.WaitForObject and UI.WaitForObjectGone ask this anew on each frame, so they hold no object
// pointer from one frame to the next.
orvel::GameObject* FindObject(const std::string& path) { return UIDriver::FindObject(path); }
std::string DescribeObjects() { return UIDriver::DescribeObjects(); }

// Errors name the script line that called the wait or gesture (level 3: past the helper).
const char* const kDriverScript = R"lua(
local UI = UI
local Native = UI.Driver
UI.defaultTimeout = 5

local function now() return OrvelEngine.Time.unscaledTime end
-- Raised at `level` above the helper that fails: 3 is the script that called UI.X.
local function fail(level, fmt, ...) error(string.format(fmt, ...), level) end

local function waitShown(path, timeout, fname, level)
  local deadline = now() + timeout
  while true do
    local e = Native.Find(path)
    if e and e.shown then return e end
    if now() >= deadline then
      fail(level, "%s(\"%s\"): %s after %g s; on screen: %s", fname, path, e and "not shown" or "not found",
        timeout, Native.DescribeScreen())
    end
    Yield()
  end
end

-- The element a gesture acts on: an element as given, or the one a path names once it shows.
local function gestureTarget(target, timeout, fname)
  if type(target) == "string" then
    local e = waitShown(target, timeout, fname, 5)  -- not a tail call: the levels count this frame
    return e
  end
  if target == nil then fail(4, "%s: an element or a path is expected, got nil", fname) end
  return target
end

local function touchPoint(e, fname)
  local why = Native.TouchProblem(e)
  if why ~= "" then fail(4, "%s: cannot touch %s: %s; on screen: %s", fname, e.path, why, Native.DescribeScreen()) end
  return Native.Centre(e)
end

function UI.WaitFor(path, timeout)
  local e = waitShown(path, timeout or UI.defaultTimeout, "UI.WaitFor", 4)
  return e
end

function UI.WaitGone(path, timeout)
  timeout = timeout or UI.defaultTimeout
  local deadline = now() + timeout
  while Native.Shown(path) do
    if now() >= deadline then
      fail(3, "UI.WaitGone(\"%s\"): still shown after %g s; on screen: %s", path, timeout, Native.DescribeScreen())
    end
    Yield()
  end
end

function UI.WaitForObject(path, timeout)
  timeout = timeout or UI.defaultTimeout
  local deadline = now() + timeout
  while true do
    local go = Native.FindObject(path)
    if go then return go end
    if now() >= deadline then
      fail(3, "UI.WaitForObject(\"%s\"): no active object after %g s; in the scenes: %s", path, timeout,
        Native.DescribeObjects())
    end
    Yield()
  end
end

function UI.WaitForObjectGone(path, timeout)
  timeout = timeout or UI.defaultTimeout
  local deadline = now() + timeout
  while Native.FindObject(path) do
    if now() >= deadline then
      fail(3, "UI.WaitForObjectGone(\"%s\"): still active after %g s", path, timeout)
    end
    Yield()
  end
end

-- A finger down on the element's centre, up on the next frame: a click when nothing moved.
function UI.Tap(target, opts)
  opts = opts or {}
  local e = gestureTarget(target, opts.timeout or UI.defaultTimeout, "UI.Tap")
  local p = touchPoint(e, "UI.Tap")
  local finger = opts.finger or 0
  UI.TouchBegin(finger, p.x, p.y)
  Yield()
  UI.TouchEnd(finger, p.x, p.y)
  return e
end

-- A finger held on the element's centre for `seconds` (default 1).
function UI.LongPress(target, seconds, opts)
  opts = opts or {}
  local e = gestureTarget(target, opts.timeout or UI.defaultTimeout, "UI.LongPress")
  local p = touchPoint(e, "UI.LongPress")
  local finger = opts.finger or 0
  UI.TouchBegin(finger, p.x, p.y)
  WaitForSeconds(seconds or 1)
  UI.TouchEnd(finger, p.x, p.y)
  return e
end

-- A finger down on the element's centre, moved every frame for `seconds` (default 0.3) to `to`
-- (an offset {x = dx, y = dy} in stage pixels, or another element or path: its centre), up there.
function UI.Drag(target, to, seconds, opts)
  opts = opts or {}
  seconds = seconds or 0.3
  local timeout = opts.timeout or UI.defaultTimeout
  local e = gestureTarget(target, timeout, "UI.Drag")
  local from = touchPoint(e, "UI.Drag")
  local goal
  if type(to) == "table" and to.x and to.y and type(to.x) == "number" then
    goal = { x = from.x + to.x, y = from.y + to.y }
  else
    if to == nil then fail(3, "UI.Drag: where to? an offset {x, y}, an element or a path is expected") end
    goal = Native.Centre(gestureTarget(to, timeout, "UI.Drag"))
  end
  local finger = opts.finger or 0
  UI.TouchBegin(finger, from.x, from.y)
  local start = now()
  repeat
    Yield()
    local t = seconds > 0 and math.min(1, (now() - start) / seconds) or 1
    UI.TouchMove(finger, from.x + (goal.x - from.x) * t, from.y + (goal.y - from.y) * t)
  until t >= 1
  UI.TouchEnd(finger, goal.x, goal.y)
  return e
end
)lua";

}  // namespace

// Works in three steps whose order matters: register the native class, copy its look-ups onto UI,
// then run the script, which reads UI.Driver into a local as it starts. The script functions reach
// for UI.TouchBegin and its siblings only when a gesture runs, so those must exist by then.
// UI.defaultTimeout is set to 5 by the script and read again at each call, so a script that
// changes it affects later waits.
void LuaExport_UIDriver(lua_State* L) {
    lua::Class<Driver>(L, "UI.Driver")
        .Static<&Find>("Find")
        .Static<&Shown>("Shown")
        .Static<&OnScreen>("OnScreen")
        .Static<&DescribeScreen>("DescribeScreen")
        .Static<&PathOf>("PathOf")
        .Static<&TouchProblem>("TouchProblem")
        .Static<&Centre>("Centre")
        .Static<&FindObject>("FindObject")
        .Static<&DescribeObjects>("DescribeObjects")
        .Register();
    // From here UI is at -2 and UI.Driver at -1; a fetched function on top moves UI to -3, which
    // is where setfield stores it.
    lua_getglobal(L, "UI");
    lua_getfield(L, -1, "Driver");
    // PathOf, TouchProblem and Centre are left out, so they are reached through UI.Driver, as the
    // script does with its Native local. A look-up added to the class has to be named here as well
    // to be callable as UI.X.
    for (const char* name : {"Find", "Shown", "OnScreen", "DescribeScreen", "FindObject", "DescribeObjects"}) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    // Takes both tables off before the script is run, so a failure below leaves only its message
    // to clean up.
    lua_pop(L, 2);
    // The chunk is run only if it compiled, and either failure leaves one message on the stack.
    // The "=" makes Lua show the rest of the name as it stands, so errors read "UI driver:" and a
    // line within the script.
    if (luaL_loadbuffer(L, kDriverScript, std::strlen(kDriverScript), "=UI driver") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        // Copied before the pop, because Lua may free the text once it is off the stack.
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        // Thrown rather than logged, so that start-up does not go on quietly without UI.WaitFor,
        // UI.Tap and the other script functions.
        throw std::runtime_error("UI driver: " + message);
    }
}
