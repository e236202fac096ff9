#pragma once
// `gameshell-pack delta`: binary patches from one content build to the next, so that a client
// holding the old bytes of a changed file downloads a patch instead of the whole file. Each patch
// is one zstd frame compressed with the old file as its prefix (long-distance matching, a window
// that reaches back over the old file). They go to NEW/patches/ and are listed in NEW/patches.txt
// (docs/content-formats.md, "Patches"); files.txt is not touched.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pack {

struct DeltaOptions {
    int level = 19;  // zstd's compression level
    // Told about each file considered: its name and what was done ("patch 812 bytes for 40123").
    std::function<void(const std::string& name, const std::string& what)> note;
};

struct DeltaReport {
    int patches = 0;          // patches written
    uint64_t patchBytes = 0;  // their bytes
    uint64_t wholeBytes = 0;  // the bytes of the files they stand for
    int whole = 0;            // changed or new files without a patch (downloaded whole)
};

// A patch that turns `base` into `target`; false with `error` when zstd refuses.
bool MakePatch(std::string_view base, std::string_view target, std::string& patch, std::string& error, int level = 19);

// Writes the patches from content build `fromDir` to content build `toDir` into `toDir`. Patches
// from other bases made earlier stay listed while their target is still the file's; running it
// once per older build lets clients of each of them patch. False with `error` on bad input.
bool BuildDelta(const std::string& fromDir, const std::string& toDir, DeltaReport& report, std::string& error,
                const DeltaOptions& options = {});

}  // namespace pack
