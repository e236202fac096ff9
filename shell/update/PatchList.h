#pragma once
// The patch list "patches.txt", beside "files.txt" in a content folder (docs/content-formats.md,
// "Patches"). A separate file, so clients that never ask for it see the file list unchanged:
//
//   gameshell-patches|1
//   lua64/lua_logic.orvel3d|<base md5>|<target md5>|<patch size>
//
// one line per patch, sorted by name and base. The patch itself lies at PatchPath(name, base).
// A patch turns the file whose bytes have the base MD5 into the file whose bytes have the target
// MD5; a client takes it only when the target equals the file list's MD5 for that name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PatchEntry {
    std::string name;      // the file it rebuilds, as in files.txt
    std::string baseMd5;   // the bytes it starts from
    std::string targetMd5; // the bytes it yields
    int64_t size = 0;      // the patch's own bytes
};

struct PatchList {
    std::vector<PatchEntry> patches;  // sorted by name and base
    // One text per line that was not taken ("patches.txt line 3: ..."); the other lines stand.
    std::vector<std::string> errors;
    // False when the first line is not a header this client reads: then nothing was taken.
    bool known = false;
};

inline constexpr const char* kPatchListName = "patches.txt";
inline constexpr const char* kPatchListHeader = "gameshell-patches|1";

// Where a patch lies, relative to the content folder: "patches/" + name + "." + base + ".zst".
std::string PatchPath(std::string_view name, std::string_view baseMd5);

// Lines split at "\n" (a "\r" before it is dropped), empty ones skipped.
PatchList ParsePatchList(std::string_view text);
// The text of a list, header first, entries sorted by name and base.
std::string WritePatchList(std::vector<PatchEntry> patches);

// The patch of `list` that rebuilds `name` from `baseMd5` into `targetMd5`; null when none does.
const PatchEntry* FindPatch(const PatchList& list, std::string_view name, std::string_view baseMd5,
                            std::string_view targetMd5);
