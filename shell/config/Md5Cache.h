#pragma once
// The digest cache behind Util::CheckFileMd5, split into the two halves of a check so that the
// hashing in between can run elsewhere (on a worker thread):
//
//   md5_cache::Lookup found = md5_cache::Find(file);        // main thread: stat and cache entry
//   md5_cache::Hashed hashed = md5_cache::HashFile(file);   // any thread, when found.NeedsHash()
//   bool current = md5_cache::Finish(file, found, md5, &hashed);  // main thread
//
// Find and Finish touch the app's persistent store and run on its main thread; HashFile touches
// nothing but the file.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace md5_cache {

// The size and modification time that tie a cached digest to the bytes it was computed from.
struct Stamp {
    int64_t size = -1;
    int64_t mtimeNs = -1;
    bool operator==(const Stamp&) const = default;
};

struct Lookup {
    bool exists = false;   // the path names something (links followed)
    bool regular = false;  // ... a regular file; nothing else matches a digest
    bool link = false;     // the path itself is a symbolic link
    Stamp stamp;           // of the regular file
    std::string digest;    // the cached digest the file is compared with; "" when it must be hashed
    bool stamped = false;  // the cache entry carries the stamp (older entries hold the digest only)

    bool NeedsHash() const { return regular && digest.empty(); }
    // Back to nothing found, keeping the digest's buffer for the next look-up.
    void Clear() {
        std::string buffer = std::move(digest);
        buffer.clear();
        *this = Lookup{};
        digest = std::move(buffer);
    }
};

// A file's digest, or why it could not be read.
struct Hashed {
    std::string digest;  // 32 lowercase hexadecimal digits; "" on error
    std::string error;   // "md5file: cannot open <file>: <reason>", or "" when hashed
};

// The file as it is now, and what the cache holds for it. `linkStat`, when given, is the lstat
// of the file just taken (all zero when nothing is there), which saves taking it again.
Lookup Find(const std::string& file, const struct stat* linkStat = nullptr);
// The same into `found`, reusing its buffer (a check looks up thousands of files in a row).
void Find(const std::string& file, const struct stat* linkStat, Lookup& found);

// The MD5 of a file's bytes, read as a stream. A set `stop` abandons the file between chunks
// (the result then carries an error).
Hashed HashFile(const std::string& file, const std::atomic<bool>* stop = nullptr);

// Completes the check of `file` against `md5` from `found`: a file that needed a hash takes
// `hashed` (hashed here when null) and has it cached; a file that does not match, or is not
// there, loses its cache entry. True when the file is current.
bool Finish(const std::string& file, const Lookup& found, const std::string& md5, const Hashed* hashed = nullptr);

// Records `md5` for `file` with the stamp it has now; drops the entry when it is not a regular file.
void Record(const std::string& file, const std::string& md5);

// Records `md5` for `file` as it was when looked up.
void Record(const std::string& file, const std::string& md5, const Stamp& stamp);

// Drops the cache entry of `file`.
void Forget(const std::string& file);

}  // namespace md5_cache
