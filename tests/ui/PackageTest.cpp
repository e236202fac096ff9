#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "orvel/Assets.h"
#include "ui/Button.h"
#include "ui/Controller.h"
#include "ui/Graph.h"
#include "ui/ImageLoader.h"
#include "ui/ProgressBar.h"
#include "ui/TextField.h"

using namespace ui;
using ui::test::ReadExampleResource;
using ui::test::UiTest;

namespace {

using PackageTest = UiTest;

// The literal item and child names are the point here: renaming one of them in the built-in
// descriptions fails this test.
TEST_F(PackageTest, BuiltinPackagesLoadWithTheItemsTheShellNeeds) {
    ASSERT_TRUE(AddBuiltins());
    // gtest evaluates the streamed message only on failure, that is when there is at least one
    // line, so front() has something to return.
    EXPECT_TRUE(errors.Lines().empty()) << errors.Lines().front();
    for (auto* name : {"DialogWin", "TouchPadPanel", "ModelPanel", "ModelPanel2", "ModelPanel3", "Joystick"})
        EXPECT_EQ(Packages::GetItemURL("buildin", name), std::string("ui://buildin/") + name);
    EXPECT_EQ(Packages::GetItemURL("Emoji", "1f600"), "ui://Emoji/1f600");
    EXPECT_EQ(Packages::GetItemURL("Emoji", "1f636"), "ui://Emoji/1f636");
    EXPECT_EQ(Packages::GetItemURL("Emoji", "hxiu"), "ui://Emoji/hxiu");
    // GetItemURL checks that the item exists instead of just joining the two names; an unknown
    // item or package gives an empty string.
    EXPECT_EQ(Packages::GetItemURL("Emoji", "1f637"), "");
    EXPECT_EQ(Packages::GetItemURL("Nope", "x"), "");
    EXPECT_EQ(Packages::GetItemByURL("ui://EmitNumbers/num_crit")->kind, ItemKind::Font);

    // The cast gives null both when nothing was built and when the object is not a Component, so
    // the one assertion covers both.
    auto dialog = std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "DialogWin"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->resourceURL(), "ui://buildin/DialogWin");
    EXPECT_TRUE(dialog->GetChild<TextField>("title"));
    EXPECT_TRUE(dialog->GetChild<TextField>("desTxt"));
    EXPECT_TRUE(dialog->GetChild<Button>("okBtn"));
    EXPECT_TRUE(dialog->GetChild<Button>("cancelBtn"));
    // A dotted path walks down through nested components: closeBtn is a child of dialogBg, not of
    // the dialog itself.
    EXPECT_TRUE(std::dynamic_pointer_cast<Button>(dialog->GetChildByPath("dialogBg.closeBtn")));
    ASSERT_TRUE(dialog->GetController("dialogTypeCtrl"));
    EXPECT_EQ(dialog->GetController("dialogTypeCtrl")->pageCount(), 2u);
    auto ok = dialog->GetChild<Button>("okBtn");
    // The button passes its title on to its child named "title", which is where the next line
    // reads it back.
    ok->SetTitle("Download");
    EXPECT_EQ(ok->GetChild("title")->text(), "Download");

    auto stick = std::dynamic_pointer_cast<Component>(Packages::CreateObjectFromURL("ui://buildin/Joystick"));
    ASSERT_TRUE(stick);
    for (auto* name : {"joystick", "joystick_bg", "joystick_bgA", "joystick_touch", "joystick_center"})
        EXPECT_TRUE(stick->GetChild(name)) << name;
    EXPECT_TRUE(stick->GetChildByPath("joystick.thumb"));
    EXPECT_EQ(stick->GetChild("joystick_touch")->position(), orvel::Vector2(0, 0));

    // Both panels name their child `holder` but differ in its type, an image loader here and a
    // graph in ModelPanel. The loader extension test below depends on this one being an
    // ImageLoader.
    auto panel2 = std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "ModelPanel2"));
    EXPECT_TRUE(panel2->GetChild<ImageLoader>("holder"));
    auto panel = std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "ModelPanel"));
    EXPECT_TRUE(panel->GetChild<Graph>("holder"));

    auto loading = std::dynamic_pointer_cast<Component>(Packages::CreateObject("Loading", "LoadingView"));
    ASSERT_TRUE(loading);
    auto bar = loading->GetChild<ProgressBar>("progressBar");
    ASSERT_TRUE(bar);
    // This child's item lives in another package: LoadingView comes from Loading, its effect model
    // from buildin. Both packages must be loaded when the view is built, or the child is left out.
    EXPECT_EQ(bar->GetChild("effectModel")->resourceURL(), "ui://buildin/ModelPanel");
    EXPECT_TRUE(loading->GetChild<TextField>("infoTxt"));
    EXPECT_TRUE(loading->GetChild<TextField>("versionTxt"));
}

TEST_F(PackageTest, AddingAPackageTwiceKeepsTheFirst) {
    int loads = 0;
    auto loader = [&](const std::string& name, const std::string& ext) {
        ++loads;
        return ReadExampleResource(name, ext);
    };
    // The second Add with the same path must return the package already registered without asking
    // the loader again, hence one load for two calls.
    auto first = Packages::Add("UI/buildin", loader);
    auto second = Packages::Add("UI/buildin", loader);
    EXPECT_EQ(first, second);
    EXPECT_EQ(loads, 1);
}

TEST_F(PackageTest, LoaderIsAskedForTheDescriptionByNameAndExtension) {
    std::string askedName, askedExt;
    Packages::Add("UI/Tiny", [&](const std::string& name, const std::string& ext) -> std::optional<std::string> {
        askedName = name;
        askedExt = ext;
        return "<package><component name='A' width='10' height='20'/></package>";
    });
    // The loader receives the path as given, folder included, with the extension as a separate
    // argument; only the package's own name is cut down to "Tiny".
    EXPECT_EQ(askedName, "UI/Tiny");
    EXPECT_EQ(askedExt, ".xml");
    // no name attribute: the file's base name
    EXPECT_EQ(Packages::GetItemURL("Tiny", "A"), "ui://Tiny/A");
    EXPECT_EQ(Packages::CreateObject("Tiny", "A")->size(), orvel::Vector2(10, 20));
}

// One refused description. `label` identifies the row in failure messages, and `expected` is
// matched as a substring, so the rest of the error text may change freely.
struct BadPackage {
    const char* label;
    const char* xml;
    const char* expected;  // part of the error text
};

TEST_F(PackageTest, MalformedOrInvalidDescriptionsAreRefusedWithAClearError) {
    const BadPackage cases[] = {
        {"truncated", "<package name='P'><component name='A'>", "malformed XML"},
        {"not xml", "\x01\x02 garbage", "malformed XML"},
        {"empty", "", "malformed XML"},
        {"wrong root", "<things/>", "root element must be <package>"},
        {"unknown item", "<package name='P'><widget name='A'/></package>", "unknown item kind <widget>"},
        {"nameless item", "<package name='P'><component/></package>", "needs a name"},
        {"duplicate item", "<package name='P'><image name='A'/><image name='A'/></package>", "second item"},
        {"unknown child", "<package name='P'><component name='A'><blink/></component></package>", "unknown element <blink>"},
        {"bad number", "<package name='P'><component name='A'><text name='t' width='wide'/></component></package>",
         "'width' is not a number: 'wide'"},
        {"infinite number", "<package name='P'><component name='A' x='1e999'/></package>", "'x' is not a number"},
        {"bad pair", "<package name='P'><component name='A' pivot='0.5'/></package>", "'pivot' is not a pair"},
        {"bad colour", "<package name='P'><component name='A'><graph name='g' color='red'/></component></package>",
         "not a colour"},
        {"bad enum", "<package name='P'><component name='A'><text name='t' autoSize='maybe'/></component></package>",
         "'autoSize' must be one of"},
        {"children of a leaf", "<package name='P'><component name='A'><text name='t'><text/></text></component></package>",
         "cannot have children"},
        {"missing reference", "<package name='P'><component name='A'><component name='b' src='Nope'/></component></package>",
         "'ui://P/Nope' names no item"},
        {"bad display rule", "<package name='P'><component name='A'><graph name='g' showOn='c'/></component></package>",
         "'showOn' must read"},
        {"controller without name", "<package name='P'><component name='A'><controller pages='a,b'/></component></package>",
         "needs a name"},
    };
    for (auto& c : cases) {
        std::string error;
        // Without this, the count of one line below would include the errors of earlier rows.
        errors.Clear();
        EXPECT_FALSE(Packages::AddFromXml(c.xml, "UI/Bad", &error)) << c.label;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.label << ": " << error;
        EXPECT_NE(error.find("UI/Bad"), std::string::npos) << c.label << ": " << error;
        // Stops before the index below if nothing was logged. The single logged line must equal
        // the text handed back through `error`.
        ASSERT_EQ(errors.Lines().size(), 1u) << c.label;
        EXPECT_EQ(errors.Lines()[0], error);
        // A refused description must leave nothing registered, even when the fault comes after the
        // package's name has been read.
        EXPECT_FALSE(Packages::Get("P")) << c.label;
    }
}

// The opening and closing tags balance, so the document is well formed and the error text has to
// name the depth instead.
TEST_F(PackageTest, DeeplyNestedXmlIsRefused) {
    std::string xml = "<package name='P'><component name='A'>";
    for (int i = 0; i < 200; ++i) xml += "<component>";
    for (int i = 0; i < 200; ++i) xml += "</component>";
    xml += "</component></package>";
    std::string error;
    EXPECT_FALSE(Packages::AddFromXml(xml, "UI/Deep", &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
}

TEST_F(PackageTest, MissingPackageFileIsAnError) {
    std::string error;
    EXPECT_FALSE(Packages::Add("UI/Absent", ReadExampleResource, &error));
    EXPECT_NE(error.find("UI/Absent"), std::string::npos);
    // A null loader has its own error text, so a caller can tell it from a file that could not be
    // found.
    EXPECT_FALSE(Packages::Add("UI/Absent", nullptr, &error));
    EXPECT_NE(error.find("no loader"), std::string::npos);
}

TEST_F(PackageTest, ItemsThatContainThemselvesAreCutOffNotRecursedForever) {
    // Loading accepts the circle, since both names resolve. It is found only while building: A
    // places B, and B's reference back to A is refused, yet the outer A is still returned.
    ASSERT_TRUE(Packages::AddFromXml(
        "<package name='P'><component name='A'><component name='b' src='B'/></component>"
        "<component name='B'><component name='a' src='A'/></component></package>",
        "UI/P"));
    auto a = Packages::CreateObject("P", "A");
    ASSERT_TRUE(a);
    EXPECT_FALSE(errors.Lines().empty());
    EXPECT_NE(errors.Lines()[0].find("contain itself"), std::string::npos) << errors.Lines()[0];
}

TEST_F(PackageTest, ItemsHoldingThemselvesAreRefusedOnceWithOneLine) {
    // Held twice directly, or through another item: without the circle check each copy was built
    // to the depth limit, 2^32 ways, logging every one.
    const char* packages[] = {
        "<package name='P'><component name='DialogWin'><button src='DialogWin'/><component src='DialogWin'/></component></package>",
        "<package name='P'><component name='DialogWin'><component src='B'/><component src='B'/></component>"
        "<component name='B'><component src='DialogWin'/><button src='B'/></component></package>",
    };
    for (const char* xml : packages) {
        // Both descriptions name their package P, so the first must go before the second is added.
        Packages::RemoveAll();
        errors.Clear();
        ASSERT_TRUE(Packages::AddFromXml(xml, "UI/P"));
        auto win = std::dynamic_pointer_cast<Component>(Packages::CreateObject("P", "DialogWin"));
        ASSERT_TRUE(win) << xml;
        // The first package places DialogWin inside itself twice and still may log only one line.
        // In the second, B holds itself as well, but the only line expected is the one about
        // DialogWin.
        ASSERT_EQ(errors.Lines().size(), 1u) << xml;
        EXPECT_NE(errors.Lines()[0].find("'ui://P/DialogWin' would contain itself"), std::string::npos) << errors.Lines()[0];
    }
}

TEST_F(PackageTest, ItemsDoublingWithoutACircleFailInsteadOfBuildingBillions) {
    // No item holds itself, but each holds the next twice: 2^20 elements.
    std::string xml = "<package name='P'>";
    // Level k of the tree has 2^k elements: levels 0 to 15 add up to 65,535, and level 16 brings
    // the total to 131,071. The limit of 100000 is therefore passed long before the tree is
    // complete.
    for (int i = 0; i < 20; ++i) {
        std::string next = "I" + std::to_string(i + 1);
        xml += "<component name='I" + std::to_string(i) + "'><component src='" + next + "'/><component src='" + next +
               "'/></component>";
    }
    // Ends the chain. Without I20, the references in I19 would name no item and the package would
    // be refused on loading, before the element limit is tested.
    xml += "<component name='I20'/></package>";
    ASSERT_TRUE(Packages::AddFromXml(xml, "UI/P"));
    // Unlike a circle, which costs only the offending child, running over the limit gives up the
    // whole object.
    EXPECT_FALSE(Packages::CreateObject("P", "I0"));
    ASSERT_FALSE(errors.Lines().empty());
    EXPECT_NE(errors.Lines().back().find("more than 100000 elements"), std::string::npos) << errors.Lines().back();

    // The budget is per object: the next build starts afresh.
    ASSERT_TRUE(Packages::AddFromXml("<package name='Q'><component name='A'><text name='t'/></component></package>", "UI/Q"));
    EXPECT_TRUE(Packages::CreateObject("Q", "A"));
}

TEST_F(PackageTest, ReferenceToAnUnloadedPackageLeavesTheChildOut) {
    // The URL points into a package that is not loaded, yet adding P succeeds; the reference is
    // resolved when A is built. Then only x is dropped, with one line, and its sibling g is kept.
    ASSERT_TRUE(Packages::AddFromXml(
        "<package name='P'><component name='A'><component name='x' src='ui://Other/X'/><graph name='g'/></component></package>",
        "UI/P"));
    auto a = std::dynamic_pointer_cast<Component>(Packages::CreateObject("P", "A"));
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->GetChild("x"));
    EXPECT_TRUE(a->GetChild("g"));
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_NE(errors.Lines()[0].find("ui://Other/X"), std::string::npos);
}

TEST_F(PackageTest, LookupsByBadUrlsYieldNone) {
    AddBuiltins();
    for (auto* url : {"", "ui://", "ui://buildin", "ui://buildin/", "ui:///DialogWin", "http://buildin/DialogWin",
                      "ui://buildin/Nope", "ui://nope/DialogWin"}) {
        EXPECT_FALSE(Packages::GetItemByURL(url)) << url;
        EXPECT_FALSE(Packages::CreateObjectFromURL(url)) << url;
    }
}

// A custom type: finds its children in the construction hook, as the shell's widgets do.
struct Stick : Component {
    // Counts the hook's calls; the test expects one per object.
    int constructed = 0;
    ElementPtr touchArea;
    // Noted inside the hook, because a check after creation could not tell whether the children
    // were already there at that moment.
    bool childrenThereInHook = false;
    void ConstructFromXML(const XmlNode& xml) override {
        // The children are looked up after the base hook has returned; the test requires that they
        // can be found by then.
        Component::ConstructFromXML(xml);
        ++constructed;
        touchArea = GetChild("joystick_touch");
        childrenThereInHook = touchArea && GetChild("joystick_center");
    }
};

TEST_F(PackageTest, ItemExtensionsAreBuiltThroughTheirConstructionHook) {
    AddBuiltins();
    // The factory only supplies an empty object of the custom type. The description still fills it
    // in, as the width of 300 checked below shows, which Stick never sets.
    Packages::SetPackageItemExtension("ui://buildin/Joystick", [] { return std::make_shared<Stick>(); });
    auto stick = std::dynamic_pointer_cast<Stick>(Packages::CreateObject("buildin", "Joystick"));
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->constructed, 1);
    EXPECT_TRUE(stick->childrenThereInHook);
    EXPECT_EQ(stick->width(), 300);

    // also where another item places it
    struct Panel : Component {};
    // Set before LoadingView is built, because the factory is consulted during creation.
    // ModelPanel is reached here only as a nested child of the progress bar.
    Packages::SetPackageItemExtension("ui://buildin/ModelPanel", [] { return std::make_shared<Panel>(); });
    auto loading = std::dynamic_pointer_cast<Component>(Packages::CreateObject("Loading", "LoadingView"));
    auto effect = loading->GetChild<ProgressBar>("progressBar")->GetChild("effectModel");
    EXPECT_TRUE(std::dynamic_pointer_cast<Panel>(effect));
    EXPECT_EQ(effect->name(), "effectModel");  // the placing item's name wins

    // A null factory removes the extension, so the item is built as its ordinary type again.
    Packages::SetPackageItemExtension("ui://buildin/Joystick", nullptr);
    EXPECT_FALSE(std::dynamic_pointer_cast<Stick>(Packages::CreateObject("buildin", "Joystick")));
}

// A loader type with external images, as the shell's icon loader.
struct CountingLoader : ImageLoader {
    // Static because the package code creates the instances through the factory. The counts
    // therefore outlive a loader and have to be reset before use.
    static inline int loads = 0, frees = 0;
    static inline bool fail = false;
    // Reports success or failure before returning, so the test can check the result straight after
    // SetUrl.
    void LoadExternal() override {
        ++loads;
        if (fail) return OnExternalLoadFailed();
        auto t = std::make_shared<Texture>();
        t->width = 64;
        t->height = 32;
        OnExternalLoadSuccess(t);
    }
    void FreeExternal(TexturePtr) override { ++frees; }
};

TEST_F(PackageTest, LoaderExtensionIsUsedForEveryPackageLoader) {
    AddBuiltins();
    // Resets the shared counters and the failure switch, so the numbers below start from zero.
    CountingLoader::loads = CountingLoader::frees = 0;
    CountingLoader::fail = false;
    // Must come before the panel is created, since the holder's type is decided while the package
    // builds it.
    Packages::SetLoaderExtension([] { return std::make_shared<CountingLoader>(); });
    auto panel = std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "ModelPanel2"));
    auto holder = panel->GetChild<CountingLoader>("holder");
    ASSERT_TRUE(holder);

    // With auto size on, the loader takes the size of its texture, so size() shows which image is
    // in place: 64 by 32 for the external one, 90 by 90 for the package image.
    holder->SetAutoSize(true);
    holder->SetUrl("icons/sword");
    EXPECT_EQ(CountingLoader::loads, 1);
    EXPECT_EQ(holder->size(), orvel::Vector2(64, 32));
    holder->SetUrl("icons/sword");  // unchanged: nothing
    EXPECT_EQ(CountingLoader::loads, 1);
    holder->SetUrl("ui://buildin/joystick_knob");  // a package image: no external load, the old one freed
    EXPECT_EQ(CountingLoader::loads, 1);
    EXPECT_EQ(CountingLoader::frees, 1);
    EXPECT_EQ(holder->size(), orvel::Vector2(90, 90));
    EXPECT_FALSE(holder->errorShown());

    CountingLoader::fail = true;
    holder->SetUrl("icons/missing");
    EXPECT_TRUE(holder->errorShown());
    EXPECT_FALSE(holder->texture());
    // A package image that does not exist raises the same error state as a failed external load;
    // an empty URL then clears it.
    holder->SetUrl("ui://buildin/NoSuchImage");
    EXPECT_TRUE(holder->errorShown());
    holder->SetUrl("");
    EXPECT_FALSE(holder->errorShown());

    CountingLoader::fail = false;
    holder->SetUrl("icons/shield");
    panel->Dispose();  // disposing frees the shown texture
    // The first free was the sword, replaced by the package image. The failed load left no texture
    // to free, so the shield, freed by Dispose, makes two.
    EXPECT_EQ(CountingLoader::frees, 2);
}

}  // namespace

namespace {

// Damaged package files (a bad download, a hand edit) load with an error or build what they
// describe; they never crash.
TEST_F(PackageTest, DamagedDescriptionsNeverCrash) {
    auto original = ReadExampleResource("UI/buildin", ".xml");
    ASSERT_TRUE(original);
    // A fixed seed gives the same 300 damaged files on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // Linear congruential generator; the unsigned product wraps modulo 2^32. The low bits of such
    // a sequence repeat after short periods, so they are shifted out before callers take a small
    // remainder.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    const char alphabet[] = "<>/='\" abc0123456789.-,:;#\n";
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        std::string xml = *original;
        int edits = 1 + int(next() % 6);
        // Makes one to six edits. The emptiness check also keeps the remainder by xml.size() from
        // dividing by zero.
        for (int e = 0; e < edits && !xml.empty(); ++e) {  // an erase can empty the file
            size_t at = next() % xml.size();
            switch (next() % 3) {
                // sizeof counts the terminating NUL, so one is subtracted to keep it out of the
                // replacements.
                case 0: xml[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
                // Removes one to eight characters; erase stops at the end of the string if fewer
                // are left.
                case 1: xml.erase(at, 1 + next() % 8); break;
                // Cuts the file off at `at`, keeping at least one character. As `at` is below the
                // size, this never lengthens the string.
                case 2: xml.resize(std::max<size_t>(at, 1)); break;
            }
        }
        // Otherwise the package from an earlier round would still be registered under the same
        // name.
        Packages::RemoveAll();
        std::string error;
        auto package = Packages::AddFromXml(xml, "UI/buildin", &error);
        if (!package) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++loaded;
        // Loading alone would not reach the building code, so each item is also created. The
        // results are not checked, because a damaged item may rightly fail to build.
        for (auto& item : package->items()) Packages::CreateObjectFromURL(item->url);
    }
    // Guards against an empty test: if each round were refused, the creation step above would
    // never run.
    EXPECT_GT(loaded, 0);  // some damage is harmless (inside comments, texts)
}

}  // namespace

namespace {

// The built-in packages as the shell loads them: the engine's built-in resources, by path
// without extension.
TEST(BuiltinResourcesTest, PackagesLoadThroughTheAppsResources) {
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions options;
    options.fixedDelta = 0.1;
    options.appPackagePath = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";
    orvel::Engine engine(options);
    // The extension is ignored because these resources are addressed by path alone. A missing
    // asset becomes nullopt, so that Add sees an absent file and not an empty description, which
    // would be reported as malformed XML.
    auto fromResources = [](const std::string& name, const std::string&) -> std::optional<std::string> {
        auto text = orvel::Resources::Load<orvel::TextAsset>(name);
        if (!text) return std::nullopt;
        return text->bytes();
    };
    for (auto* path : {"UI/buildin", "UI/Emoji", "UI/EmitNumbers", "UI/Loading"})
        EXPECT_TRUE(Packages::Add(path, fromResources)) << path;
    // Needs both Loading and buildin from the loop above, since the view's progress bar places an
    // item from buildin.
    EXPECT_TRUE(Packages::CreateObject("Loading", "LoadingView"));
}

}  // namespace
