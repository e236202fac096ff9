/*
 * Turns an opened archive into a bundle whose objects are found by name, decoded on demand and
 * kept until unload. FromArchive copies the entry and scene lists, builds the lookup maps and,
 * when there are scenes, registers a source through which the scene manager loads them. LoadAsset
 * and LoadBytes go through Find and then read from archive_, which is null once unloaded. entries_
 * must not change after FromArchive, because loadedObjects_ is keyed by pointers into it.
 */
#include "orvel/bundle/AssetBundle.h"

#include <algorithm>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "orvel/Scene.h"
#include "orvel/Text.h"
#include "orvel/bundle/BundleArchive.h"
#include "orvel/bundle/BundlePaths.h"

namespace orvel {

namespace {
// Folds ASCII letters only; other bytes, such as those of accented letters in UTF-8, must match
// exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

std::string FileNameOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
}  // namespace

// ---- AssetBundle ----

AssetBundle::~AssetBundle() {
    // A zero id means nothing is registered, as after Unload. The engine check covers a bundle
    // destroyed after the engine.
    if (sceneSourceId_ && Engine::HasCurrent()) SceneManager::RemoveSceneSource(sceneSourceId_);
}

size_t AssetBundle::OpenCount() { return BundleArchive::Count(); }

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    std::string why;
    auto archive = BundleArchive::OpenFile(path, why);
    if (!archive) {
        Log::Error("AssetBundle: " + why);
        if (error) *error = why;
        return nullptr;
    }
    return FromArchive(std::move(archive), error);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string* error) {
    std::string why;
    auto archive = BundleArchive::OpenMemory(std::move(bytes), why);
    if (!archive) {
        Log::Error("AssetBundle: " + why);
        if (error) *error = why;
        return nullptr;
    }
    return FromArchive(std::move(archive), error);
}

std::shared_ptr<AssetBundle> AssetBundle::FromArchive(std::unique_ptr<BundleArchive> archive, std::string* error) {
    auto bundle = std::shared_ptr<AssetBundle>(new AssetBundle());
    bundle->bundleName_ = archive->bundleName;
    bundle->SetName(archive->bundleName);
    // The lists are copied before the archive is moved into the bundle, since the local pointer is
    // null afterwards.
    for (auto& a : archive->assets) bundle->entries_.push_back({a.name, a.file, a.kind});
    for (auto& s : archive->scenes) bundle->scenes_.push_back({s.name, s.file, s.navMesh});
    bundle->BuildLookup();
    bundle->archive_ = std::move(archive);
    if (!bundle->scenes_.empty()) bundle->RegisterSceneSource();
    return bundle;
}

void AssetBundle::RegisterSceneSource() {
    if (!Engine::HasCurrent()) return;
    // The source captures a plain pointer and an id rather than a shared pointer, which would keep
    // the bundle alive for as long as the source is registered.
    AssetBundle* self = this;
    ObjectId id = this->id();
    sceneSourceId_ = SceneManager::AddSceneSource(
        [self, id](const std::string& name, std::string& error) -> std::optional<SceneDesc> {
            // The source is removed when the bundle closes; the id check guards the rest.
            if (Object::Find(id) != self || !self->loaded()) return std::nullopt;
            const Scene* scene = nullptr;
            for (auto& s : self->scenes_)
                if (s.name == name) scene = &s;
            // Another letter case is tried only when no scene has the exact name, so "Main" and
            // "main" in one bundle stay distinct. A name that matches neither way returns none
            // with `error` untouched, while a failed parse sets it.
            if (!scene)
                for (auto& s : self->scenes_)
                    if (EqualsNoCase(s.name, name)) scene = &s;
            if (!scene) return std::nullopt;
            std::string text;
            if (!self->archive_->Read(scene->file, text, error)) return std::nullopt;
            SceneDesc desc;
            if (!ParseScene(text, desc.objects, error)) {
                error = self->bundleName_ + ": scene " + scene->name + ": " + error;
                return std::nullopt;
            }
            // A scene that lists no mesh loads with desc.navMesh empty, but one whose listed mesh
            // cannot be read fails as a whole.
            if (!scene->navMesh.empty() && !self->archive_->Read(scene->navMesh, desc.navMesh, error)) return std::nullopt;
            return desc;
        });
}

// Files each entry under three keys in both maps: "Hero" stored as "assets/Hero.prefab" is found
// by "Hero", "assets/Hero.prefab" and "Hero.prefab", and by their lower-cased forms.
void AssetBundle::BuildLookup() {
    auto add = [](std::unordered_map<std::string, std::vector<uint32_t>>& map, std::string key, uint32_t index) {
        auto& list = map[std::move(key)];
        // One entry's keys can coincide, as path and file name do for a file outside any folder.
        // Its additions come in a row, so comparing with the last index is enough to keep
        // duplicates out.
        if (list.empty() || list.back() != index) list.push_back(index);
    };
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        std::string leaf = FileNameOf(e.file);
        add(exact_, e.name, i);
        add(exact_, e.file, i);
        add(exact_, leaf, i);
        add(folded_, text::Lower(e.name), i);
        add(folded_, text::Lower(e.file), i);
        add(folded_, text::Lower(leaf), i);
    }
    // Entries keep their bundle order within each key, so the first of the kind wins.
    for (auto* map : {&exact_, &folded_})
        for (auto& [key, list] : *map) std::sort(list.begin(), list.end());
}

const AssetBundle::Entry* AssetBundle::Find(std::string_view name, std::string_view kind) const {
    // Exact names first, so that "Hero" and "hero" can both exist and be told apart.
    for (int pass = 0; pass < 2; ++pass) {
        // An exact name whose entries all have another kind falls through to the lower-cased map.
        // With "Hero" a GameObject and "hero" a Texture2D, asking for "Hero" as Texture2D gives
        // "hero".
        const auto& map = pass == 0 ? exact_ : folded_;
        auto it = map.find(pass == 0 ? std::string(name) : text::Lower(name));
        if (it == map.end()) continue;
        for (uint32_t index : it->second)
            if (kind.empty() || entries_[index].kind == kind) return &entries_[index];
    }
    return nullptr;
}

AssetPtr AssetBundle::LoadAsset(std::string_view name, std::string_view kind) {
    if (!archive_) return nullptr;
    const Entry* entry = Find(name, kind);
    if (!entry) return nullptr;
    // Keyed by entry rather than by the name asked for, so "Hero" and "hero.prefab" share one
    // object.
    if (auto it = loadedObjects_.find(entry); it != loadedObjects_.end()) return it->second;
    std::string error;
    // Separates an entry that could not be read from one that failed to decode: the first logs the
    // read error alone, the second adds the bundle and file names.
    bool readFailed = false;
    AssetPtr asset = AssetLoaders::LoadShared(entry->file, archive_->ContentKey(entry->file),
                                              [&](std::string& bytes, std::string& why) {
                                                  readFailed = !archive_->Read(entry->file, bytes, why);
                                                  return !readFailed;
                                              },
                                              error);
    if (!asset && readFailed) {
        Log::Error("AssetBundle: " + error);
        return nullptr;
    }
    if (!asset) {
        Log::Error("AssetBundle: " + bundleName_ + ": cannot load " + entry->file + ": " + error);
        return nullptr;
    }
    // Find filters by the listed kind, so the decoded object must agree with it. A mismatch is not
    // kept in loadedObjects_, and the next call tries again.
    if (asset->kind() != entry->kind) {
        Log::Error("AssetBundle: " + bundleName_ + ": " + entry->file + " is listed as " + entry->kind +
                   " but holds " + std::string(asset->kind()));
        return nullptr;
    }
    asset->SetName(entry->name);
    loadedObjects_.emplace(entry, asset);
    return asset;
}

std::optional<std::string> AssetBundle::LoadBytes(std::string_view name, std::string_view kind) {
    if (!archive_) return std::nullopt;
    const Entry* entry = Find(name, kind);
    if (!entry) return std::nullopt;
    std::string bytes, error;
    if (!archive_->Read(entry->file, bytes, error)) {
        Log::Error("AssetBundle: " + error);
        return std::nullopt;
    }
    return bytes;
}

std::vector<AssetPtr> AssetBundle::LoadAllAssets(std::string_view kind) {
    std::vector<AssetPtr> out;
    if (!archive_) return out;
    // Loads by path, as several entries may share an asset name and a lookup by name would return
    // the first of them each time.
    for (auto& e : entries_)
        if (kind.empty() || e.kind == kind)
            if (auto asset = LoadAsset(e.file, e.kind)) out.push_back(std::move(asset));
    return out;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (auto& e : entries_) out.push_back(e.file);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (auto& s : scenes_) out.push_back(s.file);
    return out;
}

bool AssetBundle::HasScene(std::string_view sceneName) const {
    for (auto& s : scenes_)
        if (EqualsNoCase(s.name, sceneName)) return true;
    return false;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (sceneSourceId_ && Engine::HasCurrent()) SceneManager::RemoveSceneSource(sceneSourceId_);
    // The zero id keeps the destructor from removing the source again. With the archive gone,
    // later loads return nothing, but the entry and scene lists stay, so the name queries still
    // answer.
    sceneSourceId_ = 0;
    archive_.reset();
    // Objects are shared: the bundle lets go of its references either way, and objects that
    // scripts or scene objects still hold stay valid rather than dangling.
    loadedObjects_.clear();
}

}  // namespace orvel
