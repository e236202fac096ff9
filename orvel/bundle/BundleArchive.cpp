/*
 * Opens a bundle from a file or a memory buffer, checks its index and header, and reads entries by
 * name. Both ways of opening end in ReadIndex, which fills index_ and then passes the header entry
 * to ParseHeader. Read and Verify use the positions stored in index_ and leave the byte checks to
 * ReadIndexed. A file archive has no zip handle between calls, so each stretch of reads runs
 * between Reopen and CloseFile, while a memory archive keeps its handle until it is destroyed. A
 * non-empty path_ marks the file kind.
 */
#include "orvel/bundle/BundleArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "orvel/OutsideJson.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundlePaths.h"

namespace orvel {

namespace {
std::atomic<size_t> g_openBundles{0};

// On failure errno still holds the reason from stat. Callers copy it at once, before building a
// text can change it.
bool StatFile(const std::string& path, uint64_t& size, timespec& time) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    size = uint64_t(st.st_size);
    time = st.st_mtim;
    return true;
}

// A process out of descriptors says so: it is not the file's fault.
std::string CannotOpen(const std::string& path, const std::string& why, int sys) {
    std::string text = "cannot open " + path + " as a bundle: " + why;
    if (sys == EMFILE) text += " (EMFILE: the process has no file descriptor left; raise ulimit -n or run fewer clients)";
    return text;
}
}  // namespace

// Archives whose open fails are counted too, until their unique_ptr drops them.
BundleArchive::BundleArchive() { g_openBundles++; }

// The zip has to go first: for a memory archive it still points into bytes_, which is destroyed
// after this body. Discarding fits a read-only archive, as there is nothing to write back.
BundleArchive::~BundleArchive() {
    if (zip_) zip_discard(zip_);
    g_openBundles--;
}

size_t BundleArchive::Count() { return g_openBundles.load(); }

// Size and time are recorded before the first open, so Reopen has something to compare with from
// the start. If a step fails, the archive is dropped and its destructor closes what was opened.
std::unique_ptr<BundleArchive> BundleArchive::OpenFile(const std::string& path, std::string& error) {
    auto archive = std::unique_ptr<BundleArchive>(new BundleArchive());
    archive->origin_ = path;
    if (!StatFile(path, archive->fileSize_, archive->fileTime_)) {
        int sys = errno;
        error = CannotOpen(path, std::strerror(sys), sys);
        return nullptr;
    }
    archive->path_ = path;
    if (!archive->Reopen(error)) return nullptr;
    if (!archive->ReadIndex(error)) return nullptr;
    // Index and header are in memory by now, so the descriptor is given back until a read needs
    // it.
    archive->CloseFile();
    return archive;
}

std::unique_ptr<BundleArchive> BundleArchive::OpenMemory(std::string bytes, std::string& error) {
    auto archive = std::unique_ptr<BundleArchive>(new BundleArchive());
    archive->origin_ = "bundle in memory";
    archive->bytes_ = std::move(bytes);  // stays put: the archive reads from this buffer
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The 0 leaves ownership with bytes_: libzip neither copies nor frees the buffer, so bytes_
    // must not change while zip_ is open.
    zip_source_t* source = zip_source_buffer_create(archive->bytes_.data(), archive->bytes_.size(), 0, &zerr);
    if (!source) {
        error = std::string("cannot read a bundle from memory: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return nullptr;
    }
    archive->zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!archive->zip_) {
        error = std::string("cannot open a bundle from memory: ") + zip_error_strerror(&zerr);
        // A failed open does not take over the source, so it is freed here. After success it
        // belongs to zip_.
        zip_source_free(source);
        zip_error_fini(&zerr);
        return nullptr;
    }
    zip_error_fini(&zerr);
    if (!archive->ReadIndex(error)) return nullptr;
    return archive;
}

// The file must still be the one whose index was read.
bool BundleArchive::Reopen(std::string& error) {
    // A memory archive that opened well ends here, and so does a call made while a file archive is
    // already open.
    if (zip_) return true;
    if (path_.empty()) {
        error = origin_ + " is closed";
        return false;
    }
    uint64_t size = 0;
    timespec time{};
    if (!StatFile(path_, size, time)) {
        int sys = errno;
        error = CannotOpen(path_, std::strerror(sys), sys);
        return false;
    }
    // The positions and sizes in index_ belong to the file as first seen; in a replaced file the
    // same position could be another entry.
    if (size != fileSize_ || time.tv_sec != fileTime_.tv_sec || time.tv_nsec != fileTime_.tv_nsec) {
        error = path_ + " changed on disk since the bundle was opened; unload the bundle and load it again";
        return false;
    }
    int code = 0;
    errno = 0;
    zip_ = zip_open(path_.c_str(), ZIP_RDONLY, &code);
    if (!zip_) {
        int sys = errno;
        // errno explains only a failure to open the file itself. For other codes the 0 keeps a
        // leftover EMFILE from adding the descriptor hint.
        error = CannotOpen(path_, ZipErrorText(code), code == ZIP_ER_OPEN ? sys : 0);
        return false;
    }
    return true;
}

// Leaves a memory archive alone, since Reopen has no path from which to open it again.
void BundleArchive::CloseFile() {
    if (path_.empty() || !zip_) return;
    zip_discard(zip_);
    zip_ = nullptr;
}

bool BundleArchive::Read(std::string_view file, std::string& out, std::string& error) {
    auto it = index_.find(std::string(file));
    if (it == index_.end()) {
        error = origin_ + " has no entry " + std::string(file);
        return false;
    }
    // Remembered so that a handle open before the call stays open after it.
    bool wasOpen = zip_ != nullptr;
    if (!Reopen(error)) return false;
    bool ok = ReadIndexed(it->second, out, error);
    if (!wasOpen) CloseFile();
    return ok;
}

// Opens the file once for the whole run, not once per entry. The cancel flag is looked at between
// entries, so an entry being read is finished first. The first failure ends the run.
bool BundleArchive::Verify(std::atomic<float>& progress, const std::atomic<bool>& cancelled, std::string& error) {
    bool wasOpen = zip_ != nullptr;
    if (!Reopen(error)) return false;
    uint64_t done = 0;
    std::string scratch;
    bool ok = true;
    for (auto& [name, at] : index_) {
        if (cancelled.load()) {
            error = origin_ + ": open cancelled";
            ok = false;
            break;
        }
        if (!ReadIndexed(at, scratch, error)) {
            ok = false;
            break;
        }
        done += at.size;
        // With 50 of 200 bytes done this stores 0.2475, and it reaches 0.99 when all are read, not
        // 1. The test avoids a division by zero when the recorded sizes add up to 0.
        if (totalBytes_ > 0) progress.store(0.99f * float(double(done) / double(totalBytes_)));
    }
    if (!wasOpen) CloseFile();
    return ok;
}

// A newline cannot occur in an indexed name, since IsSafeRelativePath refuses control characters,
// so the three parts cannot run into each other. The CRC part is 0 when the archive records none.
std::string BundleArchive::ContentKey(std::string_view file) const {
    auto it = index_.find(std::string(file));
    if (it == index_.end()) return {};
    return std::string(file) + '\n' + std::to_string(it->second.size) + '\n' + std::to_string(it->second.crc);
}

std::string BundleArchive::ZipErrorText(int code) {
    zip_error_t zerr;
    zip_error_init_with_code(&zerr, code);
    std::string text = zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return text;
}

// Needs an open zip_, which Read and Verify get from Reopen.
bool BundleArchive::ReadIndexed(const Indexed& at, std::string& out, std::string& error) {
    const uint64_t size = at.size;
    if (size > BundleLimits::kMaxEntryBytes) {
        error = origin_ + ": entry too large";
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip_, zip_uint64_t(at.index), 0);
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
        // Reading goes on to the end of the entry even when size bytes have arrived, because
        // libzip compares the CRC there and an overlong entry shows itself only then.
        if (n == 0) break;
        got += uint64_t(n);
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
    // Partial data from a failed read is not left for the caller to use.
    if (!ok) out.clear();
    return ok;
}

bool BundleArchive::ReadIndex(std::string& error) {
    zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0 || uint64_t(count) > BundleLimits::kMaxEntries) {
        error = origin_ + ": too many entries";
        return false;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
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
        // Tested after each addition, so the open stops at the first entry that passes the limit,
        // before any entry data is unpacked.
        if (totalBytes_ > BundleLimits::kMaxTotalBytes) {
            error = origin_ + ": bundle claims more than the size limit";
            return false;
        }
        uint32_t crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        // Two entries of one name would make lookups ambiguous, so the second one fails the open.
        if (!index_.emplace(name, Indexed{uint64_t(i), uint64_t(st.size), crc}).second) {
            error = origin_ + ": duplicate entry " + name;
            return false;
        }
    }
    // The header is found by name, so its position in the archive does not matter here.
    auto header = index_.find(std::string(bundle::kHeaderEntry));
    if (header == index_.end()) {
        error = origin_ + " is not an orvel3d bundle (no " + std::string(bundle::kHeaderEntry) + ")";
        return false;
    }
    if (header->second.size > BundleLimits::kMaxHeaderBytes) {
        error = origin_ + ": header too large";
        return false;
    }
    std::string text;
    if (!ReadIndexed(header->second, text, error)) return false;
    return ParseHeader(text, error);
}

// Runs after index_ is full, as each file the header names must be an entry there. On failure
// bundleName, assets and scenes may be partly filled, but the open methods then drop the archive.
bool BundleArchive::ParseHeader(const std::string& text, std::string& error) {
    using nlohmann::json;
    std::string syntax;
    const json doc = ParseOutsideJson<json>(text, syntax);
    auto fail = [&](const std::string& why) {
        error = origin_ + ": bad header: " + why;
        return false;
    };
    // A member of an object, or null; never a copy.
    static const json kNull;
    // kNull is static so that a missing key can be answered with a reference that stays valid.
    auto field = [](const json& object, const char* key) -> const json& {
        auto it = object.find(key);
        return it == object.end() ? kNull : *it;
    };
    // The pointers lead into doc and are good until this function returns, so whatever is kept
    // gets copied.
    auto text_ = [&](const json& object, const char* key) -> const std::string* {
        const json& v = field(object, key);
        return v.is_string() ? v.get_ptr<const std::string*>() : nullptr;
    };
    if (doc.is_discarded() || !doc.is_object())
        return fail(syntax.empty() ? "not a JSON object" : "not a JSON object (" + syntax + ")");
    const std::string* format = text_(doc, "format");
    if (!format || *format != bundle::kFormatName) return fail("format is not \"orvel3d\"");
    const json& version = field(doc, "version");
    // A version written as 1.0 is a float to the parser and is refused.
    if (!version.is_number_integer() || version.get<int64_t>() != bundle::kFormatVersion)
        return fail("unsupported version");
    const std::string* name = text_(doc, "name");
    if (!name || !bundle::IsSafeRelativePath(*name)) return fail("bad name");
    bundleName = *name;
    auto entryOf = [&](const json& item) -> const std::string* {
        const std::string* file = text_(item, "file");
        return file && bundle::IsSafeRelativePath(*file) && index_.count(*file) ? file : nullptr;
    };
    const json& assetList = field(doc, "assets");
    // A missing list reads as null and means no assets. The scene list follows the same rule.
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
            // The navigation mesh is optional: missing or null leaves navMesh empty, while any
            // other value must name an entry in the index.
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

}  // namespace orvel
