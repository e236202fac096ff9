#pragma once
// One entry of a file list: a content file, its digest and size, and where it is fetched from
// and stored.
#include <cstdint>
#include <optional>
#include <string>

// A patch fetched instead of the whole file: it rebuilds the file from the local copy, whose
// bytes have `baseMd5` (docs/update.md, "Patches instead of whole files").
struct FilePatch {
    std::string url;      // download address of the patch
    std::string baseMd5;  // the local copy it starts from
    int64_t size = 0;     // the patch's bytes
};

struct ResFileInfo {
    std::string name;       // path relative to the data folder, "/" as separator
    std::string md5;        // 32 lowercase hexadecimal digits
    int64_t size = 0;       // bytes
    int priority = 0;       // 0, 1: needed before the game starts; 2 and more: second package
    std::string fileUrl;    // download address
    std::string localfile;  // full local path
    std::optional<FilePatch> patch;  // when set, tried first; any failure falls back to fileUrl

    // The bytes a download of this entry fetches: the patch's when there is one.
    int64_t fetchSize() const { return patch ? patch->size : size; }
};
