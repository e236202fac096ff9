/*
 * Decides whether a file still has an expected MD5 while hashing as rarely as possible. Find stats
 * the file and compares its size and modification time with those stored beside the digest in the
 * preferences, where the file's path is the key. Only a missing or outdated digest sends the
 * caller on to HashFile, which reports failure as text in its result. Finish then compares
 * digests, and keeps or drops the preference entry accordingly.
 */
#include "shell/config/Md5Cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "orvel/web/Md5Stream.h"

namespace md5_cache {
namespace {

Stamp StampOf(const struct stat& st) {
    // Folds seconds and nanoseconds into one number: 5 s and 7 ns become 5000000007.
    return Stamp{int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Closes the file however the hashing ends.
struct Fd {
    int fd;
    ~Fd() {
        // A failed open leaves -1 here, which must not reach close.
        if (fd >= 0) ::close(fd);
    }
};

struct DigestCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    DigestCtx() { EVP_DigestInit_ex(ctx, orvel::web::Md5Algorithm(), nullptr); }
    ~DigestCtx() { EVP_MD_CTX_free(ctx); }
    void Update(const void* data, size_t n) { EVP_DigestUpdate(ctx, data, n); }
    std::string Final() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, digest, &len);
        return orvel::web::DigestHex(digest, len);
    }
};

}  // namespace

Lookup Find(const std::string& file, const struct stat* linkStat) {
    Lookup found;
    Find(file, linkStat, found);
    return found;
}

void Find(const std::string& file, const struct stat* linkStat, Lookup& found) {
    found.Clear();
    struct stat st {};
    if (linkStat) st = *linkStat;
    else if (::lstat(file.c_str(), &st) != 0) return;
    // Anything that exists has type bits in its mode, so zero can only be the caller's "nothing
    // there" record.
    if (st.st_mode == 0) return;
    if (S_ISLNK(st.st_mode)) {
        found.link = true;
        // Overwrites the link's own data, so size and time below are those of the target, whose
        // bytes are the ones hashed.
        if (::stat(file.c_str(), &st) != 0) return;  // a dangling link names nothing
    }
    found.exists = true;
    if (!S_ISREG(st.st_mode)) return;
    found.regular = true;
    found.stamp = StampOf(st);

    // "md5|size|mtime", or the digest alone (entries written before the stamp was kept). Read in
    // place: a warm check looks up every file of the list.
    const std::string* stored = orvel::Prefs::FindString(file);
    if (!stored) return;
    std::string_view entry = *stored;
    size_t bar = entry.find('|');
    // With stamped left false, the digest is accepted without comparing stamps, and Finish
    // rewrites the entry with one.
    if (bar == std::string_view::npos) {
        found.digest = entry;
        return;
    }
    Stamp cached;
    const char* end = entry.data() + entry.size();
    auto size = std::from_chars(entry.data() + bar + 1, end, cached.size);
    // For "ab|12|34" the first parse must stop exactly at the second bar, giving size 12, and the
    // next gives time 34. If either number fails to parse, the entry is handled like one holding
    // the digest alone.
    found.stamped = size.ec == std::errc() && size.ptr != end && *size.ptr == '|' &&
                    std::from_chars(size.ptr + 1, end, cached.mtimeNs).ec == std::errc();
    // A stamp that differs means the file was changed behind the cache: hash it again.
    if (!found.stamped || cached == found.stamp) found.digest = entry.substr(0, bar);
}

Hashed HashFile(const std::string& file, const std::atomic<bool>* stop) {
    Hashed result;
    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        result.error = "md5file: cannot open " + file + ": " + std::strerror(errno);
        return result;
    }
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr size_t kChunk = 1 << 20;
    // Each thread keeps its own 1 MiB buffer, so workers can hash at the same time and no file
    // after the first costs an allocation.
    thread_local std::unique_ptr<char[]> buffer(new char[kChunk]);
    DigestCtx digest;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            result.error = "md5file: stopped hashing " + file;
            return result;
        }
        ssize_t n = ::read(in.fd, buffer.get(), kChunk);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data arrived; nothing was lost, so try
            // again.
            if (errno == EINTR) continue;
            result.error = "md5file: cannot read " + file + ": " + std::strerror(errno);
            return result;
        }
        digest.Update(buffer.get(), size_t(n));
    }
    result.digest = digest.Final();
    return result;
}

// Only an equal digest returns early with true; a missing file, a non-regular one, a failed read
// and a mismatch all fall through to Forget.
bool Finish(const std::string& file, const Lookup& found, const std::string& md5, const Hashed* hashed) {
    if (found.regular) {
        if (!found.NeedsHash()) {
            if (!found.stamped) Record(file, found.digest, found.stamp);
            if (found.digest == md5) return true;
        } else {
            Hashed here;
            // The local result outlives every use of the pointer in this branch.
            if (!hashed) hashed = &(here = HashFile(file));
            if (hashed->error.empty()) {
                // Uses the stamp taken before hashing: if the file is written meanwhile, its newer
                // time differs from the stored one and the next look-up asks for a new hash.
                Record(file, hashed->digest, found.stamp);
                if (hashed->digest == md5) return true;
            } else {
                // A file that cannot be read does not match: the update fetches it again.
                orvel::Log::Warning("content check: " + hashed->error + "; it counts as changed");
            }
        }
    }
    Forget(file);
    return false;
}

void Record(const std::string& file, const std::string& md5, const Stamp& stamp) {
    orvel::Prefs::SetString(file, md5 + "|" + std::to_string(stamp.size) + "|" + std::to_string(stamp.mtimeNs));
}

void Record(const std::string& file, const std::string& md5) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) Record(file, md5, StampOf(st));
    else Forget(file);
}

void Forget(const std::string& file) {
    if (orvel::Prefs::HasKey(file)) orvel::Prefs::DeleteKey(file);
}

}  // namespace md5_cache
