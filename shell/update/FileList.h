#pragma once
// The file list "files.txt": a first line "appVersion|scriptVersion|resVersion", then one record
// "name|md5|size|priority" per file (docs/web.md, "File list").
//
// Names come from outside and become local paths: a name that is empty, absolute, or has a ".."
// segment (with "/" or "\" as separator) is rejected, never written or deleted.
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
    // One text per rejected line ("files.txt line 7: ..."); a list with errors must not be
    // taken as the content's description.
    std::vector<std::string> errors;
    bool ok() const { return hasHeader && errors.empty(); }
};

FileList ParseFileList(std::string_view text, FileListForm form);

// One record line (trimmed first). False with `error` set when it is malformed or unsafe.
bool ParseFileRecord(std::string_view line, ResFileInfo& out, std::string& error);

// True when `name` is a relative path that stays inside the folder it is joined to.
bool IsSafeContentName(std::string_view name, std::string* why = nullptr);

// Trims spaces, tabs, carriage returns and line feeds at both ends.
std::string_view TrimSpace(std::string_view s);
