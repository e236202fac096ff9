/*
 * Checks that the opener held by LuaLoader turns the raw bytes of a bundle file into an object
 * that gives out script text by entry name, and yields nothing for bytes that are no bundle.
 */
#include "ResourceTestSupport.h"
#include "shell/resources/ResourceTypes.h"
#include "shell/script/LuaLoader.h"

using restest::ResourceTest;

namespace {

class ScriptBundleTest : public ResourceTest {};

TEST_F(ScriptBundleTest, TheScriptReaderOpensScriptBundles) {
    RegisterResourceTypes();
    Bundle("lua/lua_logic.orvel3d", "lua/lua_logic.orvel3d", {{"Game.lua", "Game = {}\n"}, {"Notes.txt", "x"}});
    // Binary mode keeps the bundle's bytes unchanged on their way into the string.
    std::ifstream in(data / "lua/lua_logic.orvel3d", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(LuaLoader::Opener());
    auto bundle = LuaLoader::Opener()(bytes);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LoadText("Game.lua"), "Game = {}\n");
    EXPECT_FALSE(bundle->LoadText("Missing.lua"));
    EXPECT_FALSE(LuaLoader::Opener()("not a bundle"));
}

}  // namespace
