#pragma once
// One entry of a file list: a content file, its digest and size, and where it is fetched from
// and stored.
#include <cstdint>
#include <string>

struct ResFileInfo {
    std::string name;       // path relative to the data folder, "/" as separator
    std::string md5;        // 32 lowercase hexadecimal digits
    int64_t size = 0;       // bytes
    int priority = 0;       // 0, 1: needed before the game starts; 2 and more: second package
    std::string fileUrl;    // download address
    std::string localfile;  // full local path
};
