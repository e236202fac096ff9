/*
 * Checks how LuaLoader turns script names and bundle paths into bundle and asset names, and how it
 * finds script text through them. The name tests call static functions on plain strings. The
 * fixture tests write real bundle files below a data folder made for the test, register them with
 * AddBundle and read scripts back with ReadFile. A bundle has to be added before its scripts can
 * be read; outside bundle mode the text comes from the search paths instead.
 */
#include "ScriptHostFixture.h"

namespace scripttest {
namespace {

// The folder part is lowercased, its slashes become underscores and "lua_" goes in front; the last
// part keeps its case and gains ".lua" unless it already has it. So "A/B/C" gives "lua_a_b" and
// "C.lua", and a name without a folder falls to plain "lua".
TEST(LuaLoaderNames, ScriptsMapToBundleAndAsset) {
    struct Case {
        const char* script;
        const char* bundle;
        const char* asset;
    } cases[] = {
        {"Main", "lua", "Main.lua"},
        {"Main.lua", "lua", "Main.lua"},
        {"Logic/Game", "lua_logic", "Game.lua"},
        {"A/B/C", "lua_a_b", "C.lua"},
        {"Config/LuaBundles.lua", "lua_config", "LuaBundles.lua"},
        {"System/Reflection/Type", "lua_system_reflection", "Type.lua"},
    };
    for (auto& c : cases) {
        auto [bundle, asset] = LuaLoader::BundleAndAsset(c.script);
        EXPECT_EQ(bundle, c.bundle) << c.script;
        EXPECT_EQ(asset, c.asset) << c.script;
    }
}

TEST(LuaLoaderNames, SixtyFourBitProcessesReadLua64Bundles) {
    static_assert(sizeof(void*) == 8);
    EXPECT_EQ(LuaLoader::ProcessBundlePath("lua/lua_core.orvel3d"), "lua64/lua_core.orvel3d");
    EXPECT_EQ(LuaLoader::RegistrationName("lua64/lua_core.orvel3d"), "lua_core");
    EXPECT_EQ(LuaLoader::RegistrationName("lua/Lua_Logic.orvel3d"), "lua_logic");
}

using LuaLoaderTest = ScriptHost;

TEST_F(LuaLoaderTest, AddBundleOpensTheLua64FileAndRegistersItsName) {
    WriteBundle("lua64/lua_core.orvel3d", {{"Core.lua", "return 'core'"}});
    // Same bundle name but other text, so reading 'core' back proves which of the two files was
    // opened.
    WriteBundle("lua/lua_core.orvel3d", {{"Core.lua", "return 'the 32-bit one'"}});
    LuaLoader& loader = *manager->loader();
    loader.AddBundle("lua/lua_core.orvel3d");
    ASSERT_EQ(loader.bundles().count("lua_core"), 1u);
    EXPECT_EQ(loader.ReadFile("Core/Core").value_or(""), "return 'core'");
    EXPECT_FALSE(loader.ReadFile("Core/Missing"));
    EXPECT_FALSE(loader.ReadFile("Other/Core")) << "no bundle lua_other";

    // A later bundle under the same name replaces the earlier one; missing or broken files are skipped.
    WriteBundle("lua64/lua_core.orvel3d", {{"Core.lua", "return 'newer'"}});
    loader.AddBundle("lua/lua_core.orvel3d");
    EXPECT_EQ(loader.ReadFile("Core/Core").value_or(""), "return 'newer'");
    loader.AddBundle("lua/lua_nothere.orvel3d");
    std::ofstream(data / "lua64" / "lua_broken.orvel3d") << "not a bundle";
    loader.AddBundle("lua/lua_broken.orvel3d");
    EXPECT_EQ(loader.bundles().size(), 1u);
}

TEST_F(LuaLoaderTest, BundleNamesThatLeaveTheDataFolderAreRefused) {
    // A bundle beside the data folder, reachable by a name with ".." or an absolute one.
    std::filesystem::path outside = data.parent_path() / ("outside_" + data.filename().string());
    std::filesystem::create_directories(outside / "lua64");
    // A shared_ptr runs its deleter even for a null pointer, which a unique_ptr would not, so the
    // outside folder goes away however the test ends.
    auto cleanup = std::shared_ptr<void>(nullptr, [&](void*) { std::filesystem::remove_all(outside); });
    WriteBundle("lua64/lua_core.orvel3d", {{"Core.lua", "return 'core'"}});
    std::filesystem::copy_file(data / "lua64" / "lua_core.orvel3d", outside / "lua64" / "lua_pwn.orvel3d");
    LuaLoader& loader = *manager->loader();
    // The third name, once its ".." is worked out, is the very name that loads below, yet it is
    // refused too.
    for (std::string name : {"../" + outside.filename().string() + "/lua/lua_pwn.orvel3d",
                             (outside / "lua" / "lua_pwn.orvel3d").string(), std::string("lua/../lua/lua_core.orvel3d")})
        loader.AddBundle(name);
    EXPECT_TRUE(loader.bundles().empty());
    loader.AddBundle("lua/lua_core.orvel3d");
    EXPECT_EQ(loader.bundles().count("lua_core"), 1u);
}

TEST_F(LuaLoaderTest, OutsideBundleModeScriptsComeFromTheSearchPaths) {
    LuaLoader& loader = *manager->loader();
    loader.SetBundleMode(false);
    std::filesystem::create_directories(data / "src" / "Logic");
    std::ofstream(data / "src" / "Logic" / "Game.lua") << "return 1";
    loader.AddSearchPath((data / "src").string());
    EXPECT_EQ(loader.ReadFile("Logic/Game").value_or(""), "return 1");
}

}  // namespace
}  // namespace scripttest
