/*
 * Owns the Lua state, the loader that feeds it scripts and the looper that drives it each frame,
 * and takes them from creation to shutdown. OnCreate builds the state and its classes, InitStart
 * then loads the scripts and calls Main, and Close takes down the looper, the state and the
 * loader, each before what it depends on. An empty lua_ means closed: PrepareScripts and DoFile
 * throw then, while CallFunction and LuaGC do nothing. Closing while a script still runs in the
 * state is put off to the end of the frame by a hook.
 */
#include "shell/script/LuaManager.h"

#include "lua/RunningScript.h"

#include <lua.hpp>

#include "lua/Looper.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"
#include "shell/config/LuaConst.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaLoader.h"
#include "shell/script/ScriptExports.h"

namespace {

// The first entry registers as "lua", where folderless scripts such as Main.lua are looked up.
// "lua_config" has to be here because Config/LuaBundles.lua, which names the further bundles, is
// itself read from it.
constexpr const char* kFixedBundles[] = {
    "lua/lua.orvel3d",          "lua/lua_math.orvel3d",      "lua/lua_system.orvel3d",
    "lua/lua_system_reflection.orvel3d", "lua/lua_orvelengine.orvel3d", "lua/lua_config.orvel3d",
    "lua/lua_common.orvel3d",   "lua/lua_core.orvel3d",      "lua/lua_misc.orvel3d",
    "lua/lua_protobuf.orvel3d", "lua/lua_3rd_pblua.orvel3d", "lua/lua_3rd_wendle.orvel3d",
};

}  // namespace

// Defaulted here because the header only forward-declares LuaLoader, and deleting it through
// unique_ptr needs the full type.
LuaManager::LuaManager() = default;
LuaManager::~LuaManager() = default;

const std::span<const char* const> LuaManager::FixedBundles() { return kFixedBundles; }

void LuaManager::OnCreate() {
    loader_ = std::make_unique<LuaLoader>();
    lua_ = std::make_unique<lua::State>();
    lua_->SetReader(loader_.get());
    lua_->OpenLibs();
    lua_settop(lua_->L(), 0);
    // Engine classes go first, since shell classes such as Base name them as their bases.
    lua::ExportEngine(lua_->L());
    ScriptExports::Apply(lua_->L());
    lua_->OpenCoroutines(this);
}

void LuaManager::OnDestroy() { Close(); }

void LuaManager::InitStart() {
    PrepareScripts();
    StartMain();
    StartLooper();
}

void LuaManager::PrepareScripts() {
    if (!lua_) throw lua::Error("LuaManager.InitStart: the Lua state is closed");
    // Paths and fixed bundles come before Start, because the start-up scripts are already read
    // through the loader.
    InitLuaPath();
    InitLuaBundle();
    lua_->Start();
    OpenScriptBundles();
}

void LuaManager::InitLuaPath() {
    const AppConst& app = AppConst::Current();
    if (app.DebugMode) {
        loader_->AddSearchPath(AppConst::FrameworkRoot() + "/Lua2");
        loader_->AddSearchPath(LuaConst::Current().bindingDir);
    } else {
        std::string data = LuaLoader::DataPath() ? LuaLoader::DataPath()() : std::string();
        loader_->AddSearchPath(data + (sizeof(void*) == 8 ? "lua64" : "lua"));
    }
}

void LuaManager::InitLuaBundle() {
    if (!loader_->bundleMode()) return;
    for (const char* bundle : kFixedBundles) loader_->AddBundle(bundle);
}

void LuaManager::OpenScriptBundles() {
    if (loader_->bundleMode()) {
        lua_->DoFile("Config/LuaBundles.lua");
        lua_State* L = lua_->L();
        lua_getglobal(L, "LuaBundles");
        if (lua_istable(L, -1)) {
            int n = int(lua_objlen(L, -1));
            std::vector<std::string> entries;
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, -1, i);
                // lua_tostring gives null for anything but text and numbers, so {"a", true, "b"}
                // yields two entries, logged as 1 and 2.
                if (const char* s = lua_tostring(L, -1)) entries.emplace_back(s);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            for (size_t i = 0; i < entries.size(); ++i) {
                orvel::Log::Info("varTable[" + std::to_string(i + 1) + "], is " + entries[i]);
                loader_->AddBundle(entries[i]);
            }
        } else {
            lua_pop(L, 1);
        }
    }
}

void LuaManager::StartMain() {
    lua_->DoFile("Main.lua");
    // The entry point must exist: calling a missing "Main" is an error, not a skip.
    if (!lua_->Call("Main")) throw lua::Error("LuaManager: Main.lua defines no global function \"Main\"");
}

void LuaManager::StartLooper() {
    if (loop_) return;
    auto* looper = gameObject().AddComponent<lua::Looper>();
    looper->SetState(lua_.get());
    loop_ = looper;
}

lua::Values LuaManager::DoFile(const std::string& filename) {
    if (!lua_) throw lua::Error("LuaManager.DoFile: the Lua state is closed");
    return lua_->DoFile(filename);
}

std::optional<lua::Values> LuaManager::CallFunction(std::string_view funcName, std::span<const lua::Arg> args) {
    if (!lua_) return std::nullopt;
    return lua_->CallFunction(funcName, args);
}

void LuaManager::LuaGC() {
    if (lua_) lua_->Collect();
}

void LuaManager::CloseAtEndOfFrame() {
    if (closeHook_ || !lua_) return;
    auto& engine = orvel::Engine::Current();
    orvel::Ref<LuaManager> self(this);
    closeHook_ = engine.AddFrameHook(orvel::FramePhase::EndOfFrame, [self, &engine] {
        LuaManager* manager = self.Get();
        if (!manager) return;
        // Removed and zeroed before Close, which would otherwise remove the same hook again.
        engine.RemoveFrameHook(manager->closeHook_);
        manager->closeHook_ = 0;
        manager->Close();
    });
}

void LuaManager::Close() {
    if (closeHook_) {
        orvel::Engine::Current().RemoveFrameHook(closeHook_);
        closeHook_ = 0;
    }
    if (lua_ && lua::ScriptRunsIn(lua_->L())) return CloseUnderAScript();
    if (auto* looper = loop_.Get()) {
        // The looper was given a plain pointer to the state, so it is detached before the state
        // goes.
        looper->SetState(nullptr);
        orvel::Destroy(looper);
    }
    loop_.Reset();
    if (lua_) {
        lua_->Close();
        lua_.reset();
    }
    // Released after the state, which was given a plain pointer to it as its reader.
    loader_.reset();
}

// A script destroyed this manager (or its host) and still runs in the state: the manager lets
// go of the state now, and the state closes at the end of the frame, once no script runs in
// it. The manager may be gone by then, so the hook owns what it closes.
void LuaManager::CloseUnderAScript() {
    auto& engine = orvel::Engine::Current();
    // Moving out empties lua_, so the manager counts as closed at once. The shared_ptr around each
    // unique_ptr keeps the closure copyable.
    auto state = std::make_shared<std::unique_ptr<lua::State>>(std::move(lua_));
    auto loader = std::make_shared<std::unique_ptr<LuaLoader>>(std::move(loader_));
    orvel::Ref<lua::Looper> looper = loop_;
    loop_.Reset();
    // The id is known only once AddFrameHook returns, after the closure is made, so the closure
    // reads it from this shared box.
    auto hook = std::make_shared<uint64_t>(0);
    *hook = engine.AddFrameHook(orvel::FramePhase::EndOfFrame, [&engine, state, loader, looper, hook] {
        engine.RemoveFrameHook(*hook);
        if (auto* l = looper.Get()) {
            l->SetState(nullptr);
            orvel::Destroy(l);
        }
        if (*state) (*state)->Close();
        state->reset();
        loader->reset();
    });
}

// Base's typed accessor, defined where the manager's type is complete.
LuaManager* Base::LuaMgr() { return Cached(m_LuaMgr, ManagerName::Lua); }
