/*
 * Runs the content and app builds on a small source tree in the temp folder and checks the file
 * list, the bundles as the engine opens them, the dependency manifest and the error texts. The
 * fixture writes a valid tree; a test then changes it, calls the build, and looks at the output
 * folder or the message. Table tests remake the tree for each case, so one fault cannot reach the
 * next. The app build takes the built content, not its sources, so changed sources need a new
 * content build first. The files.txt parser is also tested alone, without a tree.
 */
#include "tools/gameshell-pack/ContentBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Scene.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/nav/NavMesh.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps each byte as it is, which the byte comparisons and LoadFromMemory need. A file
// that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces a file that is already there, which is how the cases below swap a good source for a bad
// one.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A 10 × 10 floor as a navigation mesh source.
constexpr const char* kFloor = R"({"vertices": [[0, 0, 0], [10, 0, 0], [10, 0, 10], [0, 0, 10]],
                                   "triangles": [[0, 2, 1], [0, 3, 2]], "settings": {"agentRadius": 0.3}})";

// Owns one folder per test, with the sources in src and the build result in out beside it. Table
// tests call TearDown and SetUp themselves to start each case from the valid tree; the framework's
// own TearDown then removes the last one.
class ContentBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs for every test and again for table cases, so this call and the next must
        // stand being repeated in one process.
        orvel::Log::SetConsoleEnabled(false);
        orvel::RegisterBuiltinAssetKinds();
        // The process id and the test name together keep tests apart when several processes run
        // them at once.
        root = fs::temp_directory_path() / ("gameshell-pack-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        src = root / "src";
        // The dependencies form a chain: the arena needs the hero, the hero needs common and the
        // glow, and the glow needs common. Only common sets its own priority; other bundles get
        // theirs from the path prefixes or the default.
        Write(src / "content.json", R"({
            "versions": {"app": "2.1.0", "script": "7", "resource": "12"},
            "bundles": {"actor/hero": {"dependencies": ["common", "fx/glow"]},
                        "fx/glow": {"dependencies": ["common"]},
                        "2/sen/arena": {"dependencies": ["actor/hero"]},
                        "common": {"priority": 1}},
            "priorities": {"2/": 2, "lua64/": 0}})");
        Write(src / "lua/Main.lua", "function Main() end\n");
        Write(src / "lua/Logic/Game.lua", "Game = {}\n");
        // A nested script folder becomes one bundle whose name joins the folders in lower case, so
        // lua/A/B gives lua_a_b.
        Write(src / "lua/A/B/C.lua", "return 'c'\n");
        Write(src / "assets/actor/hero/Hero.prefab", R"({"name": "Hero"})");
        Write(src / "assets/common/Shared.txt", "shared");
        Write(src / "assets/fx/glow/Glow.prefab", R"({"name": "Glow"})");
        // 2 × 2 pixels with 4 bytes each make the 16 bytes passed here.
        Write(src / "assets/2/icon/icon_item/1001.png", orvel::Texture2D::EncodePng(2, 2, std::vector<uint8_t>(16, 9)));
        // The .hd ending of the folder makes this bundle a variant, which the manifest test asks
        // for.
        Write(src / "assets/ui/bag.hd/BagPanel.prefab", R"({"name": "BagPanel"})");
        Write(src / "scenes/2/Arena.scene", R"({"objects": [{"name": "Ring"}]})");
        Write(src / "shaders/Outline.shader", R"({"name": "Custom/Outline"})");
        // The folder is only named here, not created, so tests can check whether the build made
        // it.
        out = root / "out";
    }
    void TearDown() override { fs::remove_all(root); }

    bool Build(std::string& error) { return pack::BuildContent(src.string(), out.string(), error); }
    // Reads the list back from disk through the parser. A list that does not parse fails the test
    // but is still returned, so the caller goes on with what was read.
    pack::FileList ReadList() {
        pack::FileList list;
        std::string error;
        EXPECT_TRUE(pack::ParseFileList(ReadAll(out / "files.txt"), list, error)) << error;
        return list;
    }

    fs::path root, src, out;
};

TEST_F(ContentBuilderTest, FileListDescribesEveryBuiltFile) {
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    std::string text = ReadAll(out / "files.txt");
    // The first line holds the app, script and resource versions from content.json, in that order.
    EXPECT_EQ(text.substr(0, text.find('\n')), "2.1.0|7|12");
    auto list = ReadList();

    // files.txt is left out because the list does not name itself; every other regular file must
    // be in it.
    std::set<std::string> onDisk;
    for (auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file() && e.path().filename() != "files.txt") onDisk.insert(e.path().lexically_relative(out).generic_string());
    std::set<std::string> listed;
    // Starts empty, which sorts before any real name, so the strict comparison also holds for the
    // first entry.
    std::string previous;
    for (auto& f : list.files) {
        SCOPED_TRACE(f.name);
        EXPECT_LT(previous, f.name);  // sorted, each once
        previous = f.name;
        listed.insert(f.name);
        EXPECT_EQ(f.md5, pack::Md5OfFile((out / f.name).string()));
        EXPECT_EQ(f.size, fs::file_size(out / f.name));
    }
    // Comparing whole sets works both ways: a built file that is not listed fails, and so does a
    // listed name with no file.
    EXPECT_EQ(listed, onDisk);
    // Each script folder appears twice, under lua and under lua64, because the default build makes
    // both.
    std::set<std::string> expected = {
        "StreamingAssets", "shaderpak.orvel3d", "actor/hero.orvel3d", "common.orvel3d", "fx/glow.orvel3d",
        "2/icon/icon_item.orvel3d", "ui/bag.hd.orvel3d", "2/sen/arena.orvel3d",
        "lua/lua.orvel3d", "lua/lua_logic.orvel3d", "lua/lua_a_b.orvel3d",
        "lua64/lua.orvel3d", "lua64/lua_logic.orvel3d", "lua64/lua_a_b.orvel3d"};
    EXPECT_EQ(listed, expected);

    std::map<std::string, int> priority;
    // The lookups below would give 0 for an absent name too; the set comparison above is what
    // shows that the names are there.
    for (auto& f : list.files) priority[f.name] = f.priority;
    EXPECT_EQ(priority["common.orvel3d"], 1);         // the bundle's own setting
    EXPECT_EQ(priority["2/sen/arena.orvel3d"], 2);    // longest matching prefix
    // Has no entry under bundles in content.json, so the prefix 2/ alone gives it priority 2.
    EXPECT_EQ(priority["2/icon/icon_item.orvel3d"], 2);
    EXPECT_EQ(priority["lua/lua.orvel3d"], 0);        // default
}

TEST_F(ContentBuilderTest, RebuildIsByteIdentical) {
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    // Moves the first build aside, so the next one starts with no output folder and the one after
    // it replaces an existing build.
    fs::rename(out, root / "first");
    // Moves a source's time five hours ahead: the bundles must depend on what the sources hold,
    // not on when they were written.
    fs::last_write_time(src / "lua/Main.lua", fs::file_time_type::clock::now() + std::chrono::hours(5));
    ASSERT_TRUE(Build(error)) << error;  // also: building over an earlier build replaces it
    ASSERT_TRUE(Build(error)) << error;
    for (auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        auto rel = e.path().lexically_relative(out);
        SCOPED_TRACE(rel.string());
        // A file the first build did not have reads as empty there, so an extra file with content
        // fails here as well.
        EXPECT_EQ(ReadAll(e.path()), ReadAll(root / "first" / rel));
    }
}

TEST_F(ContentBuilderTest, BuiltBundlesOpenAsTheShellNamesThem) {
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    // Declared before the bundles, so it is destroyed after them.
    orvel::Engine engine(options);

    auto scripts = orvel::AssetBundle::LoadFromFile((out / "lua/lua_a_b.orvel3d").string());
    ASSERT_TRUE(scripts);
    // The file is opened by its full path, yet the bundle must answer with its name relative to
    // the content root, as files.txt has it.
    EXPECT_EQ(scripts->bundleName(), "lua/lua_a_b.orvel3d");
    // An asset is asked for by its file name with the ending and without its folder.
    auto c = scripts->LoadAsset<orvel::TextAsset>("C.lua");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text(), "return 'c'\n");
    auto scripts64 = orvel::AssetBundle::LoadFromFile((out / "lua64/lua_logic.orvel3d").string());
    ASSERT_TRUE(scripts64);
    EXPECT_EQ(scripts64->bundleName(), "lua64/lua_logic.orvel3d");
    EXPECT_TRUE(scripts64->LoadAsset<orvel::TextAsset>("Game.lua"));

    auto manifestBundle = orvel::AssetBundle::LoadFromMemory(ReadAll(out / "StreamingAssets"));
    ASSERT_TRUE(manifestBundle);
    auto manifest = manifestBundle->LoadAsset<orvel::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    // The result is the whole chain, each bundle after those it needs: common first, then the glow
    // that needs it, then the hero that needs both. The arena itself is not in it.
    EXPECT_EQ(manifest->GetAllDependencies("2/sen/arena.orvel3d"),
              (std::vector<std::string>{"common.orvel3d", "fx/glow.orvel3d", "actor/hero.orvel3d"}));
    EXPECT_EQ(manifest->GetAllAssetBundlesWithVariant(), std::vector<std::string>{"ui/bag.hd.orvel3d"});

    auto arena = orvel::AssetBundle::LoadFromFile((out / "2/sen/arena.orvel3d").string());
    ASSERT_TRUE(arena);
    // The source is Arena.scene, and the lower-case name must find it too.
    EXPECT_TRUE(arena->HasScene("arena"));
    auto shaders = orvel::AssetBundle::LoadFromFile((out / "shaderpak.orvel3d").string());
    ASSERT_TRUE(shaders);
    EXPECT_EQ(shaders->LoadAllAssets("Shader").size(), 1u);
}

TEST_F(ContentBuilderTest, SceneBundlesCarryTheirNavigationMesh) {
    // The mesh source belongs to a scene by its base name and lies beside it: Arena.navmesh.json
    // goes with Arena.scene.
    Write(src / "scenes/2/Arena.navmesh.json", kFloor);
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    orvel::Engine engine(options);
    auto arena = orvel::AssetBundle::LoadFromFile((out / "2/sen/arena.orvel3d").string());
    ASSERT_TRUE(arena);
    // Only a name is passed here; the scene itself is in the bundle opened above, so that must
    // come first.
    ASSERT_TRUE(orvel::SceneManager::LoadScene("Arena"));
    // The mesh is checked after one frame, which lets the requested scene load finish.
    engine.Step();
    EXPECT_TRUE(orvel::NavMesh::loaded());
    orvel::NavMeshPath path;
    // Both points lie 1 unit inside the 10 × 10 floor, more than the agent radius of 0.3, so a
    // margin of that width along the edges does not reach them.
    EXPECT_TRUE(orvel::NavMesh::CalculatePath({1, 0, 1}, {9, 0, 9}, orvel::NavMesh::AllAreas, path));
}

TEST_F(ContentBuilderTest, BadSourcesFailWithAClearMessage) {
    // spoil gets the source folder of a fresh valid tree and breaks one thing in it; why is a part
    // of the message that must come back.
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> spoil;
        const char* why;
    };
    // Some cases sit just past a rule. 3E311 is above the largest double, about 1.8E308. lua/a_b
    // and the existing lua/A/B both give lua_a_b. assets/Common differs from assets/common only in
    // case. The 20000 nested brackets must end in an error, not in an exhausted stack.
    std::vector<Case> cases = {
        {"no content.json", [](auto& s) { fs::remove(s / "content.json"); }, "no content.json"},
        {"version with bar", [](auto& s) { Write(s / "content.json", R"({"versions": {"app": "1|2", "script": "1", "resource": "1"}})"); }, "versions.app"},
        {"unknown dependency", [](auto& s) { Write(s / "content.json", R"({"versions": {"app": "1", "script": "1", "resource": "1"}, "bundles": {"common": {"dependencies": ["nope"]}}})"); }, "depends on nope.orvel3d"},
        {"cycle", [](auto& s) { Write(s / "content.json", R"({"versions": {"app": "1", "script": "1", "resource": "1"}, "bundles": {"common": {"dependencies": ["fx/glow"]}, "fx/glow": {"dependencies": ["common"]}}})"); }, "cycle"},
        {"unknown setting", [](auto& s) { Write(s / "content.json", R"({"versions": {"app": "1", "script": "1", "resource": "1"}, "extra": 1})"); }, "unknown setting"},
        {"number beyond a double", [](auto& s) { Write(s / "content.json", R"({"versions": {"app": "1", "script": "1", "resource": "1"}, "priorities": {"2/": 3E311}})"); }, "number overflow"},
        {"nested too deep", [](auto& s) { Write(s / "content.json", std::string(20000, '[') + std::string(20000, ']')); }, "nested deeper than 64"},
        {"prefab number beyond a double", [](auto& s) { Write(s / "assets/common/Big.prefab", R"({"position": [1E400, 0, 0]})"); }, "Big.prefab"},
        {"broken png", [](auto& s) { Write(s / "assets/common/Bad.png", "png?"); }, "Bad.png"},
        {"broken prefab", [](auto& s) { Write(s / "assets/common/Bad.prefab", "{"); }, "Bad.prefab"},
        {"broken controller", [](auto& s) { Write(s / "assets/actor/hero/Hero.controller", R"({"states": [{"name": "A", "clip": "Nope"}]})"); }, "no clip named Nope"},
        {"not a script", [](auto& s) { Write(s / "lua/readme.md", "hi"); }, "only .lua"},
        {"loose asset", [](auto& s) { Write(s / "assets/Loose.txt", "x"); }, "put assets in a folder"},
        {"case collision", [](auto& s) { Write(s / "assets/Common/Other.txt", "x"); }, "differ only in case"},
        {"script folder collision", [](auto& s) { Write(s / "lua/a_b/D.lua", "x"); }, "would both become"},
        {"reserved name", [](auto& s) { Write(s / "assets/shaderpak/X.txt", "x"); }, "reserved"},
        {"scene folder", [](auto& s) { Write(s / "scenes/3/X.scene", R"({"objects": []})"); }, "scenes/1/NAME.scene"},
        {"bad scene", [](auto& s) { Write(s / "scenes/1/X.scene", R"({"objects": 5})"); }, "a scene is"},
        {"orphan mesh source", [](auto& s) { Write(s / "scenes/2/Nowhere.navmesh.json", kFloor); }, "no scene Nowhere.scene"},
        {"bad mesh source", [](auto& s) { Write(s / "scenes/2/Arena.navmesh.json", R"({"vertices": [[0, 0, 0]], "triangles": [[0, 1, 2]]})"); }, "Arena.navmesh.json: navigation mesh build: a triangle names vertex"},
        {"link", [](auto& s) { fs::create_symlink("/etc/hostname", s / "assets/common/host.txt"); }, "is a link"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts from the valid tree again, so the message can only come from this case's fault
        // and no earlier output can be mistaken for this one's.
        TearDown();
        SetUp();
        c.spoil(src);
        std::string error;
        EXPECT_FALSE(Build(error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // A failed build must leave neither the output folder nor the working folder out.building
        // behind.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(root / "out.building"));
    }
}

// Templates and scenes the shell would refuse at run time fail the build, naming the file, the
// node path and the field, with the shell's own component types.
TEST_F(ContentBuilderTest, TemplatesAndScenesTheShellWouldRefuseFailTheBuild) {
    // file is relative to src and either adds a source or replaces one. The layer 4294967304 is
    // 2^32 + 8: cut to 32 bits it would become 8, a valid layer, so the range must be checked
    // before any narrowing. A template without a name is reported as /GameObject.
    struct Case {
        const char* file;
        const char* source;
        const char* says;
    } cases[] = {
        {"assets/actor/hero/Fighter.prefab", R"({"name":"Fighter","postion":[0,0,0]})", "Fighter.prefab: /Fighter: unknown key \"postion\""},
        {"assets/actor/hero/Fighter.prefab", R"({"name":"Fighter","layer":99})", "Fighter.prefab: /Fighter: \"layer\" must be an integer 0..31"},
        {"assets/actor/hero/Fighter.prefab", R"({"name":"Fighter","children":[{"name":"Body","components":[{"type":"MoveCtrl","fields":{"speed":4}}]}]})",
         "Fighter.prefab: /Fighter/Body: MoveCtrl has no field \"speed\""},
        {"assets/actor/hero/Fighter.prefab", R"({"name":"Fighter","components":[{"type":"MoveCtrl","fields":{"isSelf":1}}]})",
         "Fighter.prefab: /Fighter: MoveCtrl.isSelf must be a bool"},
        {"assets/actor/hero/Fighter.prefab", R"({"components":[{"type":"MoveControl"}]})", "Fighter.prefab: /GameObject: unknown component type \"MoveControl\""},
        {"scenes/2/Arena.scene", R"({"objects":[{"name":"Ring","children":[{"name":"Gate","layer":4294967304}]}]})",
         "Arena.scene: /Ring/Gate: \"layer\" must be an integer 0..31"},
        // Scripts are compiled (not run): a syntax error names the file and the line.
        {"lua/Logic/Game.lua", "Game = {}\nfunction Game.Start(\n  x = 1\nend\n", "lua/Logic/Game.lua:3: ')' expected near '='"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.source);
        TearDown();
        SetUp();
        Write(src / c.file, c.source);
        std::string error;
        EXPECT_FALSE(Build(error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The shell's own types with their fields pass.
    TearDown();
    SetUp();
    // Uses the same component type as the failing cases, which shows that they fail for their
    // fields and not for the type.
    Write(src / "assets/actor/hero/Fighter.prefab",
          R"({"name":"Fighter","components":[{"type":"MoveCtrl","fields":{"isSelf":true,"offsetDistance":0.5}}]})");
    std::string error;
    EXPECT_TRUE(Build(error)) << error;
}

// A UI item that a template, scene or package names must be in its package: of the content at the
// content build, of the content or the app's resources at the app build.
TEST_F(ContentBuilderTest, AMisspeltUIItemFailsTheBuildNamingFileNodeAndItem) {
    // This package holds two items, MoveButton and HUD; the error text must list both, sorted,
    // when a name is not among them.
    const char* hud = R"(<package name="Game">
      <button name="MoveButton" width="100" height="40"/>
      <component name="HUD" width="1280" height="720"><button name="move" src="MoveButton"/></component>
    </package>)";
    // %s marks where panelNaming puts the item name, so the cases differ in that name alone.
    const char* panel = R"({"name":"HudPanel","children":[{"name":"Move","components":[{"type":"ScreenPanel",
                            "fields":{"packageName":"Game","componentName":"%s"}}]}]})";
    auto panelNaming = [&](const char* item) {
        std::string text = panel;
        // Swaps the two characters of %s for the item. replace returns a reference to the local
        // text, but the lambda's deduced return type is a plain string, so the caller gets a copy.
        return text.replace(text.find("%s"), 2, item);
    };
    // source is a string and not a pointer because panelNaming returns a temporary, which a
    // pointer would outlive.
    struct Case {
        const char* file;
        std::string source;
        const char* says;  // "" when the build passes
    } cases[] = {
        {"assets/ui/hud/HudPanel.prefab", panelNaming("HUD"), ""},
        {"assets/ui/hud/HudPanel.prefab", panelNaming("MoveButon"),
         "HudPanel.prefab: /HudPanel/Move (ScreenPanel) names the UI item \"MoveButon\", which the package \"Game\" does "
         "not have (it has: HUD, MoveButton)"},
        {"assets/ui/hud/Other.xml", R"(<package name="Other"><component name="Box"><component name="b" src="ui://Game/MoveButon"/></component></package>)",
         "Other.xml: Box/b names the UI item \"MoveButon\""},
        {"scenes/2/Arena.scene", R"({"objects":[{"name":"Ring","components":[{"type":"ScreenPanel","fields":{"packageName":"Game","componentName":"Hud"}}]}]})",
         "Arena.scene: /Ring (ScreenPanel) names the UI item \"Hud\""},
        // A package the content does not hold may be the app's: left to the app build.
        {"assets/ui/hud/HudPanel.prefab", R"({"name":"P","components":[{"type":"ScreenPanel","fields":{"packageName":"buildin","componentName":"Joystik"}}]})", ""},
        {"assets/ui/hud/Broken.xml", R"(<package name="Broken"><component name="A"><image src="Nope"/></component></package>)", "Broken.xml"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.source);
        TearDown();
        SetUp();
        // The package is written in every case, so a reference to Game can be checked within the
        // content alone.
        Write(src / "assets/ui/hud/Game.xml", hud);
        Write(src / c.file, c.source);
        std::string error;
        // An empty says means the build must pass, so the expected result is true just when the
        // text is empty.
        EXPECT_EQ(Build(error), !*c.says) << error;
        if (*c.says) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }

    // At the app build every package is known: the content's and the app's resources/UI.
    TearDown();
    SetUp();
    Write(src / "assets/ui/hud/Game.xml", hud);
    // Index 4 is the case with the misspelt Joystik in the package buildin. A row added before it
    // in the table shifts this index.
    Write(src / "assets/ui/hud/HudPanel.prefab", cases[4].source);
    std::string error;
    // Passes because the content holds no package buildin, so the name stays unchecked until the
    // app build.
    ASSERT_TRUE(Build(error)) << error;
    fs::path app = root / "appsrc";
    Write(app / "app.json", R"({"productName": "Demo", "scenes": ["first"]})");
    Write(app / "scenes/first.scene", R"({"objects": []})");
    Write(app / "resources/UI/buildin.xml", R"(<package name="buildin"><component name="Joystick"/></package>)");
    fs::path pkg = root / "APP";
    // The app's resources now supply buildin with the item Joystick, so the misspelling can be
    // seen, and the message names the bundle and the asset in it.
    EXPECT_FALSE(pack::BuildApp(app.string(), out.string(), pkg.string(), error));
    EXPECT_NE(error.find("ui/hud.orvel3d assets/HudPanel.prefab: /P (ScreenPanel) names the UI item \"Joystik\", which the "
                         "package \"buildin\" does not have (it has: Joystick)"),
              std::string::npos) << error;
    Write(app / "scenes/first.scene", R"({"objects":[{"name":"G","components":[{"type":"ScreenPanel","fields":{"packageName":"Loading","componentName":"LoadingView"}}]}]})");
    // Mends the earlier fault first, so the next error can only be the package Loading that the
    // scene names.
    Write(src / "assets/ui/hud/HudPanel.prefab", panelNaming("HUD"));
    // The app build reads the built bundles in out, so the mended template counts only after this
    // rebuild.
    ASSERT_TRUE(Build(error)) << error;
    EXPECT_FALSE(pack::BuildApp(app.string(), out.string(), pkg.string(), error));
    EXPECT_NE(error.find("scenes/first.scene: /G (ScreenPanel) names the UI item \"LoadingView\" of the package \"Loading\", "
                         "but neither the app's resources nor the content holds that package (there are: Game, buildin)"),
              std::string::npos) << error;
    // Only the app's resources change here, so the content need not be built again.
    Write(app / "resources/UI/Loading.xml", R"(<package name="Loading"><component name="LoadingView"/></package>)");
    EXPECT_TRUE(pack::BuildApp(app.string(), out.string(), pkg.string(), error)) << error;
}

TEST_F(ContentBuilderTest, ScriptFoldersNoBundleListOpensAreWarnedAbout) {
    // The list names lua_logic but not lua_a_b, which leaves one folder to warn about.
    Write(src / "lua/Config/LuaBundles.lua", "LuaBundles = {\n  \"lua/lua_logic.orvel3d\",\n}\n");
    std::vector<std::string> warnings;
    pack::BuildOptions options;
    options.warn = [&](const std::string& w) { warnings.push_back(w); };
    std::string error;
    // A warning must not fail the build; it only goes to the callback.
    ASSERT_TRUE(pack::BuildContent(src.string(), out.string(), error, options)) << error;
    // lua/ and lua/Config are fixed bundles, lua/Logic is listed; lua/A/B is neither.
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find("lua/A/B/ becomes the script bundle lua/lua_a_b.orvel3d"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("Config/LuaBundles.lua"), std::string::npos) << warnings[0];
}

TEST_F(ContentBuilderTest, ArchitectureSixtyFourLeavesOutTheThirtyTwoBitScripts) {
    pack::BuildOptions options;
    options.arch = "64";
    std::string error;
    ASSERT_TRUE(pack::BuildContent(src.string(), out.string(), error, options)) << error;
    EXPECT_FALSE(fs::exists(out / "lua"));
    EXPECT_TRUE(fs::exists(out / "lua64/lua_logic.orvel3d"));
    // The slash matters: lua64/ does not start with lua/, so the 64-bit bundles pass this check.
    for (auto& f : ReadList().files) EXPECT_FALSE(f.name.starts_with("lua/")) << f.name;
    options.arch = "16";
    // An unknown architecture must be refused, with a message that names the command-line option.
    EXPECT_FALSE(pack::BuildContent(src.string(), out.string(), error, options));
    EXPECT_NE(error.find("--arch"), std::string::npos) << error;
}

TEST_F(ContentBuilderTest, PatchableBuildsStoreTheSourcesAsTheyAreAndOpenAlike) {
    // Stored entries keep a script's bytes in the bundle as they are, so a changed line changes
    // only those bytes of the bundle (what keeps a patch between two builds small).
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    // Read before the next build, which replaces the file at the same path.
    std::string deflated = ReadAll(out / "lua/lua_a_b.orvel3d");
    pack::BuildOptions options;
    options.stored = true;
    ASSERT_TRUE(pack::BuildContent(src.string(), out.string(), error, options)) << error;
    std::string stored = ReadAll(out / "lua/lua_a_b.orvel3d");
    EXPECT_NE(stored, deflated);
    // The script text can be found in the bundle's raw bytes only when the entry is not
    // compressed.
    EXPECT_NE(stored.find("return 'c'\n"), std::string::npos);
    orvel::EngineOptions engineOptions;
    orvel::Engine engine(engineOptions);
    auto scripts = orvel::AssetBundle::LoadFromFile((out / "lua/lua_a_b.orvel3d").string());
    ASSERT_TRUE(scripts);
    auto c = scripts->LoadAsset<orvel::TextAsset>("C.lua");
    ASSERT_TRUE(c);
    // The loaded text is the same as from a compressed bundle, so the option changes the file and
    // not what a reader gets.
    EXPECT_EQ(c->text(), "return 'c'\n");
}

TEST_F(ContentBuilderTest, RefusesToReplaceAFolderThatIsNotABuild) {
    // A build may replace an earlier build, so it has to tell one from a folder with other files,
    // which it must leave as it is.
    Write(out / "precious.txt", "keep me");
    std::string error;
    EXPECT_FALSE(Build(error));
    EXPECT_NE(error.find("not an earlier build"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(out / "precious.txt"), "keep me");
}

TEST_F(ContentBuilderTest, AppPackageShipsTheBuiltContent) {
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    fs::path app = root / "appsrc";
    // Each name under scenes stands for scenes/NAME.scene in the app folder.
    Write(app / "app.json", R"({"productName": "Demo", "scenes": ["first", "main"]})");
    Write(app / "scenes/first.scene", R"({"objects": []})");
    Write(app / "scenes/main.scene", R"({"objects": [{"name": "GameManager"}]})");
    Write(app / "resources/plantformConfig.json", R"({"isAll": true})");
    Write(app / "resources/UI/buildin.txt", "ui");
    fs::path pkg = root / "APP";
    ASSERT_TRUE(pack::BuildApp(app.string(), out.string(), pkg.string(), error)) << error;
    EXPECT_EQ(ReadAll(pkg / "app.json"), ReadAll(app / "app.json"));
    EXPECT_TRUE(fs::exists(pkg / "scenes/main.scene"));
    EXPECT_EQ(ReadAll(pkg / "resources/UI/buildin.txt"), "ui");
    EXPECT_EQ(ReadAll(pkg / "content/files.txt"), ReadAll(out / "files.txt"));
    // Every listed file must arrive under content/ with the same bytes, so that the copied
    // files.txt still describes them.
    for (auto& f : ReadList().files) EXPECT_EQ(ReadAll(pkg / "content" / f.name), ReadAll(out / f.name)) << f.name;

    // There is no lost.scene, so the build must fail and name it.
    Write(app / "app.json", R"({"scenes": ["first", "lost"]})");
    EXPECT_FALSE(pack::BuildApp(app.string(), out.string(), pkg.string(), error));
    EXPECT_NE(error.find("lost"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(pkg / "app.json"));  // a failed build leaves the earlier package alone
    EXPECT_FALSE(pack::BuildApp(app.string(), (root / "nothing").string(), pkg.string(), error));
}

// Line ends, blank lines and spaces around a record are forgiven, while the fields are not: the
// version line needs three parts and the checksum must be 32 lower-case hex digits.
TEST(FileListTest, ParsesRecordsLeniently) {
    pack::FileList list;
    std::string error;
    ASSERT_TRUE(pack::ParseFileList("1.0|2|3\r\n\nlua/lua.orvel3d|0123456789abcdef0123456789abcdef|10|0  \r\n"
                                    "  2/x.orvel3d|ffffffffffffffffffffffffffffffff|5|2\n",
                                    list, error)) << error;
    EXPECT_EQ(list.resourceVersion, "3");
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0].priority, 0);
    EXPECT_EQ(list.files[1].name, "2/x.orvel3d");
    // Writing the list gives one plain form, so the carriage returns, the blank line and the outer
    // spaces of the input are gone.
    EXPECT_EQ(pack::FormatFileList(list),
              "1.0|2|3\nlua/lua.orvel3d|0123456789abcdef0123456789abcdef|10|0\n2/x.orvel3d|ffffffffffffffffffffffffffffffff|5|2\n");
    for (const char* bad : {"", "1|2\n", "1|2|3\na|b|c|d\n", "1|2|3\nx|0123456789ABCDEF0123456789ABCDEF|1|0\n"})
        EXPECT_FALSE(pack::ParseFileList(bad, list, error)) << bad;
}

TEST(FileListTest, NumbersTooLargeNameTheirLine) {
    // Carries a bar at each end, so a + md5 + 1|0 forms a full record of name, checksum, size and
    // priority.
    const std::string md5 = "|0123456789abcdef0123456789abcdef|";
    // The size has 20 digits and is above the largest 64-bit number, 18446744073709551615. The
    // priority is one more than the largest 32-bit int, 2147483647. A field that is no number at
    // all gets the general message instead.
    const std::pair<std::string, std::string> cases[] = {
        {"a" + md5 + "99999999999999999999|0", "files.txt line 3: size 99999999999999999999 is too large"},
        {"a" + md5 + "1|2147483648", "files.txt line 3: priority 2147483648 is too large"},
        {"a" + md5 + "1|x", "files.txt line 3: bad record"},
    };
    for (auto& [record, says] : cases) {
        pack::FileList list;
        std::string error;
        EXPECT_FALSE(pack::ParseFileList("1|2|3\nb" + md5 + "1|0\n" + record + "\n", list, error)) << record;
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}

}  // namespace
