/*
 * Gives the boot tests a ready engine together with a record of what it logs. The constructor
 * fills the options, builds the engine and installs the shell; no scene is loaded until a test
 * asks for it.
 */
#pragma once
// The example app package on a fresh engine with the shell installed: a fixed-step clock, the
// screen it is given, and the log collected.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/boot/ShellInstall.h"
#include "tests/support/LogCapture.h"

namespace boottest {

inline const std::string kMinimalApp = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";

struct BootApp {
    explicit BootApp(int screenWidth = 2340, int screenHeight = 1080, double fixedDelta = 1.0 / 30,
                     std::vector<std::string> scenes = {"first", "main"},
                     orvel::RuntimePlatform platform = orvel::RuntimePlatform::LinuxPlayer) {
        orvel::EngineOptions options;
        options.fixedDelta = fixedDelta;
        options.appPackagePath = kMinimalApp;
        options.app.dataPath = kMinimalApp;
        options.app.screenWidth = screenWidth;
        options.app.screenHeight = screenHeight;
        options.app.platform = platform;
        options.buildScenes = std::move(scenes);
        engine = std::make_unique<orvel::Engine>(options);
        InstallShell(*engine);
    }
    ~BootApp() {
        // The log is declared after the engine and would be destroyed first. Resetting the engine
        // here reverses that, so the capture still exists during shutdown.
        engine.reset();
    }
    // Compares whole lines, not parts: a line with one extra blank does not count.
    int Count(std::string_view line) const {
        int n = 0;
        for (auto& l : infos()) n += l == line;
        return n;
    }

    std::unique_ptr<orvel::Engine> engine;
    std::vector<std::string> infos() const { return log.Lines(orvel::LogLevel::Info); }
    std::vector<std::string> problems() const { return log.Problems(); }  // warnings and errors
    ::test::LogCapture log;
};

}  // namespace boottest
