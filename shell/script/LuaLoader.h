#pragma once
// The script reader of the shell: in bundle mode scripts come from the script bundles of the data
// folder ("lua/lua_logic.orvel3d" holds Logic/*.lua as text assets named "Game.lua"); outside it
// they are read from the search paths on disk.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lua/State.h"
#include "orvel/Object.h"

class ResourceManager;

class LuaLoader : public lua::FileReader {
public:
    // Becomes the reader of `state` (when given), in bundle mode per AppConst.LuaBundleMode.
    explicit LuaLoader(lua::State* state = nullptr);

    // Opens "lua/NAME.orvel3d" from the data folder ("lua64/" in this 64-bit process) and keeps
    // it under "NAME" in lower case, replacing an earlier one. A missing or unreadable file is
    // skipped without error.
    void AddBundle(const std::string& bundleName);

    std::optional<std::string> ReadFile(const std::string& fileName) override;

    // A folder on disk read before the bundles and search paths, in every mode: the script
    // harness's script folder and its extra paths, so tests live beside the scripts they test.
    void AddScriptFolder(std::string folder);

    // The registration name and asset name a script is read from: "Logic/Game" -> ("lua_logic",
    // "Game.lua"); "Main" -> ("lua", "Main.lua").
    static std::pair<std::string, std::string> BundleAndAsset(const std::string& fileName);
    // The bundle path of this process: every "lua/" becomes "lua64/" (64-bit builds keep their
    // own bundles).
    static std::string ProcessBundlePath(const std::string& bundleName);
    // "lua/lua_core.orvel3d" or "lua64/lua_core.orvel3d" -> "lua_core".
    static std::string RegistrationName(const std::string& bundlePath);

    // Turns a bundle file's bytes into a script bundle; null when the bytes are no bundle.
    // Set by the resource layer (asset bundles); tests may set their own.
    using BundleOpener = std::function<std::shared_ptr<lua::ScriptBundle>(std::string bytes)>;
    static BundleOpener& Opener();
    // The data folder ending with "/" (Util.DataPath).
    using DataPathFn = std::function<std::string()>;
    static DataPathFn& DataPath();

    ResourceManager* m_resMgr = nullptr;  // looked up on first use; reading scripts does not use it

private:
    lua::FileReader folders_;
};
