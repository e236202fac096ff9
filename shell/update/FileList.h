#pragma once
// The file list "files.txt": a first line "appVersion|scriptVersion|resVersion", then one record
// "name|md5|size|priority" per file (docs/web.md, "File list").
//
// Names come from outside and become local paths: a name that is empty, absolute, or has a ".."
// segment (with "/" or "\" as separator) is rejected, never written or deleted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/update/ResFileInfo.h"

enum class FileListForm {
    Server,   // split at "\n"; empty lines skipped; the first line used as it is
    Shipped,  // read line by line, any line ending
};

struct FileList {
    bool hasHeader = false;
    std::string appVersion, scriptVersion, resVersion;
    std::vector<ResFileInfo> files;
    // One text per rejected line ("files.txt line 7: ..."), for the first 20 of them and then one
    // counting the rest, each quoting at most 200 bytes of the list; a list with errors must not
    // be taken as the content's description.
    std::vector<std::string> errors;
    bool ok() const { return hasHeader && errors.empty(); }
};

// A list longer than this is refused before it is parsed (the largest real lists are a few MiB).
constexpr size_t kMaxFileListBytes = size_t(64) << 20;
// The version query's answer is one short version text; a longer answer fails the query.
constexpr size_t kMaxVersionBytes = 4096;
// The largest size a record may state: beyond 2^53 bytes no file is real, and sums of up to a
// list's worth of such sizes stay far from overflowing 64 bits.
constexpr int64_t kMaxFileSize = int64_t(1) << 53;

// Time and memory grow linearly with the text; a text over kMaxFileListBytes yields one error.
FileList ParseFileList(std::string_view text, FileListForm form);

// a + b, held at INT64_MAX instead of overflowing (sizes are never negative).
inline int64_t AddSizes(int64_t a, int64_t b) { return b > INT64_MAX - a ? INT64_MAX : a + b; }

// One record line (trimmed first). False with `error` set when it is malformed or unsafe.
bool ParseFileRecord(std::string_view line, ResFileInfo& out, std::string& error);

// True when `name` is a relative path that stays inside the folder it is joined to.
bool IsSafeContentName(std::string_view name, std::string* why = nullptr);

// Trims spaces, tabs, carriage returns and line feeds at both ends.
std::string_view TrimSpace(std::string_view s);
