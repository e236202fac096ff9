#pragma once
// A fresh fixed-step engine (1/30 s, 800 x 400 screen) with the UI stage and tweens installed,
// the layers "UI" (5) and "story" (12), the actor and pool types registered, and a main camera
// at (0, 0, -10) looking at the origin. Objects are built from node trees as content does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "lua/State.h"
#include "orvel/render/Camera.h"
#include "shell/actors/ActorTypes.h"
#include "tests/support/ShellLua.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaManager.h"
#include "shell/resources/PoolManager.h"
#include "tween/Tween.h"
#include "ui/Stage.h"

namespace actortest {

class ActorTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        RegisterActorTypes();
        PoolManager::RegisterTypes();
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.screenWidth = 800;
        options.app.screenHeight = 400;
        options.app.layerNames.resize(32);
        options.app.layerNames[0] = "Default";
        options.app.layerNames[5] = "UI";
        options.app.layerNames[12] = "story";
        engine = std::make_unique<orvel::Engine>(options);
        ui::Install(*engine);
        ui::Root::Instance().SetContentScaleFactor(800, 400);
        tween::Install(*engine);
        auto* camObj = orvel::GameObject::Create("MainCamera");
        camObj->SetTag("MainCamera");
        camObj->transform().SetPosition({0, 0, -10});
        camera = camObj->AddComponent<orvel::Camera>();
        engine->Step();
    }
    void TearDown() override { engine.reset(); }

    orvel::GameObject* Build(const std::string& json) {
        orvel::NodeDesc node;
        std::string error;
        EXPECT_TRUE(orvel::ParseNode(json, node, error)) << error;
        return orvel::BuildNode(node);
    }
    // A pool of copies of `json` (kept inactive as the template), and one copy taken from it.
    orvel::GameObject* Pooled(const std::string& pool, const std::string& json) {
        orvel::GameObject* templ = Build(json);
        templ->SetActive(false);
        PoolManager::AddPool(pool, templ, 0, 16);
        return PoolManager::Get(pool, true);
    }
    void Seconds(double s) { engine->RunFrames(uint64_t(s * 30 + 0.5)); }

    // Runs a chunk in a Lua state with every exported class; its first result as text (an
    // error's message when it fails).
    std::string Eval(const std::string& code) { return test::EvalInShell(lua, code); }
    lua::State* lua = nullptr;

    std::unique_ptr<orvel::Engine> engine;
    orvel::Camera* camera = nullptr;
};

// An effect with one particle system lasting `seconds`.
inline std::string EffectJson(const std::string& name, double seconds, int layer = 0) {
    return R"({"name": ")" + name + R"(", "layer": )" + std::to_string(layer) +
           R"(, "components": [{"type": "EffectCtrl"}], "children": [{"name": "ps", "components": [{"type": "ParticleSystem", "fields": {"duration": )" +
           std::to_string(seconds) + "}}]}]}";
}

}  // namespace actortest
