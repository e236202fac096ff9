#pragma once
// A fresh engine on a fixed-step clock with a Lua state that has every engine export.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/Stack.h"
#include "lua/State.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"

namespace lua::test {

struct Host : orvel::Component {};

class LuaFixture : public ::testing::Test {
protected:
    explicit LuaFixture(double dt = 0.1) {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions options;
        options.fixedDelta = dt;
        engine = std::make_unique<orvel::Engine>(options);
        host = orvel::GameObject::Create("LuaHost")->AddComponent<Host>();
        state = std::make_unique<State>();
        state->OpenLibs();
        ExportEngine(state->L());
        state->OpenCoroutines(host);
        state->Start();
    }
    ~LuaFixture() override {
        state.reset();
        engine.reset();
    }

    // Runs a chunk and returns its first result as text ("nil" when none).
    std::string Eval(const std::string& code) {
        Values v = state->DoString(code);
        if (v.empty() || v[0].isNil()) return "nil";
        if (v[0].kind() == Value::Kind::Bool) return v[0].toBool() ? "true" : "false";
        if (v[0].kind() == Value::Kind::Number) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.14g", v[0].toNumber());
            return buf;
        }
        return v[0].toString();
    }
    // The error message a chunk raises ("" when it runs cleanly).
    std::string ErrorOf(const std::string& code) {
        try {
            state->DoString(code);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    std::unique_ptr<orvel::Engine> engine;
    Host* host = nullptr;
    std::unique_ptr<State> state;
};

}  // namespace lua::test
