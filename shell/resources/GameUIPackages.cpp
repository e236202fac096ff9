/*
 * Finds the XML of a UI package and registers it with the UI library. Add checks the path, gets
 * the text from Read and passes it on under the same path. Read tries the built-in resources first
 * and turns to the content bundles only when they give no text asset.
 */
#include "shell/resources/GameUIPackages.h"

#include "orvel/Assets.h"
#include "orvel/Log.h"
#include "orvel/Text.h"
#include "orvel/bundle/BundlePaths.h"
#include "shell/resources/ResourceManager.h"
#include "ui/Package.h"

namespace GameUIPackages {

std::optional<std::string> Read(const std::string& path, const std::string& extension) {
    if (auto text = std::dynamic_pointer_cast<orvel::TextAsset>(ResourceManager::LoadUIPackageAsset(path, extension, "TextAsset")))
        return text->bytes();
    size_t slash = path.rfind('/');
    ResourceManager* resources = ResourceManager::inst();
    // A path with no folder part names no bundle. The check on bundles avoids the error LoadAsset
    // would log before ResourceManager::Initialize has run.
    if (slash == std::string::npos || slash == 0 || !resources || !resources->bundles) return std::nullopt;
    // "ui/hud/Hud" splits into the bundle "ui/hud" and the asset "Hud"; LoadAsset puts only the
    // bundle name in lower case.
    auto asset = resources->LoadAsset(path.substr(0, slash), path.substr(slash + 1), "TextAsset");
    if (auto text = std::dynamic_pointer_cast<orvel::TextAsset>(asset)) return text->bytes();
    return std::nullopt;
}

std::shared_ptr<ui::Package> Add(const std::string& path) {
    if (path.empty() || !orvel::bundle::IsSafeRelativePath(path)) {
        orvel::Log::Error("UI.AddPackage: \"" + path + "\" is no package path; give \"UI/Game\" (resources/UI/Game.xml) or "
                          "\"ui/hud/Hud\" (the asset Hud.xml of the bundle ui/hud)");
        return nullptr;
    }
    auto xml = Read(path, ".xml");
    if (!xml) {
        size_t slash = path.rfind('/');
        // The folder is shown in lower case because that is the bundle name LoadAsset looks for.
        orvel::Log::Error("UI.AddPackage(\"" + path + "\"): the app has no resources/" + path + ".xml" +
                          (slash == std::string::npos ? std::string()
                                                      : " and the content no asset " + path.substr(slash + 1) +
                                                            ".xml in the bundle " + orvel::text::Lower(path.substr(0, slash))) +
                          "; check the path and that the content holds it");
        return nullptr;
    }
    auto package = ui::Packages::AddFromXml(*xml, path);  // a malformed one is logged naming the fault
    return package;
}

}  // namespace GameUIPackages
