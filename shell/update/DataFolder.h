#pragma once
// Writes and deletes inside the data folder. Names come from outside (file lists, scripts), and
// the folder itself may hold links planted behind the shell's back, so every path is resolved
// (links included) before it is written or deleted, and one that leaves the folder is refused.
//
// Files are written beside their target and renamed into place only when every byte reached the
// disk (the close included): a full disk or a killed process never leaves a short file under
// its final name.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace data_folder {

// True when `path`, with every link of the part that exists resolved, lies inside `folder`.
bool StaysInside(const std::string& folder, const std::string& path, std::string* why = nullptr);
// True when `path` names a place inside `folder` (by its text) but resolves outside it, through a
// link. A path outside the folder by its text is the caller's own choice and passes.
bool EscapesThroughLink(const std::string& folder, const std::string& path, std::string* why = nullptr);

// Checks the files of one pass over a list (an unpack, an update check): each folder is resolved
// once, as entries share folders, and each file itself is checked only when it is a link.
class Guard {
public:
    explicit Guard(std::string folder);
    // Creates the folder of `file` when missing. False, with `why`, when `file` would resolve
    // outside the folder (then nothing is created). When true, `fileStat` (if given) holds the
    // file's own lstat, all zero when nothing is there.
    bool Prepare(const std::string& file, std::string* why, struct stat* fileStat = nullptr);

private:
    // A folder as named, once resolved.
    struct Known {
        bool inside = false;
        bool existed = false;             // it was a folder when resolved: below it, a plain
        std::filesystem::path resolved;   // folder resolves to `resolved / name`
    };
    bool StaysInside(const std::string& path, std::string* why);
    Known Resolved(std::string_view named, bool walk, std::string* why);

    std::string folder_;
    std::string folderName_;  // folder_ without trailing slashes
    std::filesystem::path root_;  // the folder resolved, once
    bool rootResolved_ = false;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Known, Hash, std::equal_to<>> inside_;  // by folder, as named
    std::string_view lastFolder_;  // the folder asked last, a key of inside_ (lists come sorted)
    bool lastInside_ = false;
    bool haveLast_ = false;
};

struct WriteResult {
    bool ok = true;
    bool noSpace = false;  // the disk (or the quota) is full
    bool sourceMissing = false;  // there was nothing to copy: the source is not there
    std::string error;     // "" when ok
};

// Copies `from` to `to` through "<to>.part"; the result is ok only when all of `from` was written.
WriteResult CopyFile(const std::string& from, const std::string& to);
// Writes `bytes` to `to` through "<to>.part".
WriteResult WriteFile(const std::string& to, const std::string& bytes);

// Creates the folder of `file` when missing; false when that fails.
bool CreateFolderOf(const std::string& file);

}  // namespace data_folder
