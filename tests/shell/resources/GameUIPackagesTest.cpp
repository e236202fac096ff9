// A game's own UI packages, from the app's resources or from a bundle of the content.
#include "shell/resources/GameUIPackages.h"

#include "ResourceTestSupport.h"
#include "shell/resources/ResourceManager.h"
#include "ui/Package.h"

namespace {

class GameUIPackagesTest : public restest::ResourceTest {};

TEST_F(GameUIPackagesTest, APackageComesFromTheAppOrFromTheContentAndAMissingOneIsNamed) {
    // The path given to Add has no extension: "UI/Game" stands for resources/UI/Game.xml in the
    // app.
    restest::WriteText(app / "resources/UI/Game.xml", R"(<package name="Game"><component name="Menu"/></package>)");
    Bundle("ui/hud.orvel3d", "ui/hud.orvel3d", {{"Hud.xml", R"(<package name="Hud"><component name="MoveButton"/></package>)"}});
    auto* m = orvel::GameObject::Create("GameManager")->AddComponent<ResourceManager>();
    m->Initialize();
    std::vector<std::string> errors;
    // Keeps the error lines alone, so the test can demand silence while packages are found and
    // exactly one line for each failed Add.
    uint64_t id = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view text) {
        if (level == orvel::LogLevel::Error) errors.emplace_back(text);
    });

    auto game = GameUIPackages::Add("UI/Game");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->name(), "Game");
    // For the content the path splits at its last slash: "ui/hud/Hud" is asset Hud.xml in the
    // bundle ui/hud.
    auto hud = GameUIPackages::Add("ui/hud/Hud");
    ASSERT_TRUE(hud);
    EXPECT_TRUE(ui::Packages::CreateObject("Hud", "MoveButton"));
    EXPECT_EQ(GameUIPackages::Add("ui/hud/Hud"), hud);  // once registered, the same package
    EXPECT_TRUE(errors.empty());

    EXPECT_FALSE(GameUIPackages::Add("ui/hud/Hudd"));
    // A path with ".." is turned down with its own message, not the one for a missing package.
    // Both failures return null and log one error each, hence two lines.
    EXPECT_FALSE(GameUIPackages::Add("../Game"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "UI.AddPackage(\"ui/hud/Hudd\"): the app has no resources/ui/hud/Hudd.xml and the content no "
                         "asset Hudd.xml in the bundle ui/hud; check the path and that the content holds it");
    EXPECT_NE(errors[1].find("\"../Game\" is no package path"), std::string::npos) << errors[1];
    orvel::Log::RemoveListener(id);
}

}  // namespace
