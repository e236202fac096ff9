/*
 * Follows content from JSON text to live objects. ParseNode turns a description into a NodeDesc, a
 * Prefab wraps it and Instantiate builds the objects; scenes and resources are instead read from a
 * scratch app folder named in the engine options. Component types are looked up by registered
 * name, so RegisterMover has to run before a description that mentions Mover is parsed. The
 * folder's files must likewise be written before the engine is asked to load them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestEngine.h"
#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Prefab.h"
#include "orvel/Scene.h"

using namespace orvel;
namespace fs = std::filesystem;

namespace {

// Has one member for each kind of field the descriptions set: float, int, string, vector and
// object path.
struct Mover : Component {
    float speed = 1;
    int lane = 0;
    std::string label;
    Vector3 offset{0, 0, 0};
    ObjectPath target;
    // Tells three outcomes apart: -1 if OnCreate never ran, 1 if it ran before the fields were
    // set, and the described speed if it ran after them.
    float speedSeenAtCreate = -1;
    void OnCreate() override { speedSeenAtCreate = speed; }
};

// speedSeenAtCreate is left out, so no description can set it. The target field spells out its
// getter and setter; their static_casts are valid only for a Mover, and the setter expects the
// value to hold an ObjectPath.
void RegisterMover() {
    ComponentTypes::Register<Mover>("Mover")
        .Field("speed", &Mover::speed)
        .Field("lane", &Mover::lane)
        .Field("label", &Mover::label)
        .Field("offset", &Mover::offset)
        .Field(FieldInfo{"target", FieldKind::Object, [](const Component& c) { return FieldValue(static_cast<const Mover&>(c).target); },
                         [](Component& c, const FieldValue& v) { static_cast<Mover&>(c).target = std::get<ObjectPath>(v); }});
}

// Every field differs from Mover's default, so a skipped one would show. The target path starts
// below Hero and ends at an inactive child, so the reference has to resolve although Head is
// switched off.
constexpr const char* kHero = R"({
  "name": "Hero", "layer": 8, "position": [1, 2, 3],
  "components": [ { "type": "Mover", "fields": { "speed": 4.5, "lane": 2, "label": "x", "offset": [0, 1, 0], "target": "Body/Head" } } ],
  "children": [ { "name": "Body", "children": [ { "name": "Head", "active": false } ] } ]
})";

TEST(Content, PrefabBuildsWithFieldsBeforeCreation) {
    RegisterMover();
    Engine engine(test::FixedStep());
    NodeDesc node;
    std::string error;
    ASSERT_TRUE(ParseNode(kHero, node, error)) << error;
    Prefab prefab("Hero", node);
    GameObject* a = Instantiate(prefab);
    GameObject* b = Instantiate(prefab);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->name(), "Hero(Clone)");
    EXPECT_EQ(a->layer(), 8);
    auto* m = a->GetComponent<Mover>();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->speedSeenAtCreate, 4.5f);
    EXPECT_EQ(m->lane, 2);
    // The path must resolve inside the clone's own tree. With b also alive, a link to the other
    // clone's Head would fail here.
    EXPECT_EQ(Object::Find(m->target.target), &a->transform().Find("Body/Head")->gameObject());
    EXPECT_FALSE(a->transform().Find("Body/Head")->gameObject().activeSelf());
    EXPECT_EQ(a->GetComponent("Mover"), m);

    // Copies a live object rather than a prefab: the field values and the child tree come along,
    // and the child keeps its plain name.
    GameObject* c = Instantiate(*a);
    EXPECT_FLOAT_EQ(c->GetComponent<Mover>()->speed, 4.5f);
    EXPECT_EQ(c->transform().Find("Body/Head")->gameObject().name(), "Head");
}

TEST(Content, BadDescriptionsAreClearErrors) {
    RegisterMover();
    // The large numbers are picked to look valid after a careless conversion: 4294967304 is 2^32 +
    // 8 and would wrap to layer 8, and the low 32 bits of -9223372036854775808 are all 0. For
    // floats, 1e39 is beyond the largest finite value, about 3.4e38, yet fits a double.
    struct Case {
        const char* json;
        const char* needle;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"components":[{"type":"Nope"}]})", "unknown component type \"Nope\""},
        {R"({"components":[{"type":"Mover","fields":{"speed":"fast"}}]})", "Mover.speed must be a float"},
        {R"({"components":[{"type":"Mover","fields":{"lane":1.5}}]})", "Mover.lane must be a int"},
        {R"({"components":[{"type":"Mover","fields":{"wings":1}}]})", "no field \"wings\""},
        {R"({"layer": 40})", "\"layer\" must be an integer 0..31"},
        // Numbers beyond their member are refused before conversion (no wrap, no overflow).
        {R"({"layer": 4294967304})", "\"layer\" must be an integer 0..31"},
        {R"({"layer": 18446744073709551615})", "\"layer\" must be an integer 0..31"},
        {R"({"name":"Root","components":[{"type":"Mover","fields":{"lane":1e300}}]})", "/Root: Mover.lane is out of range"},
        {R"({"name":"Root","components":[{"type":"Mover","fields":{"lane":4294967304}}]})", "/Root: Mover.lane is out of range"},
        {R"({"name":"Root","components":[{"type":"Mover","fields":{"lane":-9223372036854775808}}]})", "Mover.lane is out of range"},
        {R"({"name":"Root","components":[{"type":"Mover","fields":{"speed":1e300}}]})", "/Root: Mover.speed is out of range"},
        {R"({"name":"Root","components":[{"type":"Mover","fields":{"offset":[0,-1e39,0]}}]})", "Mover.offset is out of range"},
        {R"({"position": [1e300, 0, 0]})", "\"position\" is out of range"},
        {R"({"position": [1, 2]})", "\"position\" must be an array of 3 numbers"},
        {R"({"colour": 1})", "unknown key \"colour\""},
    };
    for (auto& c : cases) {
        NodeDesc node;
        std::string error;
        EXPECT_FALSE(ParseNode(c.json, node, error)) << c.json;
        EXPECT_NE(error.find(c.needle), std::string::npos) << c.json << " -> " << error;
    }
    // Builds 201 nested nodes, 200 wrappers around an empty one. The brackets balance, so it is
    // the depth that must be refused, not the syntax.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += R"({"children":[)";
    deep += "{}";
    for (int i = 0; i < 200; ++i) deep += "]}";
    NodeDesc node;
    std::string error;
    EXPECT_FALSE(ParseNode(deep, node, error));
}

// The process id and test name keep parallel runs apart. It can be created only while a test is
// running, since the name comes from the current test. Tests declare it before the engine, so the
// engine is destroyed first and the files outlive it.
struct AppFolder {
    fs::path root = fs::temp_directory_path() / ("orvel-app-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    AppFolder() {
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        fs::create_directories(root / "resources" / "cfg");
    }
    ~AppFolder() { fs::remove_all(root); }
    void Write(const fs::path& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        // The temporary stream closes at the end of the statement, so the text is flushed before
        // an engine reads it.
        std::ofstream(root / rel) << text;
    }
};

TEST(Content, ScenesLoadReplaceAndKeepPersistentObjects) {
    RegisterMover();
    AppFolder app;
    app.Write("scenes/first.scene", R"({"objects":[{"name":"Splash"}]})");
    app.Write("scenes/main.scene", R"({"objects":[{"name":"GameManager","components":[{"type":"Mover"}]},{"name":"GlobalGenerator"}]})");
    EngineOptions o = test::FixedStep();
    o.appPackagePath = app.root.string();
    // The order gives the build indices: "first" is 0 and is the one LoadFirstScene opens, "main"
    // is 1.
    o.buildScenes = {"first", "main"};
    Engine engine(o);
    ASSERT_TRUE(engine.LoadFirstScene());
    engine.Step();
    ASSERT_NE(GameObject::Find("Splash"), nullptr);
    auto* keep = GameObject::Create("Keeper");
    // Keeper is created while the first scene is active and would go away with Splash without this
    // call.
    DontDestroyOnLoad(keep);

    auto op = SceneManager::LoadSceneAsync("main");
    // While activation is held back, loading stops at 0.9 and the old scene stays in place,
    // however many frames run. Once it is allowed, a single step makes the switch.
    op->SetAllowSceneActivation(false);
    engine.RunFrames(3);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_NE(GameObject::Find("Splash"), nullptr);
    op->SetAllowSceneActivation(true);
    engine.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(GameObject::Find("Splash"), nullptr);
    EXPECT_NE(GameObject::Find("GameManager"), nullptr);
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "main");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 1);

    // Silences the errors expected below. The setting is static and would carry over to later
    // tests in the process, so it is turned back on afterwards.
    Log::SetConsoleEnabled(false);
    EXPECT_FALSE(SceneManager::LoadScene("../etc/passwd"));
    auto bad = SceneManager::LoadSceneAsync("missing");
    engine.RunFrames(2);
    Log::SetConsoleEnabled(true);
    // A failed load still ends as done, so code waiting on isDone does not hang; error() tells
    // failure from success.
    EXPECT_TRUE(bad->isDone());
    EXPECT_FALSE(bad->error().empty());
}

TEST(Content, BuiltInResourcesByPathWithoutExtension) {
    AppFolder app;
    app.Write("resources/plantformConfig.json", R"({"pkgId":"1"})");
    app.Write("resources/cfg/appVersion.txt", "1.0.3");
    EngineOptions o = test::FixedStep();
    o.appPackagePath = app.root.string();
    Engine engine(o);
    // Paths start below resources/ and leave out the extension, so this finds
    // plantformConfig.json.
    auto cfg = Resources::Load<TextAsset>("plantformConfig");
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->text(), R"({"pkgId":"1"})");
    EXPECT_EQ(Resources::Load<TextAsset>("cfg/appVersion")->text(), "1.0.3");
    EXPECT_EQ(Resources::Load("nothing"), nullptr);
    // Followed literally, this path leads back to the file loaded above, so null shows that the
    // ".." is refused rather than the file being absent.
    EXPECT_EQ(Resources::Load("../resources/plantformConfig"), nullptr);
}

}  // namespace
