// The binding layer's own scripts, embedded in the binary: value-type helpers, frame events and
// the support chunk of suspended scripts.
#include <lua.hpp>

#include <cstring>
#include <stdexcept>
#include <string>

#include "lua/State.h"
#include "lua/Stack.h"
#include "lua/StateData.h"

namespace lua {

// Two global helpers built on Yield, which is looked up when a helper runs, not when the chunk
// loads. WaitForFrames(3) yields three times, and a count of 0 or below returns at once without
// suspending. WaitUntil tests its predicate before the first yield, so a condition that already
// holds costs no frame; otherwise it is tested again after each resume. RunStartupScripts doesn't
// load this chunk. The extern is needed because a const at namespace scope would otherwise be
// private to this translation unit.
extern const char* const kCoroutineSupport = R"lua(
-- Helpers over the native waits. Each must run inside a coroutine started by StartCoroutine.
function WaitForFrames(n)
  for _ = 1, n do Yield() end
end

function WaitUntil(predicate)
  while not predicate() do Yield() end
end
)lua";

namespace {

// Fills the published metatables in place, with __index pointing at the table itself so that
// values find their methods. Q.__mul rotates only when b carries the V3 metatable; a plain {x,y,z}
// table goes to the quaternion product. Rotation and Inverse assume unit length: (0,0,0.707,0.707)
// times (1,0,0) gives ty = 1.414, hence (0,1,0). FromHex("#FF8000") gives 1, 0.502, 0 and alpha 1.
// Angle clamps its cosine because rounding past 1 would make acos return NaN. fire walks a
// snapshot, so a listener added during a pass waits for the next one, and one taken out by Remove
// is skipped through its removed flag.
const char* const kValueTypes = R"lua(
local E = OrvelEngine
local sqrt, acos, deg, max, min = math.sqrt, math.acos, math.deg, math.max, math.min

-- Vector2 ---------------------------------------------------------------------------------
local V2 = E.Vector2
V2.__index = V2
function V2.New(x, y) return setmetatable({x = x or 0, y = y or 0}, V2) end
function V2.__add(a, b) return V2.New(a.x + b.x, a.y + b.y) end
function V2.__sub(a, b) return V2.New(a.x - b.x, a.y - b.y) end
function V2.__mul(a, b)
  if type(a) == "number" then return V2.New(a * b.x, a * b.y) end
  if type(b) == "number" then return V2.New(a.x * b, a.y * b) end
  return V2.New(a.x * b.x, a.y * b.y)
end
function V2.__div(a, d) return V2.New(a.x / d, a.y / d) end
function V2.__unm(a) return V2.New(-a.x, -a.y) end
function V2.__eq(a, b) return a.x == b.x and a.y == b.y end
function V2.__tostring(a) return string.format("(%.2f, %.2f)", a.x, a.y) end
function V2:Clone() return V2.New(self.x, self.y) end
function V2:Set(x, y) self.x, self.y = x, y return self end
function V2:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end
function V2:SqrMagnitude() return self.x * self.x + self.y * self.y end
function V2:Normalize()
  local m = self:Magnitude()
  if m > 1e-5 then return V2.New(self.x / m, self.y / m) end
  return V2.New(0, 0)
end
function V2.Dot(a, b) return a.x * b.x + a.y * b.y end
function V2.Distance(a, b) return (a - b):Magnitude() end
function V2.Lerp(a, b, t)
  t = max(0, min(1, t))
  return V2.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)
end
V2.zero = function() return V2.New(0, 0) end
V2.one = function() return V2.New(1, 1) end

-- Vector3 ---------------------------------------------------------------------------------
local V3 = E.Vector3
V3.__index = V3
function V3.New(x, y, z) return setmetatable({x = x or 0, y = y or 0, z = z or 0}, V3) end
function V3.__add(a, b) return V3.New(a.x + b.x, a.y + b.y, a.z + b.z) end
function V3.__sub(a, b) return V3.New(a.x - b.x, a.y - b.y, a.z - b.z) end
function V3.__mul(a, b)
  if type(a) == "number" then return V3.New(a * b.x, a * b.y, a * b.z) end
  if type(b) == "number" then return V3.New(a.x * b, a.y * b, a.z * b) end
  return V3.New(a.x * b.x, a.y * b.y, a.z * b.z)
end
function V3.__div(a, d) return V3.New(a.x / d, a.y / d, a.z / d) end
function V3.__unm(a) return V3.New(-a.x, -a.y, -a.z) end
function V3.__eq(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
function V3.__tostring(a) return string.format("(%.2f, %.2f, %.2f)", a.x, a.y, a.z) end
function V3:Clone() return V3.New(self.x, self.y, self.z) end
function V3:Set(x, y, z) self.x, self.y, self.z = x, y, z return self end
function V3:Magnitude() return sqrt(self.x * self.x + self.y * self.y + self.z * self.z) end
function V3:SqrMagnitude() return self.x * self.x + self.y * self.y + self.z * self.z end
function V3:Normalize()
  local m = self:Magnitude()
  if m > 1e-5 then return V3.New(self.x / m, self.y / m, self.z / m) end
  return V3.New(0, 0, 0)
end
function V3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function V3.Cross(a, b)
  return V3.New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function V3.Distance(a, b) return (a - b):Magnitude() end
function V3.Angle(a, b)
  local d = a:Magnitude() * b:Magnitude()
  if d < 1e-10 then return 0 end
  return deg(acos(max(-1, min(1, V3.Dot(a, b) / d))))
end
function V3.Lerp(a, b, t)
  t = max(0, min(1, t))
  return V3.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end
function V3.MoveTowards(a, b, maxDelta)
  local d = b - a
  local m = d:Magnitude()
  if m <= maxDelta or m < 1e-10 then return b:Clone() end
  return a + d / m * maxDelta
end
V3.zero = function() return V3.New(0, 0, 0) end
V3.one = function() return V3.New(1, 1, 1) end
V3.up = function() return V3.New(0, 1, 0) end
V3.down = function() return V3.New(0, -1, 0) end
V3.forward = function() return V3.New(0, 0, 1) end
V3.back = function() return V3.New(0, 0, -1) end
V3.right = function() return V3.New(1, 0, 0) end
V3.left = function() return V3.New(-1, 0, 0) end

-- Vector4 ---------------------------------------------------------------------------------
local V4 = E.Vector4
V4.__index = V4
function V4.New(x, y, z, w) return setmetatable({x = x or 0, y = y or 0, z = z or 0, w = w or 0}, V4) end
function V4.__eq(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end

-- Color -----------------------------------------------------------------------------------
local C = E.Color
C.__index = C
function C.New(r, g, b, a) return setmetatable({r = r or 0, g = g or 0, b = b or 0, a = a or 1}, C) end
function C.__eq(x, y) return x.r == y.r and x.g == y.g and x.b == y.b and x.a == y.a end
function C.__add(x, y) return C.New(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a) end
function C.__mul(x, y)
  if type(y) == "number" then return C.New(x.r * y, x.g * y, x.b * y, x.a * y) end
  return C.New(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a)
end
function C.__tostring(c) return string.format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a) end
function C.Lerp(x, y, t)
  t = max(0, min(1, t))
  return C.New(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t)
end
-- Hex "#RRGGBB" or "#RRGGBBAA"; nil for malformed text.
function C.FromHex(hex)
  local h = tostring(hex):gsub("^#", "")
  if not (#h == 6 or #h == 8) or h:find("[^%x]") then return nil end
  local function byte(i) return tonumber(h:sub(i, i + 1), 16) / 255 end
  return C.New(byte(1), byte(3), byte(5), #h == 8 and byte(7) or 1)
end
C.white = function() return C.New(1, 1, 1, 1) end
C.black = function() return C.New(0, 0, 0, 1) end
C.red = function() return C.New(1, 0, 0, 1) end
C.green = function() return C.New(0, 1, 0, 1) end
C.blue = function() return C.New(0, 0, 1, 1) end
C.yellow = function() return C.New(1, 0.92, 0.016, 1) end
C.clear = function() return C.New(0, 0, 0, 0) end

-- Quaternion ------------------------------------------------------------------------------
local Q = E.Quaternion
Q.__index = Q
function Q.New(x, y, z, w) return setmetatable({x = x or 0, y = y or 0, z = z or 0, w = w or 1}, Q) end
function Q.__mul(a, b)
  if getmetatable(b) == V3 then
    -- rotate a vector: v' = q v q^-1
    local x, y, z, w = a.x, a.y, a.z, a.w
    local tx, ty, tz = 2 * (y * b.z - z * b.y), 2 * (z * b.x - x * b.z), 2 * (x * b.y - y * b.x)
    return V3.New(b.x + w * tx + (y * tz - z * ty), b.y + w * ty + (z * tx - x * tz), b.z + w * tz + (x * ty - y * tx))
  end
  return Q.New(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
               a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
               a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
               a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
end
function Q.__eq(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
function Q.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end
function Q:Inverse() return Q.New(-self.x, -self.y, -self.z, self.w) end
Q.identity = function() return Q.New(0, 0, 0, 1) end

-- Frame events: the per-frame driver fires them. Listeners: Frame.OnUpdate:Add(fn [, self]).
local Event = {}
Event.__index = Event
function Event.New(name) return setmetatable({name = name, list = {}}, Event) end
function Event:Add(fn, obj)
  assert(type(fn) == "function", "Event:Add expects a function")
  self.list[#self.list + 1] = {fn = fn, obj = obj}
end
function Event:Remove(fn, obj)
  for i, l in ipairs(self.list) do
    if l.fn == fn and l.obj == obj then l.removed = true table.remove(self.list, i) return true end
  end
  return false
end
function Event:Clear() self.list = {} end
function Event:Count() return #self.list end

local traceback, report, xpcall = debug.traceback, __ReportError, xpcall
local function fire(event, ...)
  local snapshot = {}
  for i, l in ipairs(event.list) do snapshot[i] = l end
  for _, l in ipairs(snapshot) do
    if not l.removed then
      local ok, err
      if l.obj ~= nil then ok, err = xpcall(l.fn, traceback, l.obj, ...)
      else ok, err = xpcall(l.fn, traceback, ...) end
      if not ok then report(event.name .. " listener error: " .. tostring(err)) end
    end
  end
end

Frame = { OnUpdate = Event.New("Frame.OnUpdate"), OnLateUpdate = Event.New("Frame.OnLateUpdate"),
          OnFixedUpdate = Event.New("Frame.OnFixedUpdate"), Event = Event }
local phases = { Frame.OnUpdate, Frame.OnLateUpdate, Frame.OnFixedUpdate }
-- True while any frame event has a listener.
function Frame.Busy()
  for _, e in ipairs(phases) do if #e.list > 0 then return true end end
  return false
end
local Time = E.Time
function Frame.Fire(phase)
  local event = phases[phase]
  if #event.list == 0 then return end
  if phase == 3 then fire(event, Time and Time.fixedDeltaTime or 0)
  elseif phase == 1 then fire(event, Time and Time.deltaTime or 0, Time and Time.unscaledDeltaTime or 0)
  else fire(event) end
end
)lua";

// Indexed by the numeric value of ValueType, so the order must match that enum: index 3 is Color
// in both. A new type needs an entry here, one in the enum and a higher loop bound in
// PublishValueTypes. The kValueTypes chunk reads its tables under these same names.
const char* const kValueNames[] = {"Vector2", "Vector3", "Vector4", "Color", "Quaternion"};

}  // namespace

// Publishes the value-type metatables as OrvelEngine.Vector2/3/4, Color and Quaternion.
void PublishValueTypes(lua_State* L) {
    // The table, found or newly made, stays on the stack as the target of every field set below.
    lua_getglobal(L, "OrvelEngine");
    // An existing table is extended rather than replaced, so fields already on it, such as the
    // Time entry the start-up chunk reads, survive.
    if (!lua_istable(L, -1)) {
        // Discards the nil or other non-table value, so both paths reach the loop with exactly one
        // extra stack slot.
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setglobal pops the value it stores, so a second reference is pushed first to leave
        // the table in place for the loop.
        lua_pushvalue(L, -1);
        lua_setglobal(L, "OrvelEngine");
    }
    for (int i = 0; i < 5; ++i) {
        // This is the same registry table that Stack<T>::Push attaches to values coming from C++.
        // Methods the script adds to it therefore work on engine-made vectors as well as on those
        // built with New.
        PushValueMetatable(L, ValueType(i));
        // The metatable is on top and OrvelEngine just below it, hence -2. The call pops the
        // metatable, so each turn starts at the same stack depth.
        lua_setfield(L, -2, kValueNames[i]);
    }
    lua_pop(L, 1);
}

// Run this once the globals the chunk captures are in place: it copies __ReportError and
// OrvelEngine.Time into locals as it loads, and later assignments to those names are not picked
// up. If Time is absent at that point, Frame.Fire passes 0 for the delta times. Failure is
// reported by throwing Error.
void RunStartupScripts(lua_State* L) {
    // Must come first, because the chunk indexes E.Vector2 and its siblings straight away and
    // would fail on a nil table.
    PublishValueTypes(L);
    // The || skips the call when compilation fails, so syntax and run-time errors share one
    // handler that reads the message from the stack top. The leading "=" makes Lua show the chunk
    // name as plain "startup" in messages.
    if (luaL_loadbuffer(L, kValueTypes, std::strlen(kValueTypes), "=startup") != 0 || ProtectedCall(L, 0, 0) != 0) {
        // Copied before the pop, since the characters belong to Lua and may be collected once the
        // value leaves the stack. lua_tostring returns null for an error value that is neither
        // string nor number, such as a table, and building a std::string from null is undefined,
        // hence the "?".
        std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        // Removes the error value before throwing, so a caller that catches the exception doesn't
        // inherit a stray stack slot.
        lua_pop(L, 1);
        throw Error("start-up scripts failed: " + msg);
    }
}

}  // namespace lua
