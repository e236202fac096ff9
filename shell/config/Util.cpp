#include "shell/config/Util.h"

#include "orvel/web/Md5Stream.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "orvel/Application.h"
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

bool Exists(const std::string& file) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    if (Exists(file)) {
        std::string cached = orvel::Prefs::GetString(file);
        if (cached.empty()) {
            cached = md5file(file);
            orvel::Prefs::SetString(file, cached);
        }
        if (cached == md5) return true;
    }
    orvel::Prefs::DeleteKey(file);
    return false;
}

bool Util::CacheFileMd5(const std::string& file, const std::string& md5) {
    if (Exists(file)) {
        std::string cached = orvel::Prefs::GetString(file);
        if (cached.empty()) {
            cached = md5;
            orvel::Prefs::SetString(file, cached);
        }
        if (cached == md5) return true;
    }
    orvel::Prefs::DeleteKey(file);
    return false;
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
