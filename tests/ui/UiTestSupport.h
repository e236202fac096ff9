/*
 * One engine lives per test: SetUp builds it and scales the root for the design size, TearDown
 * destroys it, and package data reaches the toolkit through a reader that turns a name and an
 * extension into file bytes.
 */
#pragma once
// A fresh engine (fixed 0.1 s frames, a 1280 x 720 screen) with the UI stage installed, and
// helpers to load packages from text or from the example app's built-in resources.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "tests/support/LogCapture.h"

namespace ui::test {

// Returns nullopt when the file cannot be opened, so a missing resource differs from an empty one;
// binary mode keeps its bytes unchanged.
inline std::optional<std::string> ReadExampleResource(const std::string& name, const std::string& extension) {
    std::ifstream in(std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal/resources/" + name + extension,
                     std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::EngineOptions options;
        options.fixedDelta = 0.1;
        options.app.screenWidth = screenWidth;
        options.app.screenHeight = screenHeight;
        engine = std::make_unique<orvel::Engine>(options);
        ui::Install(*engine);
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
    }
    void TearDown() override {
        engine.reset();
    }

    std::shared_ptr<Package> AddBuiltins() {
        auto buildin = Packages::Add("UI/buildin", ReadExampleResource);
        Packages::Add("UI/Emoji", ReadExampleResource);
        Packages::Add("UI/EmitNumbers", ReadExampleResource);
        Packages::Add("UI/Loading", ReadExampleResource);
        return buildin;
    }

    int screenWidth = 1280;
    int screenHeight = 720;
    // Created in SetUp, after the log captures below are in place, and reset in TearDown while
    // they still exist, so they cover its whole life.
    std::unique_ptr<orvel::Engine> engine;
    ::test::LogCapture errors{orvel::LogLevel::Error}, warnings{orvel::LogLevel::Warning};

private:
};

}  // namespace ui::test
