/*
 * Gives script tests a real engine, Lua manager and network manager in place of mocks. The
 * constructor builds them before each test body, and the test then passes Lua source to Run for
 * the raw values or to Eval for text it can compare.
 */
#pragma once
// A fresh app with the framework, the Lua manager and the network manager, as the start-up
// builds them, for tests that go through the scripts.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "lua/State.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "shell/boot/LuaExports.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/core/NotiConst.h"
#include "shell/net/NetworkManager.h"
#include "shell/net/SocketCommand.h"
#include "shell/script/LuaManager.h"

namespace nettest {

class NetScriptApp : public ::testing::Test {
protected:
    LogCapture log;
    std::unique_ptr<orvel::Engine> engine;
    // Both pointers come from the facade's AddManager and are not deleted here.
    LuaManager* lua = nullptr;
    NetworkManager* net = nullptr;

    NetScriptApp() {
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        engine = std::make_unique<orvel::Engine>(options);
        orvel::GameObject::Create("GameManager");
        InstallShellExports();
        AppFacade& facade = AppFacade::Instance();
        facade.RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);
        lua = facade.AddManager<LuaManager>(ManagerName::Lua);
        net = facade.AddManager<NetworkManager>(ManagerName::Network);
    }

    lua::Values Run(const std::string& code) { return lua->lua()->DoString(code); }
    // Turns only the first result into text; no result and nil both give "nil". With %.17g whole
    // numbers print without a point, 65535 as "65535", and fractions keep enough digits to
    // identify the double.
    std::string Eval(const std::string& code) {
        auto v = Run(code);
        if (v.empty() || v[0].isNil()) return "nil";
        if (v[0].kind() == lua::Value::Kind::Number) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", v[0].toNumber());
            return buf;
        }
        if (v[0].kind() == lua::Value::Kind::Bool) return v[0].toBool() ? "true" : "false";
        return v[0].toString();
    }
};

}  // namespace nettest
