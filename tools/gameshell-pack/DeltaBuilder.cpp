/*
 * Compares two content builds by their files.txt and writes, into the newer build's folder, a zstd
 * patch for each file whose digest changed, plus the list that names the patches. BuildDelta
 * drives the work: it reads both lists, keeps earlier patches that still lead to the current
 * bytes, has MakePatch compress each changed file against its old bytes, then removes unlisted
 * patch files and writes the list. The older build is only read. Running it again with another
 * older build adds to the patches already listed, since they are keyed by file name and base
 * digest.
 */
#include "tools/gameshell-pack/DeltaBuilder.h"

#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "orvel/web/Md5Stream.h"
#include "shell/update/DataFolder.h"
#include "shell/update/FileList.h"
#include "shell/update/PatchApply.h"
#include "shell/update/PatchList.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

// Lets unique_ptr release the context on each return path of MakePatch.
struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = std::move(s).str();
    return bool(in) || in.eof();
}

// Fills list from dir's files.txt. A list can fail to parse without recording an error; that case
// is reported as a missing version line.
bool ReadList(const std::string& dir, ::FileList& list, std::string& error) {
    std::string text;
    if (!ReadAll(dir + "/files.txt", text)) {
        error = dir + " holds no files.txt: give a content build (gameshell-pack content --out)";
        return false;
    }
    list = ParseFileList(text, FileListForm::Server);
    if (!list.ok()) {
        error = dir + "/files.txt: " + (list.errors.empty() ? "no version line" : list.errors.front());
        return false;
    }
    return true;
}

// The smallest window that reaches from the end of the target back to the start of the base,
// within what every client decodes.
int WindowLogFor(size_t reach) {
    // Starts at the lowest log zstd accepts and doubles the window until it covers reach. A reach
    // of 3,000,000 gives 22, because 2^21 is 2,097,152 and 2^22 is 4,194,304. Past
    // kMaxPatchWindowLog the log stays at the cap, so the farthest part of the base can no longer
    // be matched.
    int log = ZSTD_cParam_getBounds(ZSTD_c_windowLog).lowerBound;
    while (log < kMaxPatchWindowLog && (size_t(1) << log) < reach) ++log;
    return log;
}

// One decimal place: 1 of 8 gives "12.5 %". A zero whole gives "0.0 %" instead of dividing by
// zero.
std::string Percent(uint64_t part, uint64_t whole) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %%", whole ? 100.0 * double(part) / double(whole) : 0.0);
    return buf;
}

}  // namespace

// The patch is an ordinary zstd frame that uses base as a prefix, so decoding needs exactly the
// same base bytes. With an empty base it is a plain compressed copy of target. On failure patch
// may hold leftover bytes and must not be used.
bool MakePatch(std::string_view base, std::string_view target, std::string& patch, std::string& error, int level) {
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) {
        error = "no memory for zstd";
        return false;
    }
    int windowLog = WindowLogFor(base.size() + target.size());
    auto set = [&](ZSTD_cParameter p, int v) { return !ZSTD_isError(ZSTD_CCtx_setParameter(cctx.get(), p, v)); };
    bool ok = set(ZSTD_c_compressionLevel, level) && set(ZSTD_c_windowLog, windowLog) &&
              set(ZSTD_c_enableLongDistanceMatching, 1) && set(ZSTD_c_checksumFlag, 1) && set(ZSTD_c_contentSizeFlag, 1);
    // The target's size in the frame bounds what a decoder buffers to it.
    ok = ok && !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(cctx.get(), target.size()));
    // zstd references the prefix without copying it, and for the next frame only, so base has to
    // stay alive until ZSTD_compress2 returns.
    if (ok && !base.empty()) ok = !ZSTD_isError(ZSTD_CCtx_refPrefix(cctx.get(), base.data(), base.size()));
    if (!ok) {
        error = "zstd refused the patch parameters";
        return false;
    }
    // Sized for the worst case first, then cut to the bytes actually written.
    patch.resize(ZSTD_compressBound(target.size()));
    size_t n = ZSTD_compress2(cctx.get(), patch.data(), patch.size(), target.data(), target.size());
    if (ZSTD_isError(n)) {
        error = std::string("zstd: ") + ZSTD_getErrorName(n);
        return false;
    }
    patch.resize(n);
    return true;
}

// Counts are added to whatever report already holds and cover this run's comparison only, not
// patches kept from earlier runs. Files that exist only in the old build are ignored.
bool BuildDelta(const std::string& fromDir, const std::string& toDir, DeltaReport& report, std::string& error,
                const DeltaOptions& options) {
    ::FileList from, to;
    if (!ReadList(fromDir, from, error) || !ReadList(toDir, to, error)) return false;
    // Points into from.files, which must not change while this map is in use.
    std::map<std::string, const ResFileInfo*> old;
    for (auto& f : from.files) old.emplace(f.name, &f);
    std::map<std::string, std::string> current;  // the new build's digests, by name
    for (auto& f : to.files) current.emplace(f.name, f.md5);

    // Patches made earlier from other bases stay while they still yield the file's bytes.
    std::map<std::pair<std::string, std::string>, PatchEntry> listed;
    std::string text;
    // No readable patch list simply means no earlier patches. An entry is dropped once its file
    // has left the build or has a different digest, since its patch would yield outdated bytes.
    if (ReadAll(toDir + "/" + kPatchListName, text)) {
        PatchList earlier = ParsePatchList(text);
        for (auto& p : earlier.patches)
            if (auto it = current.find(p.name); it != current.end() && it->second == p.targetMd5)
                listed[{p.name, p.baseMd5}] = p;
    }

    auto note = [&](const std::string& name, const std::string& what) {
        if (options.note) options.note(name, what);
    };
    for (auto& f : to.files) {
        auto it = old.find(f.name);
        if (it == old.end()) {
            ++report.whole;
            note(f.name, "new, downloaded whole");
            continue;
        }
        const ResFileInfo& base = *it->second;
        // Unchanged files need no download, so they are neither counted nor noted.
        if (base.md5 == f.md5) continue;
        std::string baseBytes, targetBytes;
        // The patch is filed under the digest from files.txt, so the bytes on disk must match it;
        // otherwise clients holding the listed file would get a patch made from a different base.
        if (!ReadAll(fromDir + "/" + f.name, baseBytes) || orvel::web::Md5Stream::Of(baseBytes.data(), baseBytes.size()) != base.md5) {
            error = fromDir + "/" + f.name + " is missing or does not match its files.txt; rebuild " + fromDir;
            return false;
        }
        if (!ReadAll(toDir + "/" + f.name, targetBytes) ||
            orvel::web::Md5Stream::Of(targetBytes.data(), targetBytes.size()) != f.md5) {
            error = toDir + "/" + f.name + " is missing or does not match its files.txt; rebuild " + toDir;
            return false;
        }
        std::string patch;
        if (!MakePatch(baseBytes, targetBytes, patch, error, options.level)) {
            error = f.name + ": " + error;
            return false;
        }
        // Equal size counts as no gain, so an empty target always ends up here. An entry an
        // earlier run listed for this same pair is dropped too, and its file then goes with the
        // stale ones below.
        if (patch.size() >= targetBytes.size()) {
            ++report.whole;
            listed.erase({f.name, base.md5});
            note(f.name, "changed, downloaded whole (a patch would not be smaller)");
            continue;
        }
        std::string path = toDir + "/" + PatchPath(f.name, base.md5);
        if (!data_folder::CreateFolderOf(path)) {
            error = "cannot create the folder of " + path;
            return false;
        }
        if (auto w = data_folder::WriteFile(path, patch); !w.ok) {
            error = w.error;
            return false;
        }
        // Replaces any earlier entry for the same name and base, so each pair is listed once.
        listed[{f.name, base.md5}] = PatchEntry{f.name, base.md5, f.md5, int64_t(patch.size())};
        ++report.patches;
        report.patchBytes += patch.size();
        report.wholeBytes += targetBytes.size();
        note(f.name, "patch of " + std::to_string(patch.size()) + " bytes for " + std::to_string(targetBytes.size()) + " (" +
                         Percent(patch.size(), targetBytes.size()) + ")");
    }

    // Patch files no list names any more are removed, so the folder holds what the list says.
    std::vector<PatchEntry> entries;
    for (auto& [key, p] : listed) entries.push_back(p);
    std::error_code ec;
    if (fs::is_directory(toDir + "/patches", ec)) {
        std::vector<std::string> keep;
        // Both sides of the comparison are normalised the same way, so differences in separators
        // or redundant path parts don't make a listed patch look stale.
        for (auto& p : entries) keep.push_back(fs::path(toDir + "/" + PatchPath(p.name, p.baseMd5)).lexically_normal().string());
        // binary_search below needs sorted input.
        std::sort(keep.begin(), keep.end());
        // Collected first and deleted afterwards, so the folder doesn't change under the iterator.
        std::vector<fs::path> stale;
        for (auto& e : fs::recursive_directory_iterator(toDir + "/patches", ec))
            if (e.is_regular_file() && !std::binary_search(keep.begin(), keep.end(), e.path().lexically_normal().string()))
                stale.push_back(e.path());
        for (auto& s : stale) fs::remove(s, ec);
    }
    // Written even when there are no entries, which replaces a list left by an earlier run. The
    // entries are moved away here, so this must come after the cleanup that reads them.
    if (auto w = data_folder::WriteFile(toDir + "/" + kPatchListName, WritePatchList(std::move(entries))); !w.ok) {
        error = w.error;
        return false;
    }
    return true;
}


}  // namespace pack
