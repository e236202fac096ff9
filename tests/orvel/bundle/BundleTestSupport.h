#pragma once
// Shared fixture of the bundle tests: a fresh engine, the built-in asset kinds, a scratch folder
// and a small component type for templates.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/bundle/BuiltinAssetKinds.h"

namespace bundletest {

struct SpinCtrl : orvel::Component {
    double speed = 0;
    std::string label;
};

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The most memory this process has held so far. ctest runs every test in a process of its own,
// so a rise across a call shows what that call allocated and touched.
inline long PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::RegisterBuiltinAssetKinds();
        orvel::ComponentTypes::Register<SpinCtrl>("SpinCtrl").Field("speed", &SpinCtrl::speed).Field("label", &SpinCtrl::label);
        dir = std::filesystem::temp_directory_path() /
              ("orvel-bundle-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        engine = std::make_unique<orvel::Engine>(options);
    }
    void TearDown() override {
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Steps frames until `done`, for work on worker threads: bounded by real time, not frames.
    bool RunUntilDone(const std::function<bool()>& done, double seconds = 20) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine->Step();
        }
        return true;
    }

    std::filesystem::path dir;
    std::unique_ptr<orvel::Engine> engine;
};

inline const char* kHeroPrefab = R"({"name": "Hero", "tag": "Player", "components": [
    {"type": "SpinCtrl", "fields": {"speed": 4.5, "label": "hero"}}],
    "children": [{"name": "Body"}]})";

}  // namespace bundletest
