/*
 * Opens zip bundles, checks them and turns their entries into assets, scenes and raw bytes on
 * request. BundleArchive does the zip work: opening reads the index, then the JSON header, and
 * refuses the whole bundle at the first fault. AssetBundle takes over an opened archive, builds
 * name lookups from its header lists and reads entries as they are asked for, until Unload drops
 * the archive. AssetBundleCreateRequest opens and verifies on a worker thread and leaves making
 * the AssetBundle to the caller's thread. AssetBundleManifest stands apart and answers which
 * bundles depend on which.
 */
#include "orvel/bundle/AssetBundle.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/OutsideJson.h"
#include "orvel/Prefab.h"
#include "orvel/Scene.h"
#include "orvel/bundle/BundlePaths.h"

namespace orvel {

namespace {
// Counts living BundleArchive objects, including one that is still being opened. Atomic because
// background opens create and destroy archives on their worker threads.
std::atomic<size_t> g_openBundles{0};

// Folds only A to Z, independent of the locale: 'H' is 72, and 72 - 65 + 97 gives 104, 'h'. Bytes
// of non-ASCII UTF-8 characters must match exactly.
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

// "art/Hero.png" gives "Hero.png"; a path without a slash comes back whole.
std::string FileNameOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
}  // namespace

// The opened archive with its checked index and parsed header. Not thread-safe: the worker of a
// background open owns it until it hands it over.
class BundleArchive {
public:
    // The body runs before the members are destroyed, so the zip handle is closed while bytes_,
    // which it may be reading from, still exists. A failed open leaves zip_ null but was counted
    // by the constructor, so the count drops either way.
    ~BundleArchive() {
        if (zip_) zip_discard(zip_);
        g_openBundles--;
    }

    static std::unique_ptr<BundleArchive> OpenFile(const std::string& path, std::string& error) {
        auto archive = std::unique_ptr<BundleArchive>(new BundleArchive());
        archive->origin_ = path;
        int code = 0;
        archive->zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (!archive->zip_) {
            error = "cannot open " + path + " as a bundle: " + ZipErrorText(code);
            return nullptr;
        }
        // On failure the unique_ptr destroys the half-built archive, which closes the zip handle
        // and corrects the count.
        if (!archive->ReadIndex(error)) return nullptr;
        return archive;
    }

    static std::unique_ptr<BundleArchive> OpenMemory(std::string bytes, std::string& error) {
        auto archive = std::unique_ptr<BundleArchive>(new BundleArchive());
        archive->origin_ = "bundle in memory";
        archive->bytes_ = std::move(bytes);  // stays put: the archive reads from this buffer
        zip_error_t zerr;
        zip_error_init(&zerr);
        // The 0 tells libzip not to free the buffer, because bytes_ owns it. The archive object
        // stays on the heap behind its unique_ptr, so handing that pointer on does not move the
        // bytes.
        zip_source_t* source = zip_source_buffer_create(archive->bytes_.data(), archive->bytes_.size(), 0, &zerr);
        if (!source) {
            error = std::string("cannot read a bundle from memory: ") + zip_error_strerror(&zerr);
            zip_error_fini(&zerr);
            return nullptr;
        }
        archive->zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
        if (!archive->zip_) {
            error = std::string("cannot open a bundle from memory: ") + zip_error_strerror(&zerr);
            // libzip takes over the source only when the open succeeds. After a failure it is
            // still ours to free, while after a success freeing it here would be a double free.
            zip_source_free(source);
            zip_error_fini(&zerr);
            return nullptr;
        }
        zip_error_fini(&zerr);
        if (!archive->ReadIndex(error)) return nullptr;
        return archive;
    }

    // Reads one whole entry; refuses sizes beyond the limits and checks the entry's CRC.
    bool Read(std::string_view file, std::string& out, std::string& error) {
        auto it = index_.find(std::string(file));
        if (it == index_.end()) {
            error = origin_ + " has no entry " + std::string(file);
            return false;
        }
        return ReadIndexed(it->second.first, it->second.second, out, error);
    }

    // Reads and checks every entry, reporting progress by bytes (background opens).
    bool Verify(std::atomic<float>& progress, const std::atomic<bool>& cancelled, std::string& error) {
        // Decoding every entry once lets a background open report corrupt data up front. The
        // synchronous opens skip this, so there a damaged asset or scene shows up only when it is
        // read.
        uint64_t done = 0;
        std::string scratch;
        for (auto& [name, at] : index_) {
            if (cancelled.load()) {
                error = origin_ + ": open cancelled";
                return false;
            }
            if (!ReadIndexed(at.first, at.second, scratch, error)) return false;
            done += at.second;
            // Stops at 0.99 so that 1.0 is left for the worker to set once the archive is handed
            // over. With 50 of 200 bytes done this stores 0.2475.
            if (totalBytes_ > 0) progress.store(0.99f * float(double(done) / double(totalBytes_)));
        }
        return true;
    }

    const std::string& origin() const { return origin_; }
    std::string bundleName;
    struct EntryInfo {
        std::string name, file, kind;
    };
    std::vector<EntryInfo> assets;
    struct SceneEntry {
        std::string name, file, navMesh;  // navMesh: entry path, or empty
    };
    std::vector<SceneEntry> scenes;

private:
    BundleArchive() { g_openBundles++; }
    friend class orvel::AssetBundle;

    static std::string ZipErrorText(int code) {
        zip_error_t zerr;
        zip_error_init_with_code(&zerr, code);
        std::string text = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return text;
    }

    // Takes the position and size recorded by ReadIndex and succeeds only if the entry decodes to
    // exactly that size. On failure out is emptied, so callers don't see partial data.
    bool ReadIndexed(zip_uint64_t index, uint64_t size, std::string& out, std::string& error) {
        if (size > BundleLimits::kMaxEntryBytes) {
            error = origin_ + ": entry too large";
            return false;
        }
        zip_file_t* file = zip_fopen_index(zip_, index, 0);
        if (!file) {
            error = origin_ + ": cannot read an entry: " + zip_strerror(zip_);
            return false;
        }
        // The buffer grows as data arrives: a recorded size is only a claim, and a 300-byte
        // bundle may claim 512 MiB for each of its entries.
        out.clear();
        uint64_t got = 0;
        bool ok = true;
        while (true) {
            char chunk[64 * 1024];
            zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                error = origin_ + ": corrupt entry: " + zip_file_strerror(file);
                ok = false;
                break;
            }
            // Reading goes on until zero even when all expected bytes are in, because libzip
            // compares the CRC at the end of the data and reports a mismatch as a negative count.
            if (n == 0) break;
            got += uint64_t(n);
            // Tested before the append, so surplus data is not stored. An entry recorded as 100
            // bytes that unpacks to 70,000 fails on its first chunk.
            if (got > size) {
                error = origin_ + ": entry longer than its recorded size";
                ok = false;
                break;
            }
            out.append(chunk, size_t(n));
        }
        zip_fclose(file);
        if (ok && got != size) {
            error = origin_ + ": entry shorter than its recorded size";
            ok = false;
        }
        if (!ok) out.clear();
        return ok;
    }

    // Fills index_ and totalBytes_ from the zip directory without unpacking anything, then reads
    // the header entry. The header has to come last because ParseHeader checks its file names
    // against the finished index.
    bool ReadIndex(std::string& error) {
        zip_int64_t count = zip_get_num_entries(zip_, 0);
        if (count < 0 || uint64_t(count) > BundleLimits::kMaxEntries) {
            error = origin_ + ": too many entries";
            return false;
        }
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            // libzip marks which fields it could fill in. Without a name or a size the later path
            // and limit checks would have nothing to work on.
            if (zip_stat_index(zip_, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
                !(st.valid & ZIP_STAT_SIZE)) {
                error = origin_ + ": unreadable entry in the index";
                return false;
            }
            std::string name = st.name;
            if (!bundle::IsSafeRelativePath(name)) {
                error = origin_ + ": unsafe entry path \"" + name + "\"";
                return false;
            }
            if (st.size > BundleLimits::kMaxEntryBytes) {
                error = origin_ + ": entry " + name + " claims " + std::to_string(st.size) + " bytes";
                return false;
            }
            totalBytes_ += st.size;
            // Checked after each addition, so the loop ends at the first entry that takes the sum
            // over the limit.
            if (totalBytes_ > BundleLimits::kMaxTotalBytes) {
                error = origin_ + ": bundle claims more than the size limit";
                return false;
            }
            // A zip can hold two entries of the same name. Refusing them keeps a name tied to one
            // position, so a lookup has one possible answer.
            if (!index_.emplace(name, std::make_pair(zip_uint64_t(i), uint64_t(st.size))).second) {
                error = origin_ + ": duplicate entry " + name;
                return false;
            }
        }
        auto header = index_.find(std::string(bundle::kHeaderEntry));
        if (header == index_.end()) {
            error = origin_ + " is not an orvel3d bundle (no " + std::string(bundle::kHeaderEntry) + ")";
            return false;
        }
        // The header has its own limit, checked before unpacking, because it is parsed as a whole
        // in memory.
        if (header->second.second > BundleLimits::kMaxHeaderBytes) {
            error = origin_ + ": header too large";
            return false;
        }
        std::string text;
        if (!ReadIndexed(header->second.first, header->second.second, text, error)) return false;
        return ParseHeader(text, error);
    }

    // Fills bundleName, assets and scenes from the header. A failure may leave these lists half
    // filled, which does no harm because both open functions then drop the archive. The string
    // pointers used here point into doc, so whatever is kept must be copied before returning.
    bool ParseHeader(const std::string& text, std::string& error) {
        using nlohmann::json;
        std::string syntax;
        const json doc = ParseOutsideJson<json>(text, syntax);
        auto fail = [&](const std::string& why) {
            error = origin_ + ": bad header: " + why;
            return false;
        };
        // A member of an object, or null; never a copy.
        static const json kNull;
        auto field = [](const json& object, const char* key) -> const json& {
            auto it = object.find(key);
            return it == object.end() ? kNull : *it;
        };
        auto text_ = [&](const json& object, const char* key) -> const std::string* {
            const json& v = field(object, key);
            return v.is_string() ? v.get_ptr<const std::string*>() : nullptr;
        };
        if (doc.is_discarded() || !doc.is_object())
            return fail(syntax.empty() ? "not a JSON object" : "not a JSON object (" + syntax + ")");
        const std::string* format = text_(doc, "format");
        if (!format || *format != bundle::kFormatName) return fail("format is not \"orvel3d\"");
        const json& version = field(doc, "version");
        // The type test refuses text and also 1.0, which the JSON library stores as a
        // floating-point number.
        if (!version.is_number_integer() || version.get<int64_t>() != bundle::kFormatVersion)
            return fail("unsupported version");
        const std::string* name = text_(doc, "name");
        if (!name || !bundle::IsSafeRelativePath(*name)) return fail("bad name");
        bundleName = *name;
        // Null when the file member is missing, is not a string, is not an acceptable relative
        // path or names nothing in the archive. The callers report all of these as a missing
        // entry.
        auto entryOf = [&](const json& item) -> const std::string* {
            const std::string* file = text_(item, "file");
            return file && bundle::IsSafeRelativePath(*file) && index_.count(*file) ? file : nullptr;
        };
        const json& assetList = field(doc, "assets");
        // A missing or null list counts as empty, so a bundle may hold only scenes or only assets.
        // Any other type is an error.
        if (!assetList.is_null() && !assetList.is_array()) return fail("\"assets\" is not a list");
        if (assetList.is_array()) {
            assets.reserve(assetList.size());
            for (const json& item : assetList) {
                const std::string* assetName = item.is_object() ? text_(item, "name") : nullptr;
                const std::string* kind = item.is_object() ? text_(item, "kind") : nullptr;
                if (!assetName || !kind) return fail("asset entries need a name, a file and a kind");
                const std::string* file = entryOf(item);
                if (!file) return fail("asset " + *assetName + " names a missing entry");
                assets.push_back({*assetName, *file, *kind});
            }
        }
        const json& sceneList = field(doc, "scenes");
        if (!sceneList.is_null() && !sceneList.is_array()) return fail("\"scenes\" is not a list");
        if (sceneList.is_array()) {
            for (const json& item : sceneList) {
                const std::string* sceneName = item.is_object() ? text_(item, "name") : nullptr;
                if (!sceneName) return fail("scene entries need a name and a file");
                const std::string* file = entryOf(item);
                if (!file) return fail("scene " + *sceneName + " names a missing entry");
                std::string navMesh;
                // The navigation mesh is optional: absent or null leaves navMesh empty. If given,
                // it must pass the same path and index checks as the main file.
                if (const json& nav = field(item, "navmesh"); !nav.is_null()) {
                    const std::string* navFile = nav.is_string() ? nav.get_ptr<const std::string*>() : nullptr;
                    if (!navFile || !bundle::IsSafeRelativePath(*navFile) || !index_.count(*navFile))
                        return fail("scene " + *sceneName + " names a missing navigation mesh entry");
                    navMesh = *navFile;
                }
                scenes.push_back({*sceneName, *file, navMesh});
            }
        }
        return true;
    }

    // Owned by this object and closed with zip_discard, since nothing is ever written back.
    struct zip* zip_ = nullptr;
    std::string origin_;
    // Set only by OpenMemory. It must not be changed or freed while zip_ is open.
    std::string bytes_;
    // Sum of the recorded unpacked sizes, used as the whole when Verify reports progress.
    uint64_t totalBytes_ = 0;
    // Entry path to its position in the zip and its recorded unpacked size.
    std::unordered_map<std::string, std::pair<zip_uint64_t, uint64_t>> index_;
};


// ---- AssetBundle ----

AssetBundle::~AssetBundle() {
    // The engine may already be gone when the last reference to a bundle is dropped, hence the
    // HasCurrent test. After Unload the id is 0 and nothing is removed twice.
    if (sceneSourceId_ && Engine::HasCurrent()) SceneManager::RemoveSceneSource(sceneSourceId_);
}

size_t AssetBundle::OpenCount() { return g_openBundles.load(); }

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

// Shared end of the synchronous and background opens. The header lists are copied first, the
// archive is moved in next, and the scene source comes last because its callback reads through
// archive_.
std::shared_ptr<AssetBundle> AssetBundle::FromArchive(std::unique_ptr<BundleArchive> archive, std::string* error) {
    auto bundle = std::shared_ptr<AssetBundle>(new AssetBundle());
    bundle->bundleName_ = archive->bundleName;
    bundle->SetName(archive->bundleName);
    for (auto& a : archive->assets) bundle->entries_.push_back({a.name, a.file, a.kind});
    for (auto& s : archive->scenes) bundle->scenes_.push_back({s.name, s.file, s.navMesh});
    bundle->BuildLookup();
    bundle->archive_ = std::move(archive);
    if (!bundle->scenes_.empty()) bundle->RegisterSceneSource();
    return bundle;
}

void AssetBundle::RegisterSceneSource() {
    // Without a current engine the bundle still serves assets, but its scenes are not offered to
    // SceneManager.
    if (!Engine::HasCurrent()) return;
    // The callback holds a plain pointer and an id rather than a shared_ptr, so being registered
    // does not keep the bundle alive.
    AssetBundle* self = this;
    ObjectId id = this->id();
    sceneSourceId_ = SceneManager::AddSceneSource(
        [self, id](const std::string& name, std::string& error) -> std::optional<SceneDesc> {
            // The source is removed when the bundle closes; the id check guards the rest.
            if (Object::Find(id) != self || !self->loaded()) return std::nullopt;
            const Scene* scene = nullptr;
            for (auto& s : self->scenes_)
                if (s.name == name) scene = &s;
            // Runs only when no scene matched exactly, so scenes named "Arena" and "arena" stay
            // distinct. Neither loop breaks, so among equal matches the last one listed is used.
            if (!scene)
                for (auto& s : self->scenes_)
                    if (EqualsNoCase(s.name, name)) scene = &s;
            // Here error is left untouched, which sets a name this bundle does not have apart from
            // a scene that failed to load.
            if (!scene) return std::nullopt;
            std::string text;
            if (!self->archive_->Read(scene->file, text, error)) return std::nullopt;
            SceneDesc desc;
            if (!ParseScene(text, desc.objects, error)) {
                error = self->bundleName_ + ": scene " + scene->name + ": " + error;
                return std::nullopt;
            }
            if (!scene->navMesh.empty() && !self->archive_->Read(scene->navMesh, desc.navMesh, error)) return std::nullopt;
            return desc;
        });
}

// Makes each entry findable by its name, its full path and its file name, both as written and in
// lower case. Entry "Hero" in "art/Hero.png" gets the exact keys "Hero", "art/Hero.png" and
// "Hero.png", and the folded keys "hero", "art/hero.png" and "hero.png".
void AssetBundle::BuildLookup() {
    auto add = [](std::unordered_map<std::string, std::vector<uint32_t>>& map, std::string key, uint32_t index) {
        auto& list = map[std::move(key)];
        // Comparing with the last element is enough to drop repeats, because all keys of one entry
        // are added before the next index begins. An entry whose name equals its file is thus
        // listed once.
        if (list.empty() || list.back() != index) list.push_back(index);
    };
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        std::string leaf = FileNameOf(e.file);
        add(exact_, e.name, i);
        add(exact_, e.file, i);
        add(exact_, leaf, i);
        add(folded_, bundle::ToLower(e.name), i);
        add(folded_, bundle::ToLower(e.file), i);
        add(folded_, bundle::ToLower(leaf), i);
    }
    // Entries keep their bundle order within each key, so the first of the kind wins.
    for (auto* map : {&exact_, &folded_})
        for (auto& [key, list] : *map) std::sort(list.begin(), list.end());
}

// An empty kind accepts any entry. The result points into entries_ and also serves as a key in
// loadedObjects_, so entries_ must not change once FromArchive has filled it.
const AssetBundle::Entry* AssetBundle::Find(std::string_view name, std::string_view kind) const {
    // Exact names first, so that "Hero" and "hero" can both exist and be told apart.
    for (int pass = 0; pass < 2; ++pass) {
        const auto& map = pass == 0 ? exact_ : folded_;
        auto it = map.find(pass == 0 ? std::string(name) : bundle::ToLower(name));
        // The folded pass also runs when the exact name exists but only with another kind, because
        // the first pass then ends without a return.
        if (it == map.end()) continue;
        for (uint32_t index : it->second)
            if (kind.empty() || entries_[index].kind == kind) return &entries_[index];
    }
    return nullptr;
}

// Returns the same object for repeated loads of one entry. An unknown name gives null without a
// log line, while a read, decode or kind failure is logged.
AssetPtr AssetBundle::LoadAsset(std::string_view name, std::string_view kind) {
    if (!archive_) return nullptr;
    const Entry* entry = Find(name, kind);
    if (!entry) return nullptr;
    if (auto it = loadedObjects_.find(entry); it != loadedObjects_.end()) return it->second;
    std::string bytes, error;
    if (!archive_->Read(entry->file, bytes, error)) {
        Log::Error("AssetBundle: " + error);
        return nullptr;
    }
    AssetPtr asset = AssetLoaders::Load(entry->file, std::move(bytes), error);
    if (!asset) {
        Log::Error("AssetBundle: " + bundleName_ + ": cannot load " + entry->file + ": " + error);
        return nullptr;
    }
    // The header's kind is only a statement about the data. Checking it against the loaded object
    // means a caller that asked for one kind does not receive another.
    if (asset->kind() != entry->kind) {
        Log::Error("AssetBundle: " + bundleName_ + ": " + entry->file + " is listed as " + entry->kind +
                   " but holds " + std::string(asset->kind()));
        return nullptr;
    }
    asset->SetName(entry->name);
    // Stored only after all checks have passed, so a failed load is tried again on the next call.
    // The bundle holds this reference until Unload or its own end.
    loadedObjects_.emplace(entry, asset);
    return asset;
}

// Gives the entry's undecoded bytes. Nothing is cached, so each call unpacks the entry again.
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
    for (auto& e : entries_)
        if (kind.empty() || e.kind == kind)
            if (auto asset = LoadAsset(e.file, e.kind)) out.push_back(std::move(asset));
    return out;
}

// Returns paths inside the bundle, not the entries' name fields; LoadAsset accepts either. Unload
// leaves entries_ in place, so this still answers afterwards.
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
    // The scene source goes before the archive it reads from, and clearing the id keeps the
    // destructor from removing it again.
    if (sceneSourceId_ && Engine::HasCurrent()) SceneManager::RemoveSceneSource(sceneSourceId_);
    sceneSourceId_ = 0;
    archive_.reset();
    // Objects are shared: the bundle lets go of its references either way, and objects that
    // scripts or scene objects still hold stay valid rather than dangling.
    loadedObjects_.clear();
}

// ---- AssetBundleCreateRequest ----

std::shared_ptr<AssetBundleCreateRequest> AssetBundleCreateRequest::LoadFromFileAsync(const std::string& path) {
    auto request = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
    request->Start(path, {}, true);
    return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundleCreateRequest::LoadFromMemoryAsync(std::string bytes) {
    auto request = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
    request->Start({}, std::move(bytes), false);
    return request;
}

// The worker uses this directly, which works because the destructor joins it. Until done_ is set,
// archive_ and error_ belong to the worker alone.
void AssetBundleCreateRequest::Start(std::string path, std::string bytes, bool fromFile) {
    worker_ = std::thread([this, path = std::move(path), bytes = std::move(bytes), fromFile]() mutable {
        std::string error;
        auto archive = fromFile ? BundleArchive::OpenFile(path, error) : BundleArchive::OpenMemory(std::move(bytes), error);
        if (archive && !archive->Verify(progress_, cancelled_, error)) archive.reset();
        archive_ = std::move(archive);
        error_ = std::move(error);
        progress_.store(1.0f);
        // The release store comes last and pairs with the acquire load in assetBundle: a caller
        // that sees true also sees the finished archive_ and error_, which are not atomic
        // themselves.
        done_.store(true, std::memory_order_release);
    });
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    // A dropped request stops between entries, so the main thread waits for one entry at most.
    cancelled_.store(true);
    // Destroying a thread that is still joinable would end the program, and the worker writes to
    // this object's members until it returns.
    if (worker_.joinable()) worker_.join();
}

// Returns null while the worker is busy and also after a failed open. Once it has finished, the
// first call builds the bundle on the caller's thread and later calls return the same one.
AssetBundlePtr AssetBundleCreateRequest::assetBundle() {
    if (!done_.load(std::memory_order_acquire)) return nullptr;
    if (!taken_) {
        // Makes the conversion, or the logged failure, happen once even if the caller polls every
        // frame.
        taken_ = true;
        if (worker_.joinable()) worker_.join();
        if (archive_) {
            std::string error;
            bundle_ = AssetBundle::FromArchive(std::move(archive_), &error);
        } else {
            Log::Error("AssetBundle: " + error_);
        }
    }
    return bundle_;
}

// ---- AssetBundleManifest ----

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string name, std::string_view text, std::string& error) {
    using nlohmann::json;
    json doc = ParseOutsideJson<json>(text, error);
    // is_object has to come before value, which throws on anything that is not an object.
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
        // Must come before the move below, which empties info. The names stay in document order,
        // unlike bundles_, which is sorted later.
        if (!info.variant.empty()) manifest->variants_.push_back(info.name);
        manifest->bundles_.push_back(std::move(info));
    }
    // Needs a second pass because a bundle may depend on one listed after it.
    for (auto& b : manifest->bundles_)
        for (auto& d : b.dependencies)
            if (!names.count(d)) {
                error = "manifest: " + b.name + " depends on unknown bundle " + d;
                return nullptr;
            }
    // FindBundle searches by halving, so it works only on a list sorted by name.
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
    // lower_bound gives the first name not less than the one sought, which may be a different
    // bundle or the end, hence the two tests below.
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
    // An unknown bundle and one without dependencies both give an empty list.
    return b ? b->dependencies : std::vector<std::string>{};
}

// Uses its own stack instead of recursion, each item holding a bundle and the index of its next
// dependency. If A needs B and C, and both need D, then D is finished first, then B; C finds D
// already seen, and the result is D, B, C.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view name) const {
    // Depth first, dependencies before their dependents; a name met again (or the root itself,
    // in a cycle) is listed once.
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    std::vector<std::pair<const BundleInfo*, size_t>> stack;
    const BundleInfo* root = FindBundle(name);
    if (!root) return out;
    stack.push_back({root, 0});
    // Names on the current path only, unlike seen, which holds names already listed. Meeting one
    // of these again means a cycle, whereas meeting a seen one is just a shared dependency.
    std::unordered_set<std::string> onStack{root->name};
    while (!stack.empty()) {
        auto& [info, next] = stack.back();
        if (next < info->dependencies.size()) {
            // The index moves on before any push: push_back may reallocate the stack and
            // invalidate info and next, so the loop starts over right after it.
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
        // All dependencies are done, so the bundle itself can be listed. The root is left out, and
        // a name already reported as part of a cycle is not added twice.
        if (info != root && seen.insert(info->name).second) out.push_back(info->name);
        onStack.erase(info->name);
        stack.pop_back();
    }
    return out;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundlesWithVariant() const { return variants_; }

std::string AssetBundleManifest::ToJson(const std::vector<BundleInfo>& bundles) {
    // The ordered type writes members as inserted, so name comes first; the plain json type would
    // sort the keys.
    nlohmann::ordered_json doc;
    doc["format"] = "orvel3d-manifest";
    auto& list = doc["bundles"] = nlohmann::ordered_json::array();
    for (auto& b : bundles) {
        nlohmann::ordered_json item;
        item["name"] = b.name;
        item["dependencies"] = b.dependencies;
        // Left out when empty, which Parse reads back as an empty variant.
        if (!b.variant.empty()) item["variant"] = b.variant;
        list.push_back(std::move(item));
    }
    return doc.dump(1, '\t') + "\n";
}

}  // namespace orvel
