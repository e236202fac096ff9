#pragma once
// Rebuilds a content file from its present bytes and a downloaded patch (a zstd frame that took
// the old bytes as its prefix, made by `gameshell-pack delta`).
//
// The present file is mapped, not read into memory; the patch is read and the result written in
// chunks. What the decoder holds besides is its window, at most the target's size and never more
// than 2^kMaxPatchWindowLog bytes (a frame asking for more is refused as a bad patch), so memory
// stays bounded whatever the file's size. The result is written to "<file>.patched" (opened with
// O_NOFOLLOW) and renamed over the file only when its size and MD5 are the list's; anything else
// leaves the file as it was and removes the temporary.
#include <cstdint>
#include <string>

// The largest window a patch may use: 128 MiB, zstd's own default limit for decoders.
inline constexpr int kMaxPatchWindowLog = 27;

struct PatchOutcome {
    enum class Kind {
        Applied,
        BaseMismatch,    // the present file is not the patch's base (missing, changed, a link)
        BadPatch,        // the patch does not decode, or decodes to more than the target's size
        TargetMismatch,  // it decodes, but not to the list's bytes
        NoSpace,         // the disk is full
        Write,           // the result cannot be written or moved into place
    };
    Kind kind = Kind::Applied;
    std::string message;  // "" when applied
    bool ok() const { return kind == Kind::Applied; }
};

// The suffix of the file a patch is written to before it is verified.
inline constexpr const char* kPatchedSuffix = ".patched";

// Rebuilds `file` (whose bytes must have `baseMd5`) with the patch in `patchFile` into the bytes
// of `targetMd5` and `targetSize`. Touches nothing but the three files; any thread.
PatchOutcome ApplyPatch(const std::string& file, const std::string& patchFile, const std::string& baseMd5,
                        const std::string& targetMd5, int64_t targetSize);
