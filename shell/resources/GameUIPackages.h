#pragma once
// A game's own UI packages, loaded by the scripts (UI.AddPackage): from the app's built-in
// resources, or from the downloaded content, where a package travels as an asset of a bundle.
//
//   UI.AddPackage("UI/Game")        -- resources/UI/Game.xml of the app package
//   UI.AddPackage("ui/hud/Hud")     -- the asset Hud.xml of the bundle ui/hud (assets/ui/hud/Hud.xml)
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Package;
}

namespace GameUIPackages {

// The package's description: the built-in resource `path` if the app has one, else the asset of
// the file part of `path` in the bundle of its folder part; none when neither holds it.
std::optional<std::string> Read(const std::string& path, const std::string& extension);
// Registers the package (a package of that name already registered is returned as it is); null
// with an error naming both places when neither holds it or it is malformed.
std::shared_ptr<ui::Package> Add(const std::string& path);

}  // namespace GameUIPackages
