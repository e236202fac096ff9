/*
 * Checks the application constants, the Lua folders and the reading of plantformConfig.json
 * against a throw-away package on disk. A test creates the package, writes a configuration if it
 * needs one, and then builds an engine on it, which gives the Current() objects their fresh
 * values. ReadPlantformConfig fills AppConst and also returns a PlantformConfig with the remaining
 * settings. The last test drives the same read through components, to see that a failure there
 * ends the app rather than just the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"
#include "shell/config/BuildSettings.h"
#include "shell/config/LuaConst.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// An app package in a temp folder, with an optional resources/plantformConfig.json.
class AppPackage {
public:
    // The random number in the name keeps test processes running side by side out of each other's
    // folder. The resources folder is made here because an output stream does not create missing
    // folders; without it WriteConfig would write nothing.
    AppPackage() {
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("gameshell-boot-" + std::to_string(rd()));
        fs::create_directories(root_ / "resources");
    }
    ~AppPackage() {
        std::error_code ec;
        // The overload with an error code does not throw, which matters in a destructor. Tests
        // declare the package before the engine, so the engine is destroyed first and the folder
        // outlives it.
        fs::remove_all(root_, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before an
    // engine is built.
    void WriteConfig(const std::string& text) const { std::ofstream(root_ / "resources" / "plantformConfig.json") << text; }
    // Besides filling the options this switches off console logging for the process. The
    // persistent data path is a subfolder, kept apart from the package's own resources.
    orvel::EngineOptions Options() const {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.appPackagePath = root_.string();
        options.app.dataPath = root_.string();
        options.app.persistentDataPath = (root_ / "data").string();
        return options;
    }

private:
    fs::path root_;
};

TEST(AppConstDefaults, FreshPerApp) {
    // The inner scope ends the first engine before the second is built. The value written to
    // plantform just before the scope closes must not reach the second engine, though both use the
    // same package.
    AppPackage package;
    {
        orvel::Engine engine(package.Options());
        AppConst& app = AppConst::Current();
        EXPECT_FALSE(app.DebugMode);
        EXPECT_TRUE(app.UpdateMode);
        EXPECT_TRUE(app.LuaByteMode);
        EXPECT_TRUE(app.LuaBundleMode);
        EXPECT_TRUE(app.buildInScenes.empty());
        EXPECT_EQ(AppConst::FrameworkRoot(), orvel::Application::dataPath() + "/GameShell");
        app.plantform = "moravy";
    }
    orvel::Engine engine(package.Options());
    EXPECT_EQ(AppConst::Current().plantform, "");
}

TEST(AppConstDefaults, SettingsAndLuaFolders) {
    AppPackage package;
    orvel::Engine engine(package.Options());
    const std::string& url = AppConst::WebUrl();
    // "/update/" has eight characters, hence the offset from the end.
    EXPECT_EQ(url.substr(url.size() - 8), "/update/");
    EXPECT_EQ(AppConst::REYUN_APPID().size(), 32u);
    // WebUrl follows the current build settings, so a change shows at the next call without a new
    // engine.
    BuildSettings::Current().WebUrl = "http://10.0.0.2/update/";
    EXPECT_EQ(AppConst::WebUrl(), "http://10.0.0.2/update/");

    const LuaConst& lua = LuaConst::Current();
    const std::string& data = orvel::Application::persistentDataPath();
    // The folder is Android although the options name no platform.
    EXPECT_EQ(lua.luaResDir, data + "/Android/Lua");
    EXPECT_EQ(lua.zbsDir, data + "/Android/Lua/mobdebug/");
    EXPECT_EQ(lua.luaDir, orvel::Application::dataPath() + "/GameShell/Lua2");
    EXPECT_TRUE(lua.openLuaSocket);
    EXPECT_FALSE(lua.openLuaDebugger);
}

TEST(AppConstDefaults, ValuesCanBeBoundByName) {
    AppPackage package;
    orvel::Engine engine(package.Options());
    AppConst& app = AppConst::Current();
    Names seen;
    // The lambda is compiled once for each member type, and member is a pointer to a data member,
    // so app.*member reads or writes the live value.
    AppConst::ForEachValue([&](const char* name, auto member) {
        seen.push_back(name);
        using T = std::remove_reference_t<decltype(app.*member)>;
        // The branch has to be chosen at compile time: a text assigned to an int member would not
        // compile, even where the name never matches. The reference is stripped above because
        // app.*member is an lvalue, and std::string& would not equal std::string.
        if constexpr (std::is_same_v<T, std::string>)
            if (std::string(name) == "SocketAddress") app.*member = "10.1.1.1";
        if constexpr (std::is_same_v<T, int>)
            if (std::string(name) == "SocketPort") app.*member = 9001;
    });
    EXPECT_EQ(app.SocketAddress, "10.1.1.1");
    EXPECT_EQ(app.SocketPort, 9001);
    // Adding or removing a value in ForEachValue changes this count.
    EXPECT_EQ(seen.size(), 28u);
    Names constants;
    // Every getter is called and its result dropped, whatever its type. The two checks below pin
    // the ends of the list, so its order counts.
    AppConst::ForEachConstant([&](const char* name, auto get) { constants.push_back(name); (void)get(); });
    EXPECT_EQ(constants.front(), "TimerInterval");
    EXPECT_EQ(constants.back(), "FrameworkRoot");
}

// Numbers are accepted where a text is stored: channel 7 becomes "7", versionCode 12 becomes "12"
// and the scene 3 becomes "3". The unknown key, an object, is passed over without an error.
TEST(PlantformConfig, FillsEveryKeyInTheRules) {
    AppPackage package;
    package.WriteConfig(R"({
        "pkgId": "p1", "plantform": "juhe", "channel": 7, "versionCode": 12, "bundleVersion": "1.2.0",
        "packageName": "com.tidewell.demo", "updateUrl": "http://cdn/$version/", "versionUrl": "http://v/",
        "createTime": "2026-12-01 10:00", "marketPackageName": "com.market", "marketWeburl": "http://m/",
        "isAll": true, "buildInScenes": ["first", "main", 3], "unknown": {"ignored": 1},
        "contentKeys": ["a", "b"], "contentRollback": true, "contentSettleSeconds": 2.5
    })");
    orvel::Engine engine(package.Options());
    PlantformConfig config = AppConst::ReadPlantformConfig();
    EXPECT_TRUE(config.found);
    EXPECT_TRUE(config.isAll);
    EXPECT_EQ(config.contentKeys, (Names{"a", "b"}));
    EXPECT_TRUE(config.contentRollback);
    EXPECT_EQ(config.contentSettleSeconds, 2.5);
    const AppConst& app = AppConst::Current();
    EXPECT_EQ((Names{app.pkgId, app.plantform, app.channel, app.versionCode, app.bundleVersion, app.packageName,
                     app.updateUrl, app.versionUrl, app.createTime, app.marketPackageName, app.marketWeburl}),
              (Names{"p1", "juhe", "7", "12", "1.2.0", "com.tidewell.demo", "http://cdn/$version/", "http://v/",
                     "2026-12-01 10:00", "com.market", "http://m/"}));
    EXPECT_EQ(app.buildInScenes, (Names{"first", "main", "3"}));
}

// Texts and the scene list follow different rules when their key is absent: channel is emptied,
// while buildInScenes keeps what it had and is replaced only when the key is there, even by an
// empty list.
TEST(PlantformConfig, AbsentKeysClearTextsAndKeepTheSceneDefault) {
    struct Case {
        const char* json;
        Names scenes;
    };
    const Case cases[] = {
        {R"({"pkgId": "only"})", {"preset"}},      // absent: the default stays
        {R"({"buildInScenes": []})", {}},          // empty: an empty list
    };
    for (const auto& c : cases) {
        AppPackage package;
        package.WriteConfig(c.json);
        orvel::Engine engine(package.Options());
        AppConst& app = AppConst::Current();
        // Both values are set by hand before the read, since their own defaults could not show
        // whether a value was cleared or kept.
        app.channel = "stale";
        app.buildInScenes = {"preset"};
        PlantformConfig config = AppConst::ReadPlantformConfig();
        EXPECT_FALSE(config.isAll) << c.json;
        EXPECT_EQ(app.channel, "") << c.json;
        EXPECT_EQ(app.buildInScenes, c.scenes) << c.json;
    }
}

// A package without the resource is no error. The read reports found as false and leaves channel
// alone, unlike a resource that merely lacks the key.
TEST(PlantformConfig, MissingResourceKeepsEveryValue) {
    AppPackage package;
    orvel::Engine engine(package.Options());
    AppConst::Current().channel = "kept";
    PlantformConfig config = AppConst::ReadPlantformConfig();
    EXPECT_FALSE(config.found);
    EXPECT_FALSE(config.isAll);
    EXPECT_EQ(AppConst::Current().channel, "kept");
}

TEST(PlantformConfig, BadContentIsAnErrorNamingTheResource) {
    // Each text breaks one rule. 3E311 is well-formed JSON but exceeds the largest double, about
    // 1.8E308, so it fails at the value and not at parsing.
    const std::string cases[] = {
        R"({"pkgId": "p1",)",             // not JSON
        R"(["pkgId"])",                   // not an object
        R"({"isAll": "yes"})",            // not a boolean
        R"({"buildInScenes": "main"})",   // not an array
        R"({"versionCode": 3E311})",      // beyond a double
        R"({"contentKeys": "k"})",        // not an array
        R"({"contentKeys": [1]})",        // not a text
        R"({"contentRollback": 1})",      // not a boolean
        R"({"contentSettleSeconds": -1})",  // not a number of seconds
        "{\"channel\": " + std::string(20000, '[') + std::string(20000, ']') + "}",  // too deep to dump
    };
    for (const std::string& text : cases) {
        AppPackage package;
        package.WriteConfig(text);
        orvel::Engine engine(package.Options());
        try {
            AppConst::ReadPlantformConfig();
            // Reached only if nothing was thrown. The failure is recorded and the loop goes on to
            // the next text; an exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "no error for " << text;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find("\"plantformConfig\""), std::string::npos) << e.what();
        }
    }
}

// As at start-up: the entry component's first frame adds the manager that reads the configuration
// while it is being created. A bad configuration ends the app with an error.
struct ConfigReader : orvel::Component {
    // A ConfigError leaves OnCreate while AddComponent is still running inside Entry's OnStart, so
    // it passes through two component callbacks.
    void OnCreate() override { AppConst::ReadPlantformConfig(); }
};
struct Entry : orvel::Component {
    void OnStart() override { gameObject().AddComponent<ConfigReader>(); }
};

TEST(PlantformConfig, BadContentAtStartUpQuitsWithAnError) {
    for (const char* text : {"not json", R"({"versionCode": 3E311})"}) {
        SCOPED_TRACE(text);
        AppPackage package;
        package.WriteConfig(text);
        orvel::Engine engine(package.Options());
        std::vector<std::string> errors;
        // The listener writes to a local vector by reference, so it is removed before the checks:
        // a failed ASSERT returns at once and would leave it registered with a dead vector.
        uint64_t listener = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view line) {
            if (level == orvel::LogLevel::Error) errors.emplace_back(line);
        });
        orvel::GameObject::Create("GameManager")->AddComponent<Entry>();
        // The first frame runs Entry's OnStart and with it the whole chain down to the read.
        engine.Step();
        orvel::Log::RemoveListener(listener);
        EXPECT_TRUE(engine.quitRequested());
        EXPECT_NE(engine.exitCode(), 0);
        // Stops here when no error was logged, because front() on an empty vector is undefined.
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.front().find("plantformConfig"), std::string::npos) << errors.front();
    }
}

}  // namespace
