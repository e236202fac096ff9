/*
 * Finds the source text of a Lua script by its name. AddBundle reads a bundle file from the data
 * folder, has the opener turn its bytes into a script bundle and files that under a lower-case
 * key; ReadFile later derives the same key from the script's folder, so both sides have to agree
 * on the naming. In bundle mode a bundle must therefore be added before the scripts in it can be
 * found. The opener and the data path function live with the current engine and can be replaced
 * through the references that Opener and DataPath return.
 */
#include "shell/script/LuaLoader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/Text.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundlePaths.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"
#include "shell/config/Util.h"

namespace {

// A script bundle read from an asset bundle: the scripts are its text assets ("Game.lua").
class AssetScriptBundle : public lua::ScriptBundle {
public:
    explicit AssetScriptBundle(std::shared_ptr<orvel::AssetBundle> bundle) : bundle_(std::move(bundle)) {}
    ~AssetScriptBundle() override {
        if (bundle_) bundle_->Unload(true);
    }
    std::optional<std::string> LoadText(const std::string& assetName) override {
        auto text = bundle_->LoadAsset<orvel::TextAsset>(assetName);
        if (!text) return std::nullopt;
        return text->bytes();
    }

private:
    std::shared_ptr<orvel::AssetBundle> bundle_;
};

struct LoaderStatics {
    LuaLoader::BundleOpener opener = [](std::string bytes) -> std::shared_ptr<lua::ScriptBundle> {
        auto bundle = orvel::AssetBundle::LoadFromMemory(std::move(bytes));
        if (!bundle) return nullptr;
        return std::make_shared<AssetScriptBundle>(std::move(bundle));
    };
    LuaLoader::DataPathFn dataPath = [] { return Util::DataPath(); };
};

LoaderStatics& Statics() { return orvel::Engine::Current().Statics<LoaderStatics>(); }

}  // namespace

LuaLoader::BundleOpener& LuaLoader::Opener() { return Statics().opener; }
LuaLoader::DataPathFn& LuaLoader::DataPath() { return Statics().dataPath; }

LuaLoader::LuaLoader(lua::State* state) {
    SetBundleMode(AppConst::Current().LuaBundleMode);
    if (state) state->SetReader(this);
}

std::string LuaLoader::ProcessBundlePath(const std::string& bundleName) {
    std::string path = bundleName;
    // Chosen at compile time by pointer size. "lua64/" does not contain "lua/", so a path already
    // converted passes through unchanged.
    if constexpr (sizeof(void*) == 8) orvel::text::ReplaceAll(path, "lua/", "lua64/");
    return path;
}

std::string LuaLoader::RegistrationName(const std::string& bundlePath) {
    std::string name = bundlePath;
    orvel::text::ReplaceAll(name, "lua64/", "");
    orvel::text::ReplaceAll(name, "lua/", "");
    orvel::text::ReplaceAll(name, AppConst::ExtName, "");
    return orvel::text::Lower(name);
}

std::pair<std::string, std::string> LuaLoader::BundleAndAsset(const std::string& fileName) {
    std::string bundle = "lua";
    std::string asset = fileName;
    size_t slash = fileName.rfind('/');
    if (slash != std::string::npos) {
        // Only the folder is lowered, to match the lower-case keys of AddBundle; the asset keeps
        // its case. "Logic/UI/Game" gives "lua_logic_ui" and "Game.lua".
        std::string folder = orvel::text::Lower(fileName.substr(0, slash));
        std::replace(folder.begin(), folder.end(), '/', '_');
        bundle = "lua_" + folder;
        asset = fileName.substr(slash + 1);
    }
    // The length test comes first: size() - 4 would wrap round for a shorter name such as "Map",
    // and compare would throw std::out_of_range.
    if (asset.size() < 4 || asset.compare(asset.size() - 4, 4, ".lua") != 0) asset += ".lua";
    return {bundle, asset};
}

void LuaLoader::AddBundle(const std::string& bundleName) {
    // Bundle names come from the scripts' LuaBundles table: they stay inside the data folder.
    if (!orvel::bundle::IsSafeRelativePath(bundleName)) {
        orvel::Log::Warning("LuaLoader: refused the script bundle name \"" + bundleName + "\" (it leaves the data folder)");
        return;
    }
    std::string path = ProcessBundlePath(bundleName);
    auto& dataPath = DataPath();
    std::string file = (dataPath ? dataPath() : std::string()) + orvel::text::Lower(path);
    std::error_code ec;
    // The error_code overload reports a bad path as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto& open = Opener();
    std::shared_ptr<lua::ScriptBundle> bundle = open ? open(bytes.str()) : nullptr;
    if (!bundle) return;
    // Reached only with an opened bundle, so a failed attempt leaves an earlier entry under this
    // key in place.
    bundles()[RegistrationName(path)] = std::move(bundle);
}

void LuaLoader::AddScriptFolder(std::string folder) { folders_.AddSearchPath(std::move(folder)); }

std::optional<std::string> LuaLoader::ReadFile(const std::string& fileName) {
    if (!folders_.searchPaths().empty())
        if (auto text = folders_.lua::FileReader::ReadFile(fileName)) return text;
    // The qualified call runs the base class's disk search; an unqualified one would call this
    // override again without end.
    if (!bundleMode()) return lua::FileReader::ReadFile(fileName);
    auto [bundleName, asset] = BundleAndAsset(fileName);
    auto it = bundles().find(bundleName);
    if (it == bundles().end() || !it->second) return std::nullopt;
    return it->second->LoadText(asset);
}
