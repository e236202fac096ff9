#pragma once
// A fresh fixed-step engine (1/30 s) whose app package holds the cut-scene rig template and the
// effect shaders, with the layers the rigs name; rigs are built from node trees as content does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "lua/State.h"
#include "tests/support/ShellLua.h"
#include "shell/camera/CameraTypes.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaManager.h"

namespace camtest {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A rig root with a "look" child and an "eye" child carrying the camera and `eyeComponents`.
inline std::string RigJson(const std::string& name, const std::string& rigType, const std::string& eyeComponents = "") {
    return R"({"name": ")" + name + R"(", "components": [{"type": ")" + rigType +
           R"("}], "children": [{"name": "look"}, {"name": "eye", "components": [{"type": "Camera"})" +
           (eyeComponents.empty() ? "" : ", " + eyeComponents) + "]}]}";
}

constexpr const char* kEffects =
    R"({"type": "RadialBlurEffect1", "enabled": false, "fields": {"shader": "Hidden/RadialBlur"}},
       {"type": "BlurEffect", "enabled": false}, {"type": "FieldOfViewAnim"})";

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::RegisterBuiltinAssetKinds();
        RegisterCameraTypes();
        app = fs::temp_directory_path() /
              ("shell-camera-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(app);
        WriteText(app / "resources" / "Prefabs" / "StoryCamera.prefab", RigJson("StoryCamera", "StoryCamera", kEffects));
        for (const char* shader : {"Hidden/RadialBlur", "Hidden/PostEffect/ColorGrading", "Hidden/PostEffect/GenerateLut",
                                   "ZovShader/OcclusionTransparent", "Hidden/Glow"}) {
            std::string file = std::string(shader);
            std::replace(file.begin(), file.end(), '/', '_');
            WriteText(app / "resources" / "shaders" / (file + ".shader"),
                      std::string(R"({"name": ")") + shader + R"(", "supported": true})");
        }
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.appPackagePath = app.string();
        options.app.layerNames.resize(32);
        options.app.layerNames[0] = "Default";
        options.app.layerNames[9] = "hideden_layer";
        options.app.layerNames[10] = "OcclusionTran";
        engine = std::make_unique<orvel::Engine>(options);
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(app);
    }

    // Builds a node tree (as a scene or prefab would) at the root of the scene.
    orvel::GameObject* Build(const std::string& json) {
        orvel::NodeDesc node;
        std::string error;
        EXPECT_TRUE(orvel::ParseNode(json, node, error)) << error;
        return orvel::BuildNode(node);
    }
    void Frames(int n) { engine->RunFrames(uint64_t(n)); }

    // Runs a chunk in a Lua state with every exported class; its first result as text (an
    // error's message when it fails).
    std::string Eval(const std::string& code) { return test::EvalInShell(lua, code); }
    lua::State* lua = nullptr;

    fs::path app;
    std::unique_ptr<orvel::Engine> engine;
};

}  // namespace camtest
