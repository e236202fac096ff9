// The layer names of app.json: each key is a whole number 0..31 and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/gameshell/AppPackage.h"

namespace fs = std::filesystem;

namespace {

// A lambda writes an app.json with a single layer under the given key, loads it through
// LoadAppPackage and hands back the layer names, so bad keys are judged by their error text and
// good keys by the slot they fill.
TEST(AppPackageLayers, KeysAreWholeNumbersFrom0To31) {
    fs::path app = fs::temp_directory_path() / ("app_layers_" + std::to_string(::getpid()));
    fs::create_directories(app);
    auto load = [&](const std::string& key, std::string& error) {
        std::ofstream(app / "app.json") << R"({"productName": "x", "layers": {")" << key << R"(": "Ground"}})";
        RunnerOptions options;
        options.app = app.string();
        orvel::EngineOptions out;
        error.clear();
        bool ok = LoadAppPackage(options, out, error);
        return ok ? out.app.layerNames : std::vector<std::string>{};
    };
    std::string error;
    // 4294967304 is 2^32 + 8, so a parser that kept just the low 32 bits would take it for layer
    // 8.
    for (const char* bad : {"4294967304", "12x", " 13", "13 ", "+13", "-1", "32", "", "0x8", "1e1"}) {
        EXPECT_TRUE(load(bad, error).empty()) << bad;
        EXPECT_NE(error.find("must be a whole number 0..31"), std::string::npos) << bad << ": " << error;
    }
    for (int good : {0, 13, 31}) {
        auto names = load(std::to_string(good), error);
        ASSERT_EQ(names.size(), 32u) << good << ": " << error;
        EXPECT_EQ(names[size_t(good)], "Ground");
    }
    fs::remove_all(app);
}

}  // namespace
