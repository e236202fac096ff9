/*
 * Reads a bundle manifest from JSON, answers dependency questions about it and writes bundle
 * records back as text in the same shape. Parse checks each record, sorts the bundles by name and
 * then walks the dependencies of each one to refuse cycles. Lookups rest on that sort: FindBundle
 * is a binary search, and GetAllDependencies calls it for each name it descends into. Asking about
 * an unknown name gives an empty result, not an error.
 */
#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "orvel/OutsideJson.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundlePaths.h"

namespace orvel {

// A fault gives null with error set, and the half-filled manifest goes with its shared_ptr.
// Dependencies are checked only after all names are collected, so a bundle may depend on one
// listed after it.
std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string name, std::string_view text, std::string& error) {
    using nlohmann::json;
    json doc = ParseOutsideJson<json>(text, error);
    // The is_object test has to come before value(), which throws on anything but an object. A
    // missing key becomes null and fails is_array.
    if (doc.is_discarded() || !doc.is_object() || !doc.value("bundles", json()).is_array()) {
        error = "manifest: expected {\"bundles\": [...]}";
        return nullptr;
    }
    auto manifest = std::make_shared<AssetBundleManifest>();
    manifest->SetName(std::move(name));
    std::unordered_set<std::string> names;
    for (auto& item : doc["bundles"]) {
        if (!item.is_object() || !item.value("name", json()).is_string()) {
            error = "manifest: every bundle needs a name";
            return nullptr;
        }
        BundleInfo info;
        info.name = item["name"].get<std::string>();
        if (!bundle::IsSafeRelativePath(info.name) || !names.insert(info.name).second) {
            error = "manifest: bad or repeated bundle name \"" + info.name + "\"";
            return nullptr;
        }
        auto deps = item.value("dependencies", json::array());
        if (!deps.is_array()) {
            error = "manifest: dependencies of " + info.name + " are not a list";
            return nullptr;
        }
        for (auto& d : deps) {
            if (!d.is_string()) {
                error = "manifest: a dependency of " + info.name + " is not a text";
                return nullptr;
            }
            info.dependencies.push_back(d.get<std::string>());
        }
        auto variant = item.value("variant", json(""));
        if (!variant.is_string()) {
            error = "manifest: variant of " + info.name + " is not a text";
            return nullptr;
        }
        info.variant = variant.get<std::string>();
        // Must read the name before info is moved away. variants_ keeps the order of the document,
        // while bundles_ is sorted later.
        if (!info.variant.empty()) manifest->variants_.push_back(info.name);
        manifest->bundles_.push_back(std::move(info));
    }
    for (auto& b : manifest->bundles_)
        for (auto& d : b.dependencies)
            if (!names.count(d)) {
                error = "manifest: " + b.name + " depends on unknown bundle " + d;
                return nullptr;
            }
    std::sort(manifest->bundles_.begin(), manifest->bundles_.end(),
              [](const BundleInfo& a, const BundleInfo& b) { return a.name < b.name; });
    // A cycle would make the dependency walk endless; refuse it here.
    for (auto& b : manifest->bundles_) {
        auto all = manifest->GetAllDependencies(b.name);
        if (std::find(all.begin(), all.end(), b.name) != all.end()) {
            error = "manifest: dependency cycle through " + b.name;
            return nullptr;
        }
    }
    return manifest;
}

const AssetBundleManifest::BundleInfo* AssetBundleManifest::FindBundle(std::string_view name) const {
    // When name is absent this lands on the next larger bundle or the end, so equality is still
    // tested.
    auto it = std::lower_bound(bundles_.begin(), bundles_.end(), name,
                               [](const BundleInfo& b, std::string_view n) { return b.name < n; });
    return it != bundles_.end() && it->name == name ? &*it : nullptr;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    for (auto& b : bundles_) out.push_back(b.name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view name) const {
    const BundleInfo* b = FindBundle(name);
    return b ? b->dependencies : std::vector<std::string>{};
}

// With A needing B and C, and both needing D, the result for A is D, B, C: D finishes first and is
// already in seen when C reaches it. The explicit stack holds each bundle with the index of its
// next dependency, so a long chain does not deepen the call stack.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view name) const {
    // Depth first, dependencies before their dependents; a name met again (or the root itself,
    // in a cycle) is listed once.
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    std::vector<std::pair<const BundleInfo*, size_t>> stack;
    const BundleInfo* root = FindBundle(name);
    if (!root) return out;
    stack.push_back({root, 0});
    std::unordered_set<std::string> onStack{root->name};
    while (!stack.empty()) {
        auto& [info, next] = stack.back();
        if (next < info->dependencies.size()) {
            // next advances before any push, because push_back may move the stack's storage and
            // leave info and next dangling. dep points into the manifest and stays valid.
            const std::string& dep = info->dependencies[next++];
            if (seen.count(dep)) continue;
            if (onStack.count(dep)) {  // cycle: report the repeat so Parse can refuse it
                seen.insert(dep);
                out.push_back(dep);
                continue;
            }
            if (const BundleInfo* d = FindBundle(dep)) {
                stack.push_back({d, 0});
                onStack.insert(dep);
            }
            continue;
        }
        // The root is skipped here, so it can enter the result only through the cycle branch,
        // which is what Parse looks for.
        if (info != root && seen.insert(info->name).second) out.push_back(info->name);
        onStack.erase(info->name);
        stack.pop_back();
    }
    return out;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundlesWithVariant() const { return variants_; }

std::string AssetBundleManifest::ToJson(const std::vector<BundleInfo>& bundles) {
    nlohmann::ordered_json doc;
    doc["format"] = "orvel3d-manifest";
    auto& list = doc["bundles"] = nlohmann::ordered_json::array();
    for (auto& b : bundles) {
        nlohmann::ordered_json item;
        item["name"] = b.name;
        item["dependencies"] = b.dependencies;
        // An empty variant is left out, and Parse reads a missing one back as empty.
        if (!b.variant.empty()) item["variant"] = b.variant;
        list.push_back(std::move(item));
    }
    return doc.dump(1, '\t') + "\n";
}

}  // namespace orvel
