/*
 * The fixture builds its folders first and then starts the engine, because the engine options
 * carry the path of the app package. StartEngine also points the data path hook at the data
 * folder, so a test can call it again with another scene list and keep working on the same files.
 * Teardown drops the engine before it deletes the folders the engine was given.
 */
#pragma once
// A fresh engine with a data folder and an app package in a scratch directory, and helpers that
// write bundles and a manifest into the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundleWriter.h"
#include "shell/resources/ResourceHooks.h"
#include "tests/support/LogCapture.h"

namespace restest {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // caller goes on.
    std::ofstream(p, std::ios::binary) << text;
}

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::RegisterBuiltinAssetKinds();
        // Process id and test name together keep tests that run in parallel out of each other's
        // folders.
        root = fs::temp_directory_path() / ("shell-res-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        data = root / "data";
        app = root / "app";
        fs::create_directories(data);
        fs::create_directories(app / "resources");
        fs::create_directories(app / "scenes");
        StartEngine({"loading", "main"});
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(root);
    }

    void StartEngine(std::vector<std::string> buildScenes) {
        // The old engine is destroyed before the next one is constructed, so two never exist at
        // once.
        engine.reset();
        orvel::EngineOptions options;
        options.fixedDelta = 0.1;
        options.appPackagePath = app.string();
        options.buildScenes = std::move(buildScenes);
        engine = std::make_unique<orvel::Engine>(options);
        // The hook keeps its own copy of this string, with the slash already at the end, and does
        // not reach back into the fixture.
        std::string dataPath = data.string() + "/";
        ResourceHooks::Get().dataPath = [dataPath] { return dataPath; };
    }

    // A bundle file at `file` (relative to the data folder) built under `buildName`, holding
    // text assets name -> text.
    void Bundle(const std::string& file, const std::string& buildName,
                const std::vector<std::pair<std::string, std::string>>& assets) {
        orvel::BundleWriter w(buildName);
        for (auto& [name, bytes] : assets) w.AddAsset(name, bytes);
        fs::create_directories((data / file).parent_path());
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(w.Write((data / file).string(), error)) << error;
    }
    // The manifest is itself a bundle, named StreamingAssets, at the top of the data folder, with
    // the JSON as its one asset.
    void Manifest(const std::vector<orvel::AssetBundleManifest::BundleInfo>& infos) {
        orvel::BundleWriter w("StreamingAssets");
        w.AddAsset("AssetBundleManifest.manifest", orvel::AssetBundleManifest::ToJson(infos));
        std::string error;
        ASSERT_TRUE(w.Write((data / "StreamingAssets").string(), error)) << error;
    }
    int CountWarnings(const std::string& text) const {
        int n = 0;
        // The whole line must equal the text; a line that merely contains it adds 0.
        for (auto& w : warnings.Lines()) n += w == text;
        return n;
    }
    std::string LoadFile(const std::string& name) const { return "LoadFile::>> " + data.string() + "/" + name; }

    fs::path root, data, app;
    std::unique_ptr<orvel::Engine> engine;
    ::test::LogCapture warnings{orvel::LogLevel::Warning};
};

}  // namespace restest
