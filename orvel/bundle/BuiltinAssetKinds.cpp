/*
 * Ties file extensions to the code that decodes them. RegisterBuiltinAssetKinds hands AssetLoaders
 * a function for each extension, taking a name and the raw bytes and giving back an asset or an
 * error text. AssetKindForFile maps the same extensions to kind names without looking at the
 * content, so a new kind needs an entry in both places. Shaders and animator controllers are also
 * passed to a Remember call as they load.
 */
#include "orvel/bundle/BuiltinAssetKinds.h"

#include <nlohmann/json.hpp>

#include "orvel/Assets.h"
#include "orvel/OutsideJson.h"
#include "orvel/Prefab.h"
#include "orvel/Text.h"
#include "orvel/anim/AnimatorController.h"
#include "orvel/assets/AudioClip.h"
#include "orvel/assets/Shader.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundlePaths.h"

namespace orvel {
namespace {

// The dot is kept and only the last one counts: "a/b.tar.gz" gives ".gz". A dot before the last
// slash belongs to a folder, so "v1.2/readme" gives an empty view. The result points into the text
// behind fileName and must not outlive it.
std::string_view ExtensionOf(std::string_view fileName) {
    size_t slash = fileName.rfind('/');
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return fileName.substr(dot);
}

// Two names are in play: the asset's name comes from the caller, the shader's own name from the
// JSON field "name".
AssetPtr LoadShader(const std::string& name, std::string bytes, std::string& error) {
    auto doc = ParseOutsideJson<nlohmann::json>(bytes, error);
    if (doc.is_discarded() || !doc.is_object() || !doc.value("name", nlohmann::json()).is_string()) {
        error = "a shader is {\"name\": text, \"supported\": bool}";
        return nullptr;
    }
    // A missing "supported" counts as true, but a present value of another type, null included, is
    // refused.
    auto supported = doc.value("supported", nlohmann::json(true));
    if (!supported.is_boolean()) {
        error = "shader field \"supported\" must be a bool";
        return nullptr;
    }
    auto shader = std::make_shared<Shader>(name, doc["name"].get<std::string>(), supported.get<bool>());
    Shader::Remember(shader);
    return shader;
}

// All or nothing: one bad variant fails the whole collection. "keywords" may be missing, which
// gives a variant with an empty keyword list.
AssetPtr LoadVariants(const std::string& name, std::string bytes, std::string& error) {
    auto doc = ParseOutsideJson<nlohmann::json>(bytes, error);
    if (doc.is_discarded() || !doc.is_object() || !doc.value("variants", nlohmann::json()).is_array()) {
        error = "a shader variant collection is {\"variants\": [{\"shader\": text, \"keywords\": [text]}]}";
        return nullptr;
    }
    std::vector<ShaderVariantCollection::Variant> variants;
    for (auto& v : doc["variants"]) {
        if (!v.is_object() || !v.value("shader", nlohmann::json()).is_string()) {
            error = "every shader variant needs a \"shader\" name";
            return nullptr;
        }
        ShaderVariantCollection::Variant variant{v["shader"].get<std::string>(), {}};
        auto keywords = v.value("keywords", nlohmann::json::array());
        if (!keywords.is_array()) {
            error = "shader variant keywords must be a list of texts";
            return nullptr;
        }
        for (auto& k : keywords) {
            if (!k.is_string()) {
                error = "shader variant keywords must be a list of texts";
                return nullptr;
            }
            variant.keywords.push_back(k.get<std::string>());
        }
        variants.push_back(std::move(variant));
    }
    return std::make_shared<ShaderVariantCollection>(name, std::move(variants));
}

}  // namespace

// Case does not matter, as the extension is lowered first. The returned views point at string
// literals, so they outlive the local ext. Anything unlisted, a name without an extension
// included, is a "TextAsset".
std::string_view AssetKindForFile(std::string_view fileName) {
    std::string ext = text::Lower(ExtensionOf(fileName));
    if (ext == ".prefab") return "GameObject";
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return "Texture2D";
    if (ext == ".wav") return "AudioClip";
    if (ext == ".shader") return "Shader";
    if (ext == ".shadervariants") return "ShaderVariantCollection";
    if (ext == ".manifest") return "AssetBundleManifest";
    if (ext == ".controller") return "AnimatorController";
    return "TextAsset";
}

void RegisterBuiltinAssetKinds() {
    AssetLoaders::Register(".prefab", [](const std::string& name, std::string bytes, std::string& error) -> AssetPtr {
        NodeDesc root;
        if (!ParseNode(bytes, root, error)) return nullptr;
        return std::make_shared<Prefab>(name, std::move(root));
    });
    AssetLoaders::Register(".png", [](const std::string& name, std::string bytes, std::string& error) -> AssetPtr {
        return Texture2D::DecodePng(name, bytes, error);
    });
    // The lambda captures nothing, so both spellings get the same decoder and nothing refers to
    // the loop variable later.
    for (const char* jpeg : {".jpg", ".jpeg"})
        AssetLoaders::Register(jpeg, [](const std::string& name, std::string bytes, std::string& error) -> AssetPtr {
            return Texture2D::DecodeJpeg(name, bytes, error);
        });
    AssetLoaders::Register(".wav", [](const std::string& name, std::string bytes, std::string& error) -> AssetPtr {
        return AudioClip::DecodeWav(name, bytes, error);
    });
    // Music and sounds from bundles: one decoding per process for the same content.
    AssetLoaders::RegisterShared(".wav", {.decode = [](std::string bytes, std::string& error) -> std::shared_ptr<const void> {
                                              return AudioClip::DecodeWavSamples(std::move(bytes), error);
                                          },
                                          .make = [](const std::string& name, std::shared_ptr<const void> content) -> AssetPtr {
                                              // The content crosses RegisterShared as a pointer to
                                              // const void, so this cast must name the type that
                                              // decode produced. It shares ownership: clips made
                                              // from the same content pointer use one set of
                                              // samples and keep it alive.
                                              return std::make_shared<AudioClip>(
                                                  name, std::static_pointer_cast<const AudioSamples>(std::move(content)));
                                          }});
    AssetLoaders::Register(".shader", LoadShader);
    AssetLoaders::Register(".shadervariants", LoadVariants);
    AssetLoaders::Register(".manifest", [](const std::string& name, std::string bytes, std::string& error) -> AssetPtr {
        return AssetBundleManifest::Parse(name, bytes, error);
    });
    // Loaded controllers are remembered by name, so that templates naming them find them.
    AssetLoaders::Register(".controller", [](const std::string& name, std::string bytes, std::string& error) -> AssetPtr {
        auto controller = AnimatorController::Parse(name, bytes, error);
        AnimatorController::Remember(controller);
        return controller;
    });
}

}  // namespace orvel
