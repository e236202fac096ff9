/*
 * Owns a Lua state from creation to closing and is the path by which host code runs scripts. The
 * State constructor sets up the registry data, the traceback handler and the script loaders, and
 * Start then runs the start-up scripts. Calls by name or by reference convert their Arg list to
 * Lua values, run under that handler, and turn a script failure into a C++ Error. Values coming
 * back are copied, or held as registry slots by ValueRef. Those references share an anchor with
 * the State; Close clears its pointer, so references that outlive the state become empty instead
 * of dangling.
 */
#include "lua/State.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lua/DottedNames.h"
#include "lua/RunningScript.h"
#include "lua/Scheduler.h"
#include "lua/Stack.h"
#include "lua/StateData.h"
#include "orvel/Log.h"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_socket_core(lua_State* L);
}

namespace lua {

int luaopen_pb(lua_State* L);  // lua/Pb.cpp
void RunStartupScripts(lua_State* L);  // lua/StartupScripts.cpp
extern const char* const kCoroutineSupport;
void ExportByteArray(lua_State* L);  // lua/ByteArray.cpp

struct State::Data : StateData {};

namespace {

// Message handler of every protected call: the error text plus the script traceback.
int Traceback(lua_State* L) {
    // Null for an error value that is neither a string nor a number, as after error({code = 1}).
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        // The result of __tostring stays on the stack, which keeps msg valid while the traceback
        // is built from it.
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) msg = lua_tostring(L, -1);
        else msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    // Level 1 leaves this handler itself out of the traceback.
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// Takes the message off the top of the stack. The text is copied before the pop, because Lua may
// collect the string once nothing refers to it.
std::string PopMessage(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out = s ? std::string(s, n) : std::string("(error without message)");
    lua_pop(L, 1);
    return out;
}

// "Logic/Game" becomes "Logic/Game.lua", while "Logic/Game.lua" stays as it is. The size test
// comes first because size() - 4 would wrap around for a shorter name.
std::string ScriptName(std::string name) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
    return name;
}

// Loads a script through the state's reader; pushes the chunk, or nil and a message. `found` tells
// a script that is there but does not compile (or cannot be read) from one that is not there.
int LoadThroughReader(lua_State* L, const std::string& name, bool* found = nullptr) {
    StateData* d = Data(L);
    State* s = d ? d->owner : nullptr;
    if (!s) return luaL_error(L, "no script reader");
    std::optional<std::string> bytes;
    // An exception from the reader becomes the same nil-and-message result as a missing script, so
    // it does not unwind through Lua frames when require or dofile got us here.
    try {
        bytes = s->reader().ReadFile(name);
    } catch (const std::exception& e) {
        if (found) *found = true;
        lua_pushnil(L);
        lua_pushfstring(L, "cannot read '%s': %s", name.c_str(), e.what());
        return 2;
    }
    if (!bytes) {
        lua_pushnil(L);
        lua_pushfstring(L, "cannot open %s: no such script in the search paths or bundles", name.c_str());
        return 2;
    }
    if (found) *found = true;
    // The leading "@" marks the chunk name as a file name, so messages read "Logic/Game.lua:12:"
    // and not a quoted piece of source.
    std::string chunkName = "@" + ScriptName(name);
    if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunkName.c_str()) != 0) {
        // The compiler's message is on top; nil goes in below it to give the nil, message order of
        // the other failures.
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

// package.loaders entry: require "Logic.Game" and require "Logic/Game" read Logic/Game.lua.
int ReaderLoader(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    for (char& c : name)
        if (c == '.') c = '/';
    bool found = false;
    if (LoadThroughReader(L, name, &found) == 1) return 1;
    // A module that is there but broken is an error of its own, not one more "not found" line
    // after every other search path.
    if (found) return luaL_error(L, "error loading module '%s' from %s:\n\t%s", lua_tostring(L, 1), ScriptName(name).c_str(),
                                 lua_tostring(L, -1));
    // Returning a string, not raising an error, tells require to try the next loader and to add
    // this line to its final message if none succeeds.
    lua_pushfstring(L, "\n\t%s", lua_tostring(L, -1));
    return 1;
}

// dofile(name) through the reader.
int ReaderDoFile(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    if (LoadThroughReader(L, name) != 1) return lua_error(L);
    // The stack height below the chunk. With the name at 1 and the chunk at 2, base is 1; three
    // results then fill 2 to 4, and 4 - 1 gives the count to return.
    int base = lua_gettop(L) - 1;
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// The layer's error reporter for errors no caller receives.
int ReportErrorFn(lua_State* L) {
    if (StateData* d = Data(L); d && d->owner) d->owner->ReportError(luaL_checkstring(L, 1));
    return 0;
}

void PushArg(lua_State* L, const Arg& a) {
    switch (a.kind) {
        case Arg::Kind::Nil: lua_pushnil(L); break;
        case Arg::Kind::Bool: lua_pushboolean(L, a.b); break;
        case Arg::Kind::Number: lua_pushnumber(L, a.n); break;
        case Arg::Kind::Int64: PushInt64(L, a.i); break;
        case Arg::Kind::String: lua_pushlstring(L, a.s.data, a.s.size); break;
        case Arg::Kind::Object: {
            const ClassInfo* cls = a.obj.cls;
            void* ptr = a.obj.ptr;
            // Scripts should see the members of the object's real class. The pointer is converted
            // together with the class, since a derived object and its base part may have different
            // addresses.
            if (a.obj.dynamicType) {
                const ClassInfo* dyn = DynamicClass(L, *a.obj.dynamicType, cls);
                if (dyn != cls && dyn->fromObject) {
                    cls = dyn;
                    ptr = dyn->fromObject(a.obj.anchor);
                }
            }
            PushBox(L, cls, ptr, a.obj.anchor, nullptr);
            break;
        }
        // An owner and no anchor makes an owning box that keeps the object alive; the Object case
        // above passes the reverse and gives a weak handle.
        case Arg::Kind::Boxed: PushBox(L, a.obj.cls, a.obj.ptr, nullptr, a.owner); break;
        case Arg::Kind::Vector2: Stack<orvel::Vector2>::Push(L, orvel::Vector2(a.v[0], a.v[1])); break;
        case Arg::Kind::Vector3: Stack<orvel::Vector3>::Push(L, orvel::Vector3(a.v[0], a.v[1], a.v[2])); break;
        case Arg::Kind::Function: a.ref->Push(L); break;
        case Arg::Kind::Value: a.value->Push(L); break;
    }
}

// Joins two 32-bit halves in unsigned arithmetic that wraps at 2^64, since a Lua number is exact
// only up to 2^53. For hi = -1 and lo = 4294967295 the product is 2^64 - 2^32, the sum is 2^64 -
// 1, and the cast to int64_t gives -1.
const char* kInt64Maker = R"(
local ffi = require "ffi"
return function(hi, lo, unsigned)
  local v = ffi.new(unsigned and "uint64_t" or "int64_t", hi) * 4294967296ULL + lo
  return unsigned and v or ffi.cast("int64_t", v)
end
)";

}  // namespace

// The key is the address of a C++ variable, so it cannot clash with string or integer keys in the
// registry. The State constructor fills the entry.
void PushTraceback(lua_State* L) {
    lua_pushlightuserdata(L, &keys::traceback);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

void PushGlobalByName(lua_State* L, std::string_view name) {
    // When PushDotted fails it leaves its message on top, which is what lua_error raises.
    if (!PushDotted(L, name)) lua_error(L);
}

bool PushNameCaller(lua_State* L, std::string_view name, int nargs) {
    StateData* data = Data(L);
    return data && PushCaller(L, *data, name, nargs);
}

// For use inside a running Lua call: script errors pass on to the Lua caller. Leaves one value, an
// array of the results, or nil if the name holds no function. firstArg must be an absolute index,
// because the pushes here would shift a negative one.
int CallByNameToArray(lua_State* L, std::string_view name, int firstArg, int nargs) {
    StateData* data = Data(L);
    bool viaCaller = data && PushCaller(L, *data, name, nargs);
    if (!viaCaller) {
        if (!PushDotted(L, name)) return lua_error(L);
        if (!lua_isfunction(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
    }
    if (!lua_checkstack(L, nargs + 6)) return luaL_error(L, "stack overflow");
    // lua_call replaces the function and its arguments with the results, so this slot becomes that
    // of the first result.
    int fn = lua_gettop(L);
    for (int i = 0; i < nargs; ++i) lua_pushvalue(L, firstArg + i);
    lua_call(L, nargs, LUA_MULTRET);
    if (viaCaller && IsNoFunction(L, fn)) {
        lua_pushnil(L);
        return 1;
    }
    // With fn = 4 and results in 4 to 6, this is 6 - 4 + 1 = 3. Without results the top is fn - 1,
    // which gives 0 and an empty table.
    int nres = lua_gettop(L) - fn + 1;
    lua_createtable(L, nres, 0);
    for (int i = 0; i < nres; ++i) {
        lua_pushvalue(L, fn + i);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Runs the function in the state the reference belongs to, and drops its results. False means an
// empty reference or a closed state; a script failure is thrown as Error, with the stack back at
// its old height.
bool Invoke(const FunctionRef& fn, std::span<const Arg> args) {
    lua_State* L = fn.state();
    if (!L || !fn.IsValid()) return false;
    int base = lua_gettop(L);
    if (!lua_checkstack(L, int(args.size()) + 6)) throw Error("stack overflow");
    PushTraceback(L);
    fn.Push(L);
    for (const Arg& a : args) PushArg(L, a);
    RunningScript running(L);
    if (lua_pcall(L, int(args.size()), 0, base + 1) != 0) {
        std::string msg = PopMessage(L);
        lua_settop(L, base);
        throw Error(msg);
    }
    lua_settop(L, base);
    return true;
}

// Expects the function and its nargs arguments on top. With the function at 5 and two arguments,
// the handler goes in at 5 and moves the function to 6; removing it afterwards slides the results
// down to 5. On failure the error message is left on top for the caller to pop.
int ProtectedCall(lua_State* L, int nargs, int nresults) {
    int fn = lua_gettop(L) - nargs;
    PushTraceback(L);
    lua_insert(L, fn);
    RunningScript running(L);
    int status = lua_pcall(L, nargs, nresults, fn);
    lua_remove(L, fn);
    return status;
}

// --- FileReader -----------------------------------------------------------------------------

void FileReader::AddSearchPath(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // Trailing separators are gone by now, so "scripts/" and "scripts" count as the same folder.
    // Adding a folder again does not change its place in the search order.
    for (auto& p : searchPaths_)
        if (p == folder) return;
    searchPaths_.push_back(std::move(folder));
}

std::string FileReader::FindFile(const std::string& fileName) const {
    std::string name = ScriptName(fileName);
    // Script names are relative; climbing out of the search folders is refused.
    std::filesystem::path rel(name);
    // Joining a folder with an absolute path would discard the folder.
    if (rel.is_absolute()) return "";
    // The test goes by path component, so "a/../b" is refused but a file named "a..b.lua" is not.
    for (auto& part : rel)
        if (part == "..") return "";
    for (auto& folder : searchPaths_) {
        std::filesystem::path p = std::filesystem::path(folder) / rel;
        // With an error code, a folder that is missing or cannot be read counts as having no such
        // file, and the search goes on instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return "";
}

std::optional<std::string> FileReader::ReadFile(const std::string& fileName) {
    std::string path = FindFile(fileName);
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // An empty file adds nothing and yields an empty string, which is a script that was found,
    // unlike nullopt.
    out << in.rdbuf();
    return out.str();
}

// --- State ----------------------------------------------------------------------------------

State::State() : anchor_(std::make_shared<detail::StateAnchor>()), data_(std::make_unique<Data>()) {
    L_ = luaL_newstate();
    if (!L_) throw Error("cannot create the Lua state (out of memory)");
    anchor_->L = L_;
    data_->anchor = anchor_;
    // A plain back pointer: the State has to stay at this address as long as scripts can run.
    data_->owner = this;
    luaL_openlibs(L_);
    // Must come before scripts run or references are taken: LoadThroughReader, ValueRef::FromStack
    // and others find this State through Data(L).
    InstallData(L_, data_.get());
    InitClassSupport(L_);
    InitDottedNames(L_, *data_);
    ExportByteArray(L_);

    // The handler is stored twice: under a fixed key for PushTraceback, and as a numbered
    // reference that CallByName can fetch with one array access.
    lua_pushlightuserdata(L_, &keys::traceback);
    lua_pushcfunction(L_, Traceback);
    lua_pushvalue(L_, -1);
    data_->tracebackRef = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_rawset(L_, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L_, &keys::int64Maker);
    if (luaL_loadbuffer(L_, kInt64Maker, std::strlen(kInt64Maker), "=int64") != 0) throw Error(PopMessage(L_));
    // Running the chunk returns the maker function, and that is what goes into the registry, not
    // the chunk.
    lua_call(L_, 0, 1);
    lua_rawset(L_, LUA_REGISTRYINDEX);

    // Scripts load through the reader: require (after package.preload) and dofile.
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "loaders");
    int n = int(lua_objlen(L_, -1));
    // Moves the loaders up by one, from the last to the second so that none is overwritten. With
    // four loaders, 4 goes to 5, 3 to 4 and 2 to 3, which frees slot 2 behind package.preload.
    for (int i = n; i >= 2; --i) {
        lua_rawgeti(L_, -1, i);
        lua_rawseti(L_, -2, i + 1);
    }
    lua_pushcfunction(L_, ReaderLoader);
    lua_rawseti(L_, -2, 2);
    lua_pop(L_, 2);
    // After the reader, require looks only in the host's own module folders: never in the current
    // directory, which would make a run depend on where it was started.
    static const char* const kAbsoluteOnly = R"(
      local function absolute(path)
        local kept = {}
        for entry in path:gmatch("[^;]+") do
          if entry:sub(1, 1) == "/" then kept[#kept + 1] = entry end
        end
        return table.concat(kept, ";")
      end
      package.path = absolute(package.path)
      package.cpath = absolute(package.cpath))";
    // For example, "./?.lua;/usr/share/lua/5.1/?.lua" is cut down to its second entry.
    if (luaL_loadbuffer(L_, kAbsoluteOnly, std::strlen(kAbsoluteOnly), "=searchpath") != 0) throw Error(PopMessage(L_));
    lua_call(L_, 0, 0);
    lua_pushcfunction(L_, ReaderDoFile);
    lua_setglobal(L_, "dofile");
    lua_pushcfunction(L_, ReportErrorFn);
    lua_setglobal(L_, "__ReportError");
}

State::~State() { Close(); }

// Kept as a plain pointer without taking ownership: the reader must live as long as scripts may be
// loaded through it.
void State::SetReader(FileReader* reader) { reader_ = reader; }

void State::OpenLibs() {
    struct Lib {
        const char* name;
        lua_CFunction open;
    };
    const Lib libs[] = {{"pb", luaopen_pb}, {"lpeg", luaopen_lpeg}, {"socket.core", luaopen_socket_core}};
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "loaded");
    int loaded = lua_gettop(L_);
    // Does what require would do: calls the opener with the module name and stores the result in
    // package.loaded, so a later require finds it without searching.
    auto open = [&](const char* name, lua_CFunction fn) {
        lua_pushcfunction(L_, fn);
        lua_pushstring(L_, name);
        lua_call(L_, 1, 1);
        lua_setfield(L_, loaded, name);
    };
    open(libs[0].name, libs[0].open);
    open(libs[1].name, libs[1].open);
    // "bit" is LuaJIT's own and already open; it stays in package.loaded.
    lua_getfield(L_, loaded, "bit");
    if (lua_isnil(L_, -1)) {
        lua_pop(L_, 1);
        lua_getglobal(L_, "bit");
        lua_setfield(L_, loaded, "bit");
    } else {
        lua_pop(L_, 1);
    }
    open(libs[2].name, libs[2].open);
    open("cjson", luaopen_cjson);
    open("cjson.safe", luaopen_cjson_safe);
    // Clears the whole stack, so call OpenLibs when nothing else is using it.
    lua_settop(L_, 0);
}

void State::OpenCoroutines(orvel::Component* host) {
    // A repeated call keeps the same scheduler, runs the support script again and changes the
    // host.
    if (!scheduler_) scheduler_ = std::make_unique<Scheduler>(*this);
    data_->scheduler = scheduler_.get();
    scheduler_->Register(L_);
    DoString(kCoroutineSupport, "=coroutines");
    scheduler_->SetHost(host);
}

void State::Start() {
    if (started_) return;
    RunStartupScripts(L_);
    lua_getglobal(L_, "Frame");
    if (lua_istable(L_, -1)) {
        lua_getfield(L_, -1, "Fire");
        // Without a Frame table, or with a Fire that is not a function, the reference stays empty
        // and FireFrameEvent does nothing.
        frameFire_ = FunctionRef::FromStack(L_, -1);
        lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    // Set last, so if the start-up scripts throw, a later Start runs them again.
    started_ = true;
}

void State::CallPrepared(int nargs, int nresults) {
    if (ProtectedCall(L_, nargs, nresults) != 0) throw Error(PopMessage(L_));
}

Values State::DoFile(const std::string& fileName) {
    if (!L_) throw Error("the Lua state is closed");
    int base = lua_gettop(L_);
    // A failed load leaves nil and a message; PopMessage takes the message and the reset to base
    // drops the nil.
    if (LoadThroughReader(L_, fileName) != 1) {
        std::string msg = PopMessage(L_);
        lua_settop(L_, base);
        throw Error(msg);
    }
    CallPrepared(0, LUA_MULTRET);
    Values out;
    // ProtectedCall has taken its handler out again, so the results start right at base + 1.
    for (int i = base + 1; i <= lua_gettop(L_); ++i) out.push_back(Value::FromStack(L_, i));
    lua_settop(L_, base);
    return out;
}

Values State::DoString(std::string_view code, const std::string& chunkName) {
    if (!L_) throw Error("the Lua state is closed");
    int base = lua_gettop(L_);
    // The chunk name is used as given: "=coroutines" shows up in messages as plain "coroutines",
    // while a name without "=" or "@" is quoted as source text.
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunkName.c_str()) != 0) throw Error(PopMessage(L_));
    CallPrepared(0, LUA_MULTRET);
    Values out;
    for (int i = base + 1; i <= lua_gettop(L_); ++i) out.push_back(Value::FromStack(L_, i));
    lua_settop(L_, base);
    return out;
}

bool State::HasFunction(std::string_view name) {
    if (!L_) return false;
    // A failed look-up is reported and answered with false; it does not reach the caller as an
    // exception.
    if (!PushDotted(L_, name)) {
        ReportError(PopMessage(L_));
        return false;
    }
    bool is = lua_isfunction(L_, -1);
    lua_pop(L_, 1);
    return is;
}

bool State::Call(std::string_view name, std::initializer_list<Arg> args) {
    return Call(name, std::span<const Arg>(args.begin(), args.size()));
}

bool State::Call(std::string_view name, std::span<const Arg> args) {
    if (!L_) return false;
    int base = lua_gettop(L_);
    // One result: enough to tell a caller's "no function" from a call.
    bool called = CallByName(base, name, args, 1);
    lua_settop(L_, base);
    return called;
}

std::optional<Values> State::CallFunction(std::string_view name, std::span<const Arg> args) {
    if (!L_) return std::nullopt;
    int base = lua_gettop(L_);
    // Nullopt means there was no function to call; a function that ran and returned nothing gives
    // an empty Values.
    if (!CallByName(base, name, args, LUA_MULTRET)) return std::nullopt;
    Values out;
    // The extra 1 is the handler's slot. With base 0 and top 4, the handler is at 1 and the three
    // results are at 2 to 4.
    out.reserve(lua_gettop(L_) - base - 1);
    for (int i = base + 2; i <= lua_gettop(L_); ++i) out.push_back(Value::FromStack(L_, i));
    lua_settop(L_, base);
    return out;
}

// On true, the handler is left at base + 1 and the results from base + 2 on, for the caller to
// read and clear. On false or an Error the stack is already back at base.
bool State::CallByName(int base, std::string_view name, std::span<const Arg> args, int nresults) {
    int nargs = int(args.size());
    // The message handler goes first, so the call needs no stack shuffling.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, data_->tracebackRef);
    bool viaCaller = PushCaller(L_, *data_, name, nargs);
    if (!viaCaller) {
        if (!PushDotted(L_, name)) {
            std::string msg = PopMessage(L_);
            lua_settop(L_, base);
            throw Error(msg);
        }
        // A name that holds no function is a normal answer, not an error, so optional script hooks
        // can be called without asking first.
        if (!lua_isfunction(L_, -1)) {
            lua_settop(L_, base);
            return false;
        }
    }
    if (!lua_checkstack(L_, nargs + 6)) {
        lua_settop(L_, base);
        throw Error("stack overflow");
    }
    for (const Arg& a : args) PushArg(L_, a);
    RunningScript running(L_);
    if (lua_pcall(L_, nargs, nresults, base + 1) != 0) {
        std::string msg = PopMessage(L_);
        lua_settop(L_, base);
        throw Error(msg);
    }
    // A caller found by PushCaller runs even if the script function is missing, and says so
    // through a marker in its first result.
    if (viaCaller && IsNoFunction(L_, base + 2)) {
        lua_settop(L_, base);
        return false;
    }
    return true;
}

bool State::Call(const FunctionRef& fn, std::initializer_list<Arg> args) {
    return Call(fn, std::span<const Arg>(args.begin(), args.size()));
}

bool State::Call(const FunctionRef& fn, std::span<const Arg> args) {
    // A reference from another state is refused, as its slot number would mean some other value in
    // this registry.
    if (!L_ || !fn.IsValid() || fn.state() != L_) return false;
    int base = lua_gettop(L_);
    if (!lua_checkstack(L_, int(args.size()) + 6)) throw Error("stack overflow");
    fn.Push(L_);
    for (const Arg& a : args) PushArg(L_, a);
    // If this throws, the function, its arguments and the message have been taken off, so the
    // stack is already at base.
    CallPrepared(int(args.size()), 0);
    lua_settop(L_, base);
    return true;
}

void State::Collect() {
    if (L_) lua_gc(L_, LUA_GCCOLLECT, 0);
}

double State::MemoryKB() const {
    if (!L_) return 0;
    // Lua gives whole kilobytes and the remaining bytes separately: 300 and 512 make 300.5.
    return lua_gc(L_, LUA_GCCOUNT, 0) + lua_gc(L_, LUA_GCCOUNTB, 0) / 1024.0;
}

void State::ReportError(std::string_view message) {
    data_->errorCount++;
    orvel::Log::Error(message);
}

int State::errorCount() const { return data_->errorCount; }

void State::FireFrameEvent(FramePhase phase) {
    if (!L_ || !frameFire_.IsValid()) return;
    int base = lua_gettop(L_);
    frameFire_.Push(L_);
    // Scripts count phases from 1, so the enumerator with value 0 arrives as 1.
    lua_pushinteger(L_, int(phase) + 1);
    // Listeners run protected one by one inside Fire; an error here is the dispatcher's own.
    if (ProtectedCall(L_, 1, 0) != 0) ReportError(PopMessage(L_));
    lua_settop(L_, base);
}

void State::Close() {
    if (!L_) return;
    if (scheduler_) scheduler_->Shutdown();
    // Must come before the anchor is cleared, while the reference can still give back its registry
    // slot.
    frameFire_.Reset();
    anchor_->L = nullptr;  // references taken before now become empty
    data_->lastCaller = nullptr;
    data_->callers.clear();
    // Finalizers of script objects run in here, so data_ and the scheduler are still in place; the
    // scheduler is destroyed afterwards. Remaining registry slots go with the state.
    lua_close(L_);
    L_ = nullptr;
    scheduler_.reset();
}

// --- references and values -------------------------------------------------------------------

ValueRef::ValueRef(const ValueRef& other) : anchor_(other.anchor_) {
    if (other.IsValid()) {
        // The copy takes a registry slot of its own, so either reference can be released without
        // affecting the other.
        lua_rawgeti(anchor_->L, LUA_REGISTRYINDEX, other.ref_);
        ref_ = luaL_ref(anchor_->L, LUA_REGISTRYINDEX);
    } else {
        anchor_.reset();
    }
}

ValueRef::ValueRef(ValueRef&& other) noexcept : anchor_(std::move(other.anchor_)), ref_(other.ref_) {
    // Without this both objects would release the same slot, which Lua may have given to another
    // value by then.
    other.ref_ = LUA_NOREF;
}

ValueRef& ValueRef::operator=(const ValueRef& other) {
    // The temporary takes the new slot, and the move assignment releases the old one.
    if (this != &other) *this = ValueRef(other);
    return *this;
}

ValueRef& ValueRef::operator=(ValueRef&& other) noexcept {
    if (this != &other) {
        Reset();
        anchor_ = std::move(other.anchor_);
        ref_ = other.ref_;
        other.ref_ = LUA_NOREF;
    }
    return *this;
}

ValueRef::~ValueRef() { Reset(); }

ValueRef ValueRef::FromStack(lua_State* L, int idx) {
    ValueRef r;
    if (lua_isnoneornil(L, idx)) return r;
    StateData* d = Data(L);
    if (!d) return r;
    // The anchor holds the main state, so a reference taken inside a coroutine still works after
    // that coroutine is gone; both share one registry.
    r.anchor_ = d->anchor;
    lua_pushvalue(L, idx);
    r.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    return r;
}

bool ValueRef::IsValid() const { return anchor_ && anchor_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }

// L may be a coroutine, but it must belong to the state the reference came from, because ref_ is
// an index into that registry.
void ValueRef::Push(lua_State* L) const {
    if (IsValid()) lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    else lua_pushnil(L);
}

lua_State* ValueRef::state() const { return anchor_ ? anchor_->L : nullptr; }

void ValueRef::Reset() {
    if (IsValid()) luaL_unref(anchor_->L, LUA_REGISTRYINDEX, ref_);
    anchor_.reset();
    ref_ = LUA_NOREF;
}

bool ValueRef::operator==(const ValueRef& other) const {
    // Two empty references are equal; an empty one never equals a valid one.
    if (!IsValid() || !other.IsValid()) return IsValid() == other.IsValid();
    if (anchor_->L != other.anchor_->L) return false;
    lua_State* L = anchor_->L;
    Push(L);
    other.Push(L);
    // Compares identity for tables, functions and userdata, without calling __eq.
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

FunctionRef FunctionRef::FromStack(lua_State* L, int idx) {
    FunctionRef f;
    if (lua_type(L, idx) != LUA_TFUNCTION) return f;
    // The cast selects the base class's move assignment, which hands over the slot without taking
    // a second one.
    static_cast<ValueRef&>(f) = ValueRef::FromStack(L, idx);
    return f;
}

// Booleans, numbers and strings are copied and stay readable after the state closes. Other types
// are held by reference, and Push gives nil for them once that reference is empty.
Value Value::FromStack(lua_State* L, int idx) {
    Value v;
    switch (lua_type(L, idx)) {
        case LUA_TNIL:
        case LUA_TNONE: break;
        case LUA_TBOOLEAN:
            v.kind_ = Kind::Bool;
            v.b_ = lua_toboolean(L, idx);
            break;
        case LUA_TNUMBER:
            v.kind_ = Kind::Number;
            v.n_ = lua_tonumber(L, idx);
            break;
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            v.kind_ = Kind::String;
            v.s_.assign(s, n);
            break;
        }
        default:
            v.kind_ = Kind::Other;
            v.ref_ = ValueRef::FromStack(L, idx);
            break;
    }
    return v;
}

void Value::Push(lua_State* L) const {
    switch (kind_) {
        case Kind::Nil: lua_pushnil(L); break;
        case Kind::Bool: lua_pushboolean(L, b_); break;
        case Kind::Number: lua_pushnumber(L, n_); break;
        case Kind::String: lua_pushlstring(L, s_.data(), s_.size()); break;
        case Kind::Other: ref_.Push(L); break;
    }
}

}  // namespace lua
