#include "shell/config/Util.h"

#include "orvel/web/Md5Stream.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "orvel/Application.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"

#include "shell/config/AppConst.h"

namespace {

// The folder word: AppConst.AppName lower-cased.
constexpr const char* kFolder = "gameshell";

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool DebugMode() { return AppConst::Current().DebugMode; }

std::string Hex(const unsigned char* digest, unsigned len) { return orvel::web::DigestHex(digest, len); }

const EVP_MD* Md5() { return orvel::web::Md5Algorithm(); }

struct DigestCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    DigestCtx() { EVP_DigestInit_ex(ctx, Md5(), nullptr); }
    ~DigestCtx() { EVP_MD_CTX_free(ctx); }
    void Update(const void* data, size_t n) { EVP_DigestUpdate(ctx, data, n); }
    std::string Final() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, digest, &len);
        return Hex(digest, len);
    }
};

// The size and modification time that tie a cached digest to the bytes it was computed from.
struct Stamp {
    int64_t size = -1;
    int64_t mtimeNs = -1;
    bool operator==(const Stamp&) const = default;
};

bool StatFile(const std::string& file, Stamp& stamp) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.size = int64_t(st.st_size);
    stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

struct CacheEntry {
    std::string md5;  // "" when there is none
    std::optional<Stamp> stamp;  // none for the digest-only form
};

CacheEntry ReadEntry(const std::string& file) {
    CacheEntry e;
    std::string text = orvel::Prefs::GetString(file);
    size_t bar = text.find('|');
    e.md5 = text.substr(0, bar);
    if (bar == std::string::npos) return e;
    Stamp st;
    if (std::sscanf(text.c_str() + bar, "|%" SCNd64 "|%" SCNd64, &st.size, &st.mtimeNs) == 2) e.stamp = st;
    return e;
}

void WriteEntry(const std::string& file, const std::string& md5, const Stamp& st) {
    orvel::Prefs::SetString(file, md5 + "|" + std::to_string(st.size) + "|" + std::to_string(st.mtimeNs));
}

}  // namespace

std::string Util::DataPath() {
    using orvel::Application;
    if (Application::isMobilePlatform()) return WithSlash(Application::persistentDataPath()) + kFolder + "/";
    // Development: straight from the app package's content.
    if (DebugMode()) return WithSlash(Application::streamingAssetsPath());
    // Desktop players keep their content beside the other persistent data.
    return WithSlash(Application::persistentDataPath()) + kFolder + "/";
}

std::string Util::AppContentPath() { return WithSlash(orvel::Application::streamingAssetsPath()); }

std::string Util::md5file(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("md5file: cannot open " + file + ": " + std::strerror(errno));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr size_t kChunk = 1 << 20;
    thread_local std::unique_ptr<char[]> buffer(new char[kChunk]);
    DigestCtx digest;
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), kChunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw std::runtime_error("md5file: cannot read " + file + ": " + std::strerror(e));
        }
        digest.Update(buffer.get(), size_t(n));
    }
    ::close(fd);
    return digest.Final();
}

std::string Util::md5(std::string_view source) {
    DigestCtx digest;
    digest.Update(source.data(), source.size());
    return digest.Final();
}

bool Util::CheckFileMd5(const std::string& file, const std::string& md5) {
    Stamp now;
    if (StatFile(file, now)) {
        CacheEntry cached = ReadEntry(file);
        if (cached.md5.empty() || (cached.stamp && *cached.stamp != now)) {
            try {
                cached.md5 = md5file(file);
                WriteEntry(file, cached.md5, now);
            } catch (const std::runtime_error& e) {
                // A file that cannot be read does not match: the update fetches it again.
                orvel::Log::Warning(std::string("content check: ") + e.what() + "; it counts as changed");
                cached.md5.clear();
            }
        } else if (!cached.stamp) {
            WriteEntry(file, cached.md5, now);
        }
        if (!cached.md5.empty() && cached.md5 == md5) return true;
    }
    if (orvel::Prefs::HasKey(file)) orvel::Prefs::DeleteKey(file);
    return false;
}

bool Util::CacheFileMd5(const std::string& file, const std::string& md5) {
    Stamp now;
    if (StatFile(file, now)) {
        CacheEntry cached = ReadEntry(file);
        if (cached.md5.empty() || (cached.stamp && *cached.stamp != now)) {
            cached.md5 = md5;
            WriteEntry(file, md5, now);
        } else if (!cached.stamp) {
            WriteEntry(file, cached.md5, now);
        }
        if (cached.md5 == md5) return true;
    }
    if (orvel::Prefs::HasKey(file)) orvel::Prefs::DeleteKey(file);
    return false;
}

void Util::RecordFileMd5(const std::string& file, const std::string& md5) {
    Stamp now;
    if (StatFile(file, now)) WriteEntry(file, md5, now);
    else if (orvel::Prefs::HasKey(file)) orvel::Prefs::DeleteKey(file);
}

std::string Util::GetFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Util::NetAvailable() {
    return orvel::Application::internetReachability() != orvel::NetworkReachability::NotReachable;
}

bool Util::IsWifi() {
    return orvel::Application::internetReachability() == orvel::NetworkReachability::ReachableViaLocalAreaNetwork;
}
