/*
 * Runs ResourceManager against small bundles, manifests and app resources written to disk, and
 * checks which asset comes back, which entries the bundle cache keeps and which warnings appear.
 * Opening a bundle logs a line with its path, so counting those lines shows whether a request went
 * to disk or was answered from the cache. Files are normally written before the manager is
 * initialized, because Initialize is what picks up the manifest. Fixtures that exist in several
 * places differ in text, size or frequency, which tells the sources apart.
 */
#include "shell/resources/ResourceManager.h"

#include "ResourceTestSupport.h"
#include "orvel/assets/Shader.h"
#include "shell/config/AppConst.h"

using orvel::TextAsset;
using restest::ResourceTest;

namespace {

class ResourceManagerTest : public ResourceTest {
protected:
    // The game object owns the component, so the pointer is valid until that object is destroyed.
    // Passing false leaves the manager as it is before Initialize.
    ResourceManager* Manager(bool initialize = true) {
        auto* go = orvel::GameObject::Create("GameManager");
        auto* m = go->AddComponent<ResourceManager>();
        if (initialize) m->Initialize();
        return m;
    }
    static std::string TextOf(const orvel::AssetPtr& asset) {
        auto text = std::dynamic_pointer_cast<TextAsset>(asset);
        return text ? text->text() : "<none>";
    }
};

TEST_F(ResourceManagerTest, NamesWithAndWithoutSuffixShareOneEntry) {
    Bundle("abc.orvel3d", "abc.orvel3d", {{"Where.txt", "top"}});
    auto* m = Manager();
    auto first = m->LoadAssetBundle("abc");
    ASSERT_TRUE(first);
    // The suffix is added only where it is missing, so both spellings lead to the key
    // "abc.orvel3d" and the file is opened once.
    EXPECT_EQ(m->LoadAssetBundle("abc.orvel3d"), first);
    EXPECT_EQ(CountWarnings(LoadFile("abc.orvel3d")), 1);
    EXPECT_EQ(m->bundles->count("abc.orvel3d"), 1u);
    EXPECT_EQ(m->bundles->count("abc.orvel3d.orvel3d"), 0u);
}

// Each name tests one step of the order: "both" lies at the top and in 1, "low" in 1 and 2, and
// "last" in 2 alone.
TEST_F(ResourceManagerTest, FoldersAreSearchedTopThenOneThenTwo) {
    Bundle("both.orvel3d", "both.orvel3d", {{"Where.txt", "top"}});
    Bundle("1/both.orvel3d", "1/both.orvel3d", {{"Where.txt", "one"}});
    Bundle("1/low.orvel3d", "1/low.orvel3d", {{"Where.txt", "one"}});
    Bundle("2/low.orvel3d", "2/low.orvel3d", {{"Where.txt", "two"}});
    Bundle("2/last.orvel3d", "2/last.orvel3d", {{"Where.txt", "two"}});
    auto* m = Manager();
    EXPECT_EQ(TextOf(m->LoadAsset("both", "Where")), "top");
    EXPECT_EQ(TextOf(m->LoadAsset("LOW", "Where")), "one");  // bundle names are lower-cased
    EXPECT_EQ(TextOf(m->LoadAsset("last", "Where")), "two");
    // Asset names inside a bundle match without regard to case.
    EXPECT_EQ(TextOf(m->LoadAsset("last", "where")), "two");
    EXPECT_FALSE(m->LoadAsset("none", "Where"));
    EXPECT_EQ(CountWarnings(LoadFile("none.orvel3d")), 1);  // the path tried at the top
    EXPECT_EQ(m->bundles->count("none.orvel3d"), 0u);
}

TEST_F(ResourceManagerTest, PrefixedAndPlainNamesFindEachOthersEntries) {
    // Requested with its prefix first, found later without it ...
    Bundle("1/x.orvel3d", "1/x.orvel3d", {{"Where.txt", "x"}});
    auto* m = Manager();
    auto x = m->LoadAssetBundle("1/x");
    ASSERT_TRUE(x);
    restest::fs::remove(data / "1/x.orvel3d");  // no disk access from here on
    // The file is gone, so getting the same bundle proves that the plain name matched the entry
    // made for "1/x".
    EXPECT_EQ(m->LoadAssetBundle("x"), x);
    // ... and the reverse: found in "1/" by its plain name, it reports its build name 1/y.orvel3d.
    Bundle("1/y.orvel3d", "1/y.orvel3d", {{"Where.txt", "y"}});
    auto y = m->LoadAssetBundle("y");
    ASSERT_TRUE(y);
    restest::fs::remove(data / "1/y.orvel3d");
    EXPECT_EQ(m->LoadAssetBundle("1/y"), y);
    // The request for "y" logged the path at the top, not the folder where it was found, and "1/y"
    // came from the cache, so this path was never logged.
    EXPECT_EQ(CountWarnings(LoadFile("1/y.orvel3d")), 0);
}

TEST_F(ResourceManagerTest, UnloadedEntriesAreStaleAndReopened) {
    Bundle("actor/hero.orvel3d", "actor/hero.orvel3d", {{"Hero.prefab", R"({"name": "Hero"})"}});
    auto* m = Manager();
    // The third argument unloads the bundle once the prefab is taken. Its entry stays in the map
    // with loaded() false, so a later request must test that flag and open the file again, which
    // makes two load lines.
    auto hero = m->LoadPrefab("Actor/Hero", "Hero", true);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->kind(), "GameObject");
    EXPECT_FALSE(m->bundles->at("actor/hero.orvel3d")->loaded());
    auto again = m->LoadAssetBundle("actor/hero");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->loaded());
    EXPECT_EQ(CountWarnings(LoadFile("actor/hero.orvel3d")), 2);
    EXPECT_TRUE(orvel::Instantiate(*std::dynamic_pointer_cast<orvel::Prefab>(hero)));  // the kept object still works
}

TEST_F(ResourceManagerTest, APrefabMissingFromItsBundleIsNilAndNamed) {
    Bundle("actor/hero.orvel3d", "actor/hero.orvel3d", {{"Hero.prefab", R"({"name": "Hero"})"}});
    auto* m = Manager();
    EXPECT_FALSE(m->LoadPrefab("Actor/Hero", "Heroo"));
    // The warning gives the bundle's lower-cased name and lists what it does hold, so a misspelt
    // asset can be told from a wrong bundle.
    EXPECT_EQ(CountWarnings("LoadPrefab: the bundle actor/hero has no asset \"Heroo\" (it holds: assets/Hero.prefab)"), 1)
        << testing::PrintToString(warnings.Lines());
    size_t before = warnings.Lines().size();
    EXPECT_TRUE(m->LoadPrefab("Actor/Hero", "Hero"));
    // The failed lookup left the bundle loaded, so this success adds neither a load line nor a
    // complaint.
    EXPECT_EQ(warnings.Lines().size(), before);
}

TEST_F(ResourceManagerTest, LoadPrefabsSkipsMissingNames) {
    Bundle("ui/items.orvel3d", "ui/items.orvel3d", {{"A.txt", "a"}, {"C.txt", "c"}});
    auto* m = Manager();
    std::vector<std::vector<std::string>> calls;
    auto collect = [&](const std::vector<orvel::AssetPtr>& found) {
        calls.emplace_back();
        for (auto& f : found) calls.back().push_back(TextOf(f));
    };
    // Missing names are dropped without a gap: A, B, C gives two results, so a result's index need
    // not match its name's index.
    m->LoadPrefabs("UI/Items", {"A", "B", "C"}, collect);
    // A missing bundle still calls back, with an empty list, so a caller waiting for the answer
    // gets one.
    m->LoadPrefabs("ui/none", {"A"}, collect);
    // A null callback is accepted, which is why three requests record two calls.
    m->LoadPrefabs("ui/items", {"A"}, nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(calls[1].empty());
}

TEST_F(ResourceManagerTest, DependenciesLoadFirstInManifestOrder) {
    Bundle("common.orvel3d", "common.orvel3d", {{"C.txt", "c"}});
    Bundle("1/fx.orvel3d", "1/fx.orvel3d", {{"F.txt", "f"}});
    Bundle("actor/hero.orvel3d", "actor/hero.orvel3d", {{"Hero.txt", "h"}});
    Manifest({{"actor/hero.orvel3d", {"1/fx.orvel3d", "common.orvel3d"}, ""},
              {"1/fx.orvel3d", {"common.orvel3d"}, ""},
              {"common.orvel3d", {}, ""}});
    auto* m = Manager();
    ASSERT_TRUE(m->manifest);
    // Drops what Initialize logged, since the next comparison takes the whole list of lines.
    warnings.Clear();
    ASSERT_TRUE(m->LoadAssetBundle("actor/hero"));
    // The hero line comes first because its path is logged before its dependencies are loaded. Its
    // manifest entry names fx before common, but fx itself needs common, and common is expected
    // ahead of fx.
    EXPECT_EQ(warnings.Lines(), (std::vector<std::string>{LoadFile("actor/hero.orvel3d"), LoadFile("common.orvel3d"),
                                                  LoadFile("1/fx.orvel3d")}));
    EXPECT_TRUE(m->bundles->at("common.orvel3d")->loaded());
    EXPECT_TRUE(m->bundles->at("1/fx.orvel3d")->loaded());
    warnings.Clear();
    m->LoadAssetBundle("actor/hero");  // all cached now
    m->LoadDependencies("actor/hero.orvel3d");
    EXPECT_TRUE(warnings.Lines().empty());
}

TEST_F(ResourceManagerTest, VariantsRemapToTheMostPreferredListedOne) {
    Manifest({{"ui/bag.hd.orvel3d", {}, "hd"}, {"ui/bag.sd.orvel3d", {}, "sd"}, {"ui/bag.xl.orvel3d", {}, "xl"},
              {"ui/plain.orvel3d", {}, ""}});
    auto* m = Manager();
    EXPECT_EQ(m->RemapVariantName("ui/bag.sd.orvel3d"), "ui/bag.sd.orvel3d");  // empty preference list
    m->m_Variants = {"sd", "hd"};
    // Position in the list decides, not the variant asked for: sd has index 0 and hd index 1, so a
    // request for hd gets sd.
    EXPECT_EQ(m->RemapVariantName("ui/bag.hd.orvel3d"), "ui/bag.sd.orvel3d");
    // The variant xl is not in the list, so the request moves to the best listed variant of
    // ui/bag, again sd.
    EXPECT_EQ(m->RemapVariantName("ui/bag.xl.orvel3d"), "ui/bag.sd.orvel3d");
    EXPECT_EQ(m->RemapVariantName("ui/plain.orvel3d"), "ui/plain.orvel3d");
    m->m_Variants = {"none"};
    EXPECT_EQ(m->RemapVariantName("ui/bag.hd.orvel3d"), "ui/bag.hd.orvel3d");  // unlisted: never chosen
}

TEST_F(ResourceManagerTest, BrokenFilesLeaveNoEntryAndAreRetried) {
    restest::WriteText(data / "bad.orvel3d", "not a bundle");
    auto* m = Manager();
    EXPECT_FALSE(m->LoadAssetBundle("bad"));
    // A failed open must not leave an entry behind, or the repaired file written next would never
    // be read.
    EXPECT_EQ(m->bundles->count("bad.orvel3d"), 0u);
    Bundle("bad.orvel3d", "bad.orvel3d", {{"Fixed.txt", "ok"}});
    EXPECT_TRUE(m->LoadAssetBundle("bad"));
    // Names that climb out of the data folder or start at the root give null as well.
    EXPECT_FALSE(m->LoadAssetBundle("../outside"));
    EXPECT_FALSE(m->LoadAssetBundle("/etc/passwd"));
}

// Sizes and rates identify the source: width 2 is the icon bundle, 4 and 5 are app resources, 8000
// Hz is the sound bundle and 22050 Hz the app's clip. The pixel buffers hold four bytes per pixel,
// so 5 by 5 needs 100.
TEST_F(ResourceManagerTest, IconAndAudioPathRules) {
    orvel::BundleWriter icons("icon/icon_item.orvel3d");
    icons.AddAsset("1001.png", orvel::Texture2D::EncodePng(2, 1, std::vector<uint8_t>(8, 200)));
    std::string error;
    restest::fs::create_directories(data / "icon");
    ASSERT_TRUE(icons.Write((data / "icon/icon_item.orvel3d").string(), error));
    orvel::BundleWriter sounds("sound/sound_ui.orvel3d");
    sounds.AddAsset("click.wav", orvel::AudioClip::EncodeWav(1, 8000, std::vector<float>(80, 0.1f)));
    restest::fs::create_directories(data / "sound");
    ASSERT_TRUE(sounds.Write((data / "sound/sound_ui.orvel3d").string(), error));
    restest::WriteText(app / "resources/1001.png", orvel::Texture2D::EncodePng(4, 4, std::vector<uint8_t>(64, 1)));
    restest::WriteText(app / "resources/Icon/Item/1001.png", orvel::Texture2D::EncodePng(5, 5, std::vector<uint8_t>(100, 1)));
    restest::WriteText(app / "resources/Sound/UI/click.wav", orvel::AudioClip::EncodeWav(2, 22050, std::vector<float>(20, 0)));

    // Before Initialize: no models, built-in clips.
    EXPECT_FALSE(ResourceManager::LoadPrefabByPath("Models/Hero.prefab"));
    ASSERT_TRUE(ResourceManager::LoadAudioClip("Sound/UI/click"));
    EXPECT_EQ(ResourceManager::LoadAudioClip("Sound/UI/click")->frequency(), 22050);

    auto* m = Manager();
    EXPECT_FALSE(m->manifest);  // no manifest file: the bundles are skipped
    EXPECT_EQ(ResourceManager::LoadIconByPath("Icon/Item/1001")->width(), 5);
    Manifest({{"icon/icon_item.orvel3d", {}, ""}, {"sound/sound_ui.orvel3d", {}, ""}});
    // Initialize may run again on the same manager, and this second run picks up the manifest just
    // written.
    m->Initialize();
    ASSERT_TRUE(m->manifest);
    struct Case {
        // The folders form the bundle name: Icon/Item/1001 becomes asset 1001 in icon/icon_item,
        // which wins over the app's copy of width 5. A bare 1001 has no folder and comes from the
        // app, while a leading slash finds nothing. Width 0 stands for a null texture.
        const char* path;
        int width;
    } icon[] = {{"Icon/Item/1001", 2}, {"1001", 4}, {"/1001", 0}, {"Icon/Item/9999", 0}};
    for (auto& c : icon) {
        SCOPED_TRACE(c.path);
        auto texture = ResourceManager::LoadIconByPath(c.path);
        EXPECT_EQ(texture ? texture->width() : 0, c.width);
    }
    // The clip is stored as click.wav, so the capital in "Click" does not matter.
    EXPECT_EQ(ResourceManager::LoadAudioClip("Sound/UI/Click")->frequency(), 8000);  // from the bundle
    EXPECT_FALSE(ResourceManager::LoadAudioClip("Sound/UI/missing"));
}

TEST_F(ResourceManagerTest, LoadPrefabByPathReadsTheActorBundle) {
    Bundle("actor/hero.orvel3d", "actor/hero.orvel3d", {{"hero.prefab", R"({"name": "hero"})"}});
    // The static loader returns null until a manager is initialized, so one is needed although its
    // pointer is not used.
    Manager();
    // The file name without its extension gives both the bundle, actor/hero, and the asset in it,
    // hero.
    auto model = ResourceManager::LoadPrefabByPath("Models/Actors/hero.prefab");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->root().name, "hero");
    EXPECT_FALSE(ResourceManager::LoadPrefabByPath("Models/Actors/villain"));
}

TEST_F(ResourceManagerTest, SceneFileExistRules) {
    AppConst::Current().buildInScenes = {"main", "Login"};
    Bundle("2/sen/arena.orvel3d", "2/sen/arena.orvel3d", {});
    Bundle("sen/top.orvel3d", "sen/top.orvel3d", {});  // only the package folders are searched
    struct Case {
        // The requested name is lower-cased but the built-in list is compared as written: "Main"
        // becomes "main" and matches, while the entry "Login" matches neither spelling. No manager
        // is created, as the check works without one.
        const char* name;
        bool exists;
    } cases[] = {{"Arena", true}, {"top", false}, {"Main", true}, {"main", true}, {"Login", false},
                 {"login", false}, {"nothing", false}};
    for (auto& c : cases) EXPECT_EQ(ResourceManager::SceneFileExist(c.name), c.exists) << c.name;
}

TEST_F(ResourceManagerTest, InitializeLoadsAndWarmsTheShaderBundle) {
    orvel::BundleWriter w("shaderpak.orvel3d");
    w.AddAsset("Outline.shader", R"({"name": "Custom/Outline"})");
    w.AddAsset("ShaderVariants.shadervariants", R"({"variants": [{"shader": "Custom/Outline"}]})");
    std::string error;
    ASSERT_TRUE(w.Write((data / "shaderpak.orvel3d").string(), error));
    Manifest({{"shaderpak.orvel3d", {}, ""}});
    // No manager may remain from an earlier test, or the next check on inst() would prove nothing.
    EXPECT_FALSE(ResourceManager::inst());
    auto* m = Manager();
    EXPECT_EQ(ResourceManager::inst(), m);
    ASSERT_TRUE(ResourceManager::shaderAb());
    EXPECT_EQ(ResourceManager::shaders().size(), 2u);
    // The assets come in the order they were added to the bundle, so index 0 is the shader and
    // index 1 the variant collection.
    auto variants = std::dynamic_pointer_cast<orvel::ShaderVariantCollection>(ResourceManager::shaders()[1]);
    ASSERT_TRUE(variants);
    EXPECT_TRUE(variants->isWarmedUp());
    // Loading the bundle also registers the shader under the name in its own data, not under its
    // file name Outline.
    EXPECT_TRUE(orvel::Shader::Find("Custom/Outline"));
    EXPECT_EQ(m->bundles->count("shaderpak.orvel3d"), 1u);
}

TEST_F(ResourceManagerTest, UsableOnlyAfterInitializeAndSaysGoodbye) {
    auto* m = Manager(false);
    EXPECT_FALSE(m->LoadAssetBundle("abc"));
    std::vector<std::string> infos;
    uint64_t id = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view text) {
        if (level == orvel::LogLevel::Info) infos.emplace_back(text);
    });
    // Destroys the object at once, so the farewell line is logged while the listener is still
    // attached. The pointer m is dangling afterwards.
    orvel::DestroyImmediate(&m->gameObject());
    orvel::Log::RemoveListener(id);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "~ResourceManager was destroy!"), infos.end());
}

TEST_F(ResourceManagerTest, UIPackageLoaderReadsBuiltInResourcesByKind) {
    restest::WriteText(app / "resources/UI/buildin.txt", "package");
    // The file on disk ends in .txt, so the extension passed in does not pick the file. The kind
    // does matter: the same path asked for as a Texture2D gives null.
    EXPECT_TRUE(ResourceManager::LoadUIPackageAsset("UI/buildin", ".bytes", "TextAsset"));
    EXPECT_FALSE(ResourceManager::LoadUIPackageAsset("UI/buildin", ".bytes", "Texture2D"));
    EXPECT_FALSE(ResourceManager::LoadUIPackageAsset("UI/none", ".bytes", ""));
    // A path that yields a text asset is not thereby accepted as a UI package.
    EXPECT_FALSE(ResourceManager::AddUIPackage("UI/buildin"));
}

}  // namespace
