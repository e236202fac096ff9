#pragma once
// The Lua state of the binding layer: native libraries, the replaceable file reader, running
// files, calling global functions by dotted name, suspended scripts and the frame events.
// Light header: the Lua headers stay in lua/*.cpp and glue files.
//
//   lua::State state;
//   state.OpenLibs();                    // pb, lpeg, bit, socket.core, cjson, cjson.safe
//   lua::ExportEngine(state.L());        // OrvelEngine.*
//   state.OpenCoroutines(hostComponent); // WaitForSeconds, StartCoroutine, ...
//   state.Start();                       // the layer's own start-up scripts
//   state.DoFile("Main");
//   state.Call("Game.OnInitOK");
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lua/FunctionRef.h"
#include "lua/Value.h"

struct lua_State;

namespace orvel {
class Component;
}

namespace lua {

class Scheduler;

// A script error raised to C++: the message with the script traceback.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A script bundle as the reader keeps it: text assets by name.
class ScriptBundle {
public:
    virtual ~ScriptBundle() = default;
    // The bytes of the text asset `assetName` ("Game.lua"), or none.
    virtual std::optional<std::string> LoadText(const std::string& assetName) = 0;
};

// Reads script files by name. The default reads from the search paths on disk; the shell's
// loader replaces it (bundles).
class FileReader {
public:
    virtual ~FileReader() = default;
    // The bytes of a script ("Logic/Game" or "Logic/Game.lua"), or none when not found.
    virtual std::optional<std::string> ReadFile(const std::string& fileName);

    bool bundleMode() const { return bundleMode_; }
    void SetBundleMode(bool on) { bundleMode_ = on; }
    void AddSearchPath(std::string folder);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    // The path of a script in the search paths, or "" when none has it.
    std::string FindFile(const std::string& fileName) const;

    // Opened script bundles by registration name ("lua_logic").
    std::map<std::string, std::shared_ptr<ScriptBundle>>& bundles() { return bundles_; }

private:
    std::map<std::string, std::shared_ptr<ScriptBundle>> bundles_;
    bool bundleMode_ = false;
    std::vector<std::string> searchPaths_;
};

class State {
public:
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    lua_State* L() const { return L_; }
    bool IsOpen() const { return L_ != nullptr; }

    // The reader of script files; not owned (null restores the default disk reader).
    void SetReader(FileReader* reader);
    FileReader& reader() { return reader_ ? *reader_ : defaultReader_; }

    // Opens "pb", "lpeg", "bit" and "socket.core", then stores the JSON library as "cjson" and
    // its error-returning variant as "cjson.safe" in package.loaded.
    void OpenLibs();
    // Registers WaitForSeconds, WaitForFixedUpdate, WaitForEndOfFrame, Yield, StartCoroutine and
    // StopCoroutine, runs their support chunk, and makes `host` the component on which
    // suspended scripts wait (they stop with it).
    void OpenCoroutines(orvel::Component* host);
    // Runs the layer's own start-up scripts (vector and colour helpers, frame events).
    void Start();
    bool started() const { return started_; }

    // Runs a script through the reader ("Logic/Game"; ".lua" optional); returns its results.
    // Throws lua::Error on a missing file or a script error.
    Values DoFile(const std::string& fileName);
    Values DoString(std::string_view code, const std::string& chunkName = "=chunk");

    // Calls a global function by dotted name ("Game.OnInitOK"). Returns false, calling nothing,
    // when no function has that name. Throws lua::Error when the script raises an error, the
    // `__index` of a table on the name's path included.
    bool Call(std::string_view name, std::initializer_list<Arg> args = {});
    bool Call(std::string_view name, std::span<const Arg> args);
    // The same, collecting every result; none when the function does not exist.
    std::optional<Values> CallFunction(std::string_view name, std::span<const Arg> args);
    std::optional<Values> CallFunction(std::string_view name, std::initializer_list<Arg> args = {}) {
        return CallFunction(name, std::span<const Arg>(args.begin(), args.size()));
    }
    // False, with the error reported, when an `__index` on the path raises.
    bool HasFunction(std::string_view name);
    // Calls a function value the scripts handed over; false when the reference is empty.
    bool Call(const FunctionRef& fn, std::initializer_list<Arg> args = {});
    bool Call(const FunctionRef& fn, std::span<const Arg> args);

    // Full garbage collection; memory in use in kilobytes.
    void Collect();
    double MemoryKB() const;

    // Errors that no caller can receive (suspended scripts, frame events): logged with their
    // traceback and counted.
    void ReportError(std::string_view message);
    int errorCount() const;

    // The driver's frame events: Frame.OnUpdate / OnLateUpdate / OnFixedUpdate.
    enum class FramePhase { Update, LateUpdate, FixedUpdate };
    void FireFrameEvent(FramePhase phase);

    Scheduler* scheduler() const { return scheduler_.get(); }

    // Disposes the state; references into it become empty.
    void Close();

private:
    void CallPrepared(int nargs, int nresults);  // function and args on the stack; throws
    // Calls the function at a dotted name with the message handler at base + 1 and its results
    // from base + 2. False, the stack back at `base`, when no function has that name; throws
    // lua::Error on a script error.
    bool CallByName(int base, std::string_view name, std::span<const Arg> args, int nresults);

    lua_State* L_ = nullptr;
    std::shared_ptr<detail::StateAnchor> anchor_;
    struct Data;
    std::unique_ptr<Data> data_;
    FileReader defaultReader_;
    FileReader* reader_ = nullptr;
    std::unique_ptr<Scheduler> scheduler_;
    FunctionRef frameFire_;
    bool started_ = false;
};

// Runs the function on top of the stack (below it: nothing it needs) with `nargs` arguments in
// protected mode, with a traceback on error. Returns 0 or the Lua error code, leaving the
// results or the message (with its traceback) on the stack. Every call into a script goes here.
int ProtectedCall(lua_State* L, int nargs, int nresults);

// Pushes the message handler ProtectedCall uses (the error text plus the script traceback), for
// code that makes its own protected calls and wants the same messages.
void PushTraceback(lua_State* L);

// Calls a function value in its own state (protected, with traceback); false when the reference
// is empty or its state closed. Throws lua::Error on a script error.
bool Invoke(const FunctionRef& fn, std::span<const Arg> args);
inline bool Invoke(const FunctionRef& fn, std::initializer_list<Arg> args = {}) {
    return Invoke(fn, std::span<const Arg>(args.begin(), args.size()));
}

// Pushes the value at a dotted global name ("Game.OnInitOK"), or nil when a part is missing.
// Raises the error of an `__index` on the path that raises: call it from protected code.
void PushGlobalByName(lua_State* L, std::string_view name);
// For lua_CFunctions: calls the function at the dotted name with the `nargs` values starting at
// stack index `firstArg` and pushes an array of its results, or nil when there is no such
// function. Returns 1 (the values pushed). Script errors reach the caller; too many arguments
// raise "stack overflow".
int CallByNameToArray(lua_State* L, std::string_view name, int firstArg, int nargs);

// For a loop of calls by name made in script code: pushes a function that looks the dotted
// name up as a script would on every call (replaced tables and functions are followed) and
// tail-calls the function found there with its `nargs` arguments, calling nothing when there
// is none. False, nothing pushed, when the state makes no more such functions: look the name up
// per call then.
bool PushNameCaller(lua_State* L, std::string_view name, int nargs);

// Exports the engine types under OrvelEngine (lua/EngineExports.cpp).
void ExportEngine(lua_State* L);

}  // namespace lua
