#pragma once
// A fresh app per test: engine on a fixed-step clock, the manager host object, the Lua manager,
// and a data folder whose script "bundles" are JSON objects {asset name: text} (the bundle
// reader is the resource layer's; the tests plug in this small format).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/boot/AppConst.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaLoader.h"
#include "shell/script/LuaManager.h"

namespace scripttest {

class JsonBundle : public lua::ScriptBundle {
public:
    explicit JsonBundle(nlohmann::json j) : j_(std::move(j)) {}
    std::optional<std::string> LoadText(const std::string& name) override {
        auto it = j_.find(name);
        if (it == j_.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    }

private:
    nlohmann::json j_;
};

class ScriptHost : public ::testing::Test {
public:
    ScriptHost() {
        orvel::Log::SetConsoleEnabled(false);
        logId = orvel::Log::AddListener([this](orvel::LogLevel, std::string_view m) { log.emplace_back(m); });
        orvel::EngineOptions options;
        options.fixedDelta = 0.1;
        engine = std::make_unique<orvel::Engine>(options);
        data = std::filesystem::temp_directory_path() /
               ("script_host_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        LuaLoader::DataPath() = [this] { return data.string() + "/"; };
        LuaLoader::Opener() = [this](std::string bytes) -> std::shared_ptr<lua::ScriptBundle> {
            opened.push_back(bytes.substr(0, bytes.find('\n')));
            auto j = nlohmann::json::parse(bytes, nullptr, false);
            if (!j.is_object()) return nullptr;
            return std::make_shared<JsonBundle>(std::move(j));
        };
        orvel::GameObject::Create("GameManager");
        manager = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
    }
    ~ScriptHost() override {
        engine.reset();
        orvel::Log::RemoveListener(logId);
        std::filesystem::remove_all(data);
    }

    // Writes a bundle file at `path` below the data folder.
    void WriteBundle(const std::string& path, const std::map<std::string, std::string>& assets) {
        nlohmann::json j = nlohmann::json::object();
        for (auto& [k, v] : assets) j[k] = v;
        std::filesystem::create_directories((data / path).parent_path());
        std::ofstream(data / path) << j.dump() << "\n";
    }
    bool Logged(const std::string& text) const {
        for (auto& l : log)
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
    std::vector<std::string> log;
    uint64_t logId = 0;
};

}  // namespace scripttest
