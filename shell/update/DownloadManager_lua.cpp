// Script glue of DownloadManager. Files are tables {name, md5, size, priority, fileUrl, localfile}.
#include <lua.hpp>

#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Log.h"
#include "shell/update/DownloadManager.h"

namespace {

// Each field is pushed, tested and popped before the next, so the stack ends as it began. A field
// that is absent or of another type leaves the member as ResFileInfo initialises it; nothing is
// raised here.
ResFileInfo ToInfo(lua_State* L, int idx) {
    ResFileInfo info;
    auto str = [&](const char* key, std::string& out) {
        lua_getfield(L, idx, key);
        // The exact type test matters: lua_isstring would also accept a number, and lua_tostring
        // would then turn that number into a string in place inside the slot.
        if (lua_type(L, -1) == LUA_TSTRING) out = lua_tostring(L, -1);
        lua_pop(L, 1);
    };
    str("name", info.name);
    str("md5", info.md5);
    str("fileUrl", info.fileUrl);
    str("localfile", info.localfile);
    lua_getfield(L, idx, "size");
    // The cast drops any fraction, so 10.9 becomes 10.
    if (lua_type(L, -1) == LUA_TNUMBER) info.size = int64_t(lua_tonumber(L, -1));
    lua_pop(L, 1);
    lua_getfield(L, idx, "priority");
    if (lua_type(L, -1) == LUA_TNUMBER) info.priority = int(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return info;
}

// Script errors in the callbacks are logged; the queue goes on.
template <class... A>
void Notify(const lua::FunctionRef& fn, const char* what, A... args) {
    try {
        lua::Invoke(fn, {args...});
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("DownloadManager ") + what + ": " + e.what());
    }
}

// dm:DownloadFile(file or {files...}, onComplete(isSucc), onProgress(loaded, total, done, count))
int DownloadFile(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    // A self that is no box, or whose box no longer resolves, ends as null here and gets the usage
    // error below instead of being dereferenced.
    auto* dm = b && b->Resolve() ? static_cast<DownloadManager*>(lua::CastBox(b, &lua::ClassOf<DownloadManager>())) : nullptr;
    if (!dm) return luaL_error(L, "DownloadManager.DownloadFile: call it as downloadManager:DownloadFile(files, onComplete, onProgress)");
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<ResFileInfo> files;
    // Element 1 alone decides the shape: a table there means a list, anything else means that
    // argument 2 is itself one file. An empty table therefore takes the single-file branch.
    lua_rawgeti(L, 2, 1);
    bool list = lua_istable(L, -1);
    lua_pop(L, 1);
    if (list) {
        int n = int(lua_objlen(L, 2));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, 2, i);
            // Elements that are not tables are skipped, so {f1, "x", f2} queues two files.
            if (lua_istable(L, -1)) files.push_back(ToInfo(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
    } else {
        files.push_back(ToInfo(L, 2));
    }
    // The lambdas below capture these references by value, so the callbacks do not depend on this
    // stack frame once the call has returned.
    lua::FunctionRef onComplete = lua::FunctionRef::FromStack(L, 3);
    lua::FunctionRef onProgress = lua::FunctionRef::FromStack(L, 4);
    std::string error;
    try {
        dm->DownloadFile(
            files, [onComplete](bool ok) { Notify(onComplete, "onComplete", ok); },
            [onProgress](int64_t loaded, int64_t total, int done, int count) {
                Notify(onProgress, "onProgress", loaded, total, done, count);
            });
    } catch (const std::exception& e) {
        // The text is carried out of the handler because luaL_error does not return; it is raised
        // only after the catch block has ended.
        error = e.what();
    }
    if (!error.empty()) return luaL_error(L, "DownloadManager.DownloadFile: %s", error.c_str());
    return 0;
}

// These free functions give the binding one shape to work with, whether the C++ side offers a
// method, as totalSize() is, or a plain field, as currBytesReceived is.
bool Pause(DownloadManager& d) { return d.Pause(); }
bool IsDownloading(DownloadManager& d) { return d.IsDownloading(); }
void ReTry(DownloadManager& d) { d.ReTry(); }
void DownloadAssets(DownloadManager& d, int priority) { d.DownloadAssets(priority); }
int64_t TotalSize(DownloadManager& d) { return d.totalSize(); }
int64_t CompletedSize(DownloadManager& d) { return d.completedSize(); }
int64_t CurrBytes(DownloadManager& d) { return d.currBytesReceived; }
int TotalNum(DownloadManager& d) { return d.totalNum(); }
int CompletedNum(DownloadManager& d) { return d.completedNum(); }

}  // namespace

// DownloadFile is bound raw because it inspects the stack itself to tell a file from a list; the
// other entries have fixed signatures that the binding can take from their wrappers.
void LuaExport_DownloadManager(lua_State* L) {
    lua::Class<DownloadManager>(L, "DownloadManager")
        .Base<Manager>()
        .Raw("DownloadFile", DownloadFile)
        .Method<&Pause>("Pause")
        .Method<&IsDownloading>("IsDownloading")
        .Method<&ReTry>("ReTry")
        .Method<&DownloadAssets>("DownloadAssets")
        .Property<&TotalSize>("totalSize")
        .Property<&CompletedSize>("completedSize")
        .Property<&CurrBytes>("currBytesReceived")
        .Property<&TotalNum>("totalNum")
        .Property<&CompletedNum>("completedNum")
        .Register();
}
