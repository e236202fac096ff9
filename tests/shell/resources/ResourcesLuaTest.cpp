// The resource classes as the scripts see them.
#include "ResourceTestSupport.h"
#include "lua/State.h"
#include "shell/boot/LuaExports.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/ObjectPool.h"
#include "shell/resources/PanelManager.h"
#include "shell/resources/PoolManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/resources/SceneLoading.h"
#include "shell/script/LuaManager.h"

using restest::ResourceTest;

namespace {

// Runs Lua snippets against the exported managers and compares the string they return, then looks
// at the same state from C++. That way both directions of a property such as poolFlag are covered.
class ResourcesLuaTest : public ResourceTest {
protected:
    void SetUp() override {
        // Comes first because Bundle writes into the data folder that it creates.
        ResourceTest::SetUp();
        Bundle("actor/hero.orvel3d", "actor/hero.orvel3d", {{"Hero.prefab", R"({"name": "Hero", "children": [{"name": "Body"}]})"}});
        Bundle("bag.orvel3d", "bag.orvel3d", {{"BagPanel.prefab", R"({"name": "BagPanel"})"}});
        orvel::GameObject::Create("GameManager");
        orvel::GameObject::Create("UIRoot")->SetTag("GuiCamera");
        InstallShellExports();
        auto& facade = AppFacade::Instance();
        lua = facade.AddManager<LuaManager>(ManagerName::Lua)->lua();
        facade.AddManager<ResourceManager>(ManagerName::Resource)->Initialize();
        facade.AddManager<PanelManager>(ManagerName::Panel);
    }
    std::string Eval(const std::string& code) {
        auto v = lua->DoString(code);
        // Only the first result counts. No result, nil and the string "nil" all look the same to
        // the caller.
        return v.empty() || v[0].isNil() ? "nil" : v[0].toString();
    }
    // Borrowed from the LuaManager and not freed here.
    lua::State* lua = nullptr;
};

TEST_F(ResourcesLuaTest, ScriptsLoadTemplatesAndPoolTheirCopies) {
    // Expected parts in order: the kind; 2 assets, as Nope is skipped and the repeated Hero is
    // delivered twice; the name of the copy; one idle copy and one in total after Put; the flag;
    // and nil for a pool that does not exist.
    EXPECT_EQ(Eval(R"(
        local res = LuaHelper.GetResManager()
        local hero = res:LoadPrefab("Actor/Hero", "Hero")
        local got = {}
        res:LoadPrefabs("actor/hero", {"Hero", "Nope", "Hero"}, function(list) got = list end)
        local pool = Pool.PoolManager.AddPool("hero", hero, 0, 2)
        local copy = Pool.PoolManager.Get("hero", true)
        local name = copy.name
        Pool.PoolManager.Put(copy)
        pool.poolFlag = "battle"
        return table.concat({hero.kind, #got, name, pool.Count, pool.objectCount, pool.poolFlag,
                             tostring(Pool.PoolManager.Get("none", true))}, " ")
    )"), "GameObject 2 Hero(Clone) 1 1 battle nil");
    ObjectPool* pool = PoolManager::GetPool("hero");
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->poolFlag, std::optional<std::string>("battle"));
    // Assigning nil in a script empties the optional instead of storing an empty string.
    EXPECT_EQ(Eval("local p = Pool.PoolManager.GetPool('hero') p.poolFlag = nil return tostring(p.poolFlag)"), "nil");
    EXPECT_FALSE(pool->poolFlag);
}

TEST_F(ResourcesLuaTest, ScriptsCreatePanelsAndSetTheSceneToLoad) {
    // Bag leads to the asset BagPanel in bundle bag. The callback has run by the time CreatePanel
    // returns, or `made` would still be none. No scene bundle for arena was written, hence false.
    EXPECT_EQ(Eval(R"(
        local made = "none"
        LuaHelper.GetPanelManager():CreatePanel("Bag", function(panel) made = panel.name end)
        SceneLoading.sceneName = "arena"
        SceneLoading.fadeTime = 0.5
        Pool.PoolManager.testClear = true
        return made .. " " .. tostring(ResourceManager.SceneFileExist("arena")) .. " " .. SceneLoading.sceneName
    )"), "BagPanel false arena");
    EXPECT_EQ(SceneLoading::sceneName(), "arena");
    EXPECT_FLOAT_EQ(SceneLoading::fadeTime(), 0.5f);
    // Still set because no frame has run since; the clearing itself would reset it.
    EXPECT_TRUE(PoolManager::testClear());
    // A failing script callback surfaces as a script error, not a crash.
    EXPECT_THROW(lua->DoString("LuaHelper.GetResManager():LoadPrefabs('bag', {'BagPanel'}, function() error('boom') end)"),
                 lua::Error);
}

}  // namespace
