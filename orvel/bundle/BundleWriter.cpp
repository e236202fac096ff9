/*
 * Collects assets, scenes and navigation meshes in memory and writes them as one zip with a JSON
 * header in front. The Add methods refuse bad or repeated names by returning false, and nothing
 * reaches the disk before Write. Write lays out the entries and the header that names them, fills
 * a temporary file beside the target and renames it at the end, so a failure before the rename
 * leaves an existing bundle as it was. Entry times and file modes are fixed, so they do not vary
 * between builds.
 */
#include "orvel/bundle/BundleWriter.h"

#include <zip.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "orvel/Assets.h"
#include "orvel/Text.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "orvel/bundle/BundlePaths.h"

namespace orvel {
namespace {
constexpr zip_uint16_t kDosTime = 0;                        // 00:00:00
// Years since 1980 start at bit 9, the month at bit 5, and the day fills the low five bits: 0, 1
// and 1 give 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
// The high 16 bits of the external attributes hold the Unix mode, here a regular file with
// rw-r--r--.
constexpr zip_uint32_t kFileMode = 0100644u << 16;

bool AlreadyCompressed(const std::string& name) {
    std::string lower = text::Lower(name);
    return bundle::EndsWith(lower, ".png") || bundle::EndsWith(lower, ".ogg") || bundle::EndsWith(lower, ".mp3");
}
}  // namespace

// A slash is refused because entries sit flat under "assets/". A repeated name keeps the first
// bytes and returns false.
bool BundleWriter::AddAsset(const std::string& fileName, std::string bytes) {
    if (!bundle::IsSafeRelativePath(fileName) || fileName.find('/') != std::string::npos) return false;
    return assets_.emplace(fileName, std::move(bytes)).second;
}

bool BundleWriter::AddScene(const std::string& sceneName, std::string json) {
    if (!bundle::IsSafeRelativePath(sceneName) || sceneName.find('/') != std::string::npos) return false;
    return scenes_.emplace(sceneName, std::move(json)).second;
}

// The scene has to be added first, because its header record is what refers to the mesh.
bool BundleWriter::AddNavMesh(const std::string& sceneName, std::string bytes) {
    if (!scenes_.count(sceneName)) return false;
    return navMeshes_.emplace(sceneName, std::move(bytes)).second;
}

bool BundleWriter::Write(const std::string& path, std::string& error) const {
    if (!bundle::IsSafeRelativePath(bundleName_)) {
        error = "bad bundle name \"" + bundleName_ + "\"";
        return false;
    }
    nlohmann::ordered_json header;
    header["format"] = bundle::kFormatName;
    header["version"] = bundle::kFormatVersion;
    header["name"] = bundleName_;
    header["assets"] = nlohmann::ordered_json::array();
    header["scenes"] = nlohmann::ordered_json::array();
    // (entry path, bytes) in archive order: the header, then the sorted entries.
    std::vector<std::pair<std::string, const std::string*>> entries;
    for (auto& [file, bytes] : assets_) {
        std::string name = AssetLoaders::AssetName(file);
        // The "file" text must equal the entry path added below, as BundleArchive refuses an asset
        // whose entry is not in its index.
        header["assets"].push_back({{"name", name}, {"file", "assets/" + file}, {"kind", AssetKindForFile(file)}});
        entries.emplace_back("assets/" + file, &bytes);
    }
    // Entry order follows the paths: assets/, navmesh/, scenes/.
    for (auto& [name, bytes] : navMeshes_) entries.emplace_back("navmesh/" + name + ".navmesh", &bytes);
    for (auto& [name, json] : scenes_) {
        nlohmann::ordered_json scene = {{"name", name}, {"file", "scenes/" + name + ".scene"}};
        if (navMeshes_.count(name)) scene["navmesh"] = "navmesh/" + name + ".navmesh";
        header["scenes"].push_back(std::move(scene));
        entries.emplace_back("scenes/" + name + ".scene", &json);
    }
    std::string headerText = header.dump(1, '\t') + "\n";
    entries.insert(entries.begin(), {std::string(bundle::kHeaderEntry), &headerText});

    std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    int code = 0;
    zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t zerr;
        zip_error_init_with_code(&zerr, code);
        error = "cannot create " + temp + ": " + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return false;
    }
    for (auto& [entry, bytes] : entries) {
        // libzip does not copy the buffer and reads it only in zip_close, so headerText and the
        // stored bytes must stay in place until then.
        zip_source_t* src = zip_source_buffer(za, bytes->data(), bytes->size(), 0);
        zip_int64_t index = src ? zip_file_add(za, entry.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source belongs to the archive only once zip_file_add succeeds; until then it has
            // to be freed here.
            if (src) zip_source_free(src);
            error = "cannot add " + entry + ": " + zip_strerror(za);
            zip_discard(za);
            std::remove(temp.c_str());
            return false;
        }
        auto i = zip_uint64_t(index);
        bool ok = zip_set_file_compression(za, i, stored_ || AlreadyCompressed(entry) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) == 0 &&
                  zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) == 0 &&
                  zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kFileMode) == 0;
        if (!ok) {
            error = "cannot set up " + entry + ": " + zip_strerror(za);
            zip_discard(za);
            std::remove(temp.c_str());
            return false;
        }
    }
    // Compression and writing happen in this call, so a full disk shows up here. A failed close
    // leaves the archive open, hence the discard.
    if (zip_close(za) != 0) {
        error = "cannot write " + temp + ": " + zip_strerror(za);
        zip_discard(za);
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot move " + temp + " to " + path;
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace orvel
