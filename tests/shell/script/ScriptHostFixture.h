#pragma once
#include <unistd.h>
// A fresh app per test: engine on a fixed-step clock, the manager host object, the Lua manager,
// and a data folder with real script bundles (asset bundles of text assets).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/bundle/BundleWriter.h"
#include "shell/boot/LuaExports.h"
#include "shell/config/AppConst.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaLoader.h"
#include "shell/script/LuaManager.h"
#include "tests/support/LogCapture.h"

namespace scripttest {

class ScriptHost : public ::testing::Test {
public:
    ScriptHost() {
        orvel::EngineOptions options;
        options.fixedDelta = 0.1;
        engine = std::make_unique<orvel::Engine>(options);
        data = std::filesystem::temp_directory_path() /
               // The process id too: parallel test processes may reuse heap addresses.
               ("script_host_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        LuaLoader::DataPath() = [this] { return data.string() + "/"; };
        // Counts the bundles opened, through the real reader.
        LuaLoader::Opener() = [this, open = LuaLoader::Opener()](std::string bytes) {
            opened.push_back("bundle");
            return open(std::move(bytes));
        };
        orvel::GameObject::Create("GameManager");
        InstallShellExports();
        manager = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
    }
    ~ScriptHost() override {
        engine.reset();
        std::filesystem::remove_all(data);
    }

    // Writes a bundle file at `path` below the data folder.
    void WriteBundle(const std::string& path, const std::map<std::string, std::string>& assets) {
        orvel::BundleWriter w(path);
        for (auto& [k, v] : assets) EXPECT_TRUE(w.AddAsset(k, v)) << k;
        std::filesystem::create_directories((data / path).parent_path());
        std::string error;
        EXPECT_TRUE(w.Write((data / path).string(), error)) << error;
    }
    bool Logged(const std::string& text) const {
        for (auto& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string Eval(const std::string& code) {
        auto v = manager->lua()->DoString(code);
        if (v.empty()) return "nil";
        if (v[0].kind() == lua::Value::Kind::Number) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.14g", v[0].toNumber());
            return buf;
        }
        if (v[0].kind() == lua::Value::Kind::Bool) return v[0].toBool() ? "true" : "false";
        if (v[0].isNil()) return "nil";
        return v[0].toString();
    }

    std::unique_ptr<orvel::Engine> engine;
    std::filesystem::path data;
    LuaManager* manager = nullptr;
    std::vector<std::string> opened;
    ::test::LogCapture log;
};

}  // namespace scripttest
