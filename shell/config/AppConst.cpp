/*
 * Turns the text of a built-in resource into values of the running app. ReadPlantformConfig loads
 * the resource and hands its text to ApplyPlantformConfig, which writes the text keys and
 * buildInScenes into Current() and returns the other switches in a PlantformConfig. Malformed
 * input goes through Fail, which throws, so a caller gets a complete result or none. The WebUrl
 * and REYUN_APPID getters read BuildSettings instead and do not depend on the resource.
 */
#include "shell/config/AppConst.h"

#include <nlohmann/json.hpp>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/Engine.h"
#include "orvel/OutsideJson.h"
#include "shell/config/BuildSettings.h"

namespace {

constexpr const char* kResource = "plantformConfig";

using Json = nlohmann::ordered_json;

// The argument continues a sentence that starts with the resource's name, so it begins with a
// verb: "is not a JSON object".
[[noreturn]] void Fail(const std::string& what) {
    throw ConfigError(std::string("The platform configuration \"") + kResource + "\" " + what +
                      "; fix resources/" + kResource + " in the app package");
}

// A string as it is; any other value as its JSON text ("12" for 12); null as "".
std::string Text(const Json& value) {
    // dump() would keep the JSON quotes and escapes, so a string is taken out by value.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

}  // namespace

const std::string& AppConst::WebUrl() { return BuildSettings::Current().WebUrl; }
const std::string& AppConst::REYUN_APPID() { return BuildSettings::Current().REYUN_APPID; }

AppConst& AppConst::Current() { return orvel::Engine::Current().Statics<AppConst>(); }

std::string AppConst::FrameworkRoot() { return orvel::Application::dataPath() + "/GameShell"; }

PlantformConfig AppConst::ReadPlantformConfig() {
    auto asset = orvel::Resources::Load<orvel::TextAsset>(kResource);
    return asset ? ApplyPlantformConfig(asset->text()) : PlantformConfig{};
}

PlantformConfig AppConst::ApplyPlantformConfig(std::string_view json) {
    PlantformConfig result;
    result.found = true;

    std::string error;
    Json config = orvel::ParseOutsideJson<Json>(json, error);
    if (!error.empty()) Fail("is not valid JSON (" + error + ")");
    // Needed before the look-ups: find() on an array or a number reports each key as missing,
    // which would blank the text values without an error.
    if (!config.is_object()) Fail("is not a JSON object");

    AppConst& app = Current();
    auto text = [&](const char* key, std::string& into) {
        auto it = config.find(key);
        // A missing key empties the value rather than keeping the old one: {"pkgId": 12} sets
        // pkgId to "12" and channel to "".
        into = it == config.end() ? std::string() : Text(*it);
    };
    text("pkgId", app.pkgId);
    text("plantform", app.plantform);
    text("channel", app.channel);
    text("versionCode", app.versionCode);
    text("bundleVersion", app.bundleVersion);
    text("packageName", app.packageName);
    text("updateUrl", app.updateUrl);
    text("versionUrl", app.versionUrl);
    text("createTime", app.createTime);
    text("marketPackageName", app.marketPackageName);
    text("marketWeburl", app.marketWeburl);

    // From here on a missing key keeps its default, but a present one must have the right type:
    // null, 0 or "true" fails here, although null is accepted for a text key.
    if (auto it = config.find("isAll"); it != config.end()) {
        if (!it->is_boolean()) Fail("has an \"isAll\" that is not true or false");
        result.isAll = it->get<bool>();
    }
    if (auto it = config.find("patches"); it != config.end()) {
        if (!it->is_boolean()) Fail("has a \"patches\" that is not true or false");
        result.patches = it->get<bool>();
    }
    if (auto it = config.find("contentKeys"); it != config.end()) {
        if (!it->is_array()) Fail("has a \"contentKeys\" that is not an array of public keys");
        for (const auto& key : *it) {
            // Skipping a bad entry could leave the list empty, and an empty list means that no
            // signature is required.
            if (!key.is_string()) Fail("has a \"contentKeys\" entry that is not a text");
            result.contentKeys.push_back(key.get<std::string>());
        }
    }
    if (auto it = config.find("contentRollback"); it != config.end()) {
        if (!it->is_boolean()) Fail("has a \"contentRollback\" that is not true or false");
        result.contentRollback = it->get<bool>();
    }
    if (auto it = config.find("contentSettleSeconds"); it != config.end()) {
        // The type test comes first because get<double>() throws its own exception on a
        // non-number. Zero is accepted.
        if (!it->is_number() || it->get<double>() < 0) Fail("has a \"contentSettleSeconds\" that is not a number of seconds");
        result.contentSettleSeconds = it->get<double>();
    }
    if (auto it = config.find("buildInScenes"); it != config.end()) {
        if (!it->is_array()) Fail("has a \"buildInScenes\" that is not an array");
        std::vector<std::string> scenes;
        scenes.reserve(it->size());
        for (const auto& scene : *it) scenes.push_back(Text(scene));
        // Replaces the whole list, so applying a configuration twice does not add the scenes
        // twice; without the key the former list stays.
        app.buildInScenes = std::move(scenes);
    }
    return result;
}
