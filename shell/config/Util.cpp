/*
 * Gives scripts and the update flow static helpers that keep no state of their own. The paths come
 * from the platform and the debug setting, and the network answers from the engine at each call.
 * The digest checks delegate to md5_cache, running its look-up and completion back to back on the
 * calling thread.
 */
#include "shell/config/Util.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "orvel/Application.h"
#include "orvel/web/Md5Stream.h"

#include "shell/config/AppConst.h"
#include "shell/config/Md5Cache.h"

namespace {

// The folder word: AppConst.AppName lower-cased.
constexpr const char* kFolder = "gameshell";

std::string WithSlash(std::string path) {
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool DebugMode() { return AppConst::Current().DebugMode; }

}  // namespace

std::string Util::DataPath() {
    using orvel::Application;
    // Tested first, so debug mode has no effect on mobile: a persistent path "/data/app" gives
    // "/data/app/gameshell/" either way.
    if (Application::isMobilePlatform()) return WithSlash(Application::persistentDataPath()) + kFolder + "/";
    // Development: straight from the app package's content.
    if (DebugMode()) return WithSlash(Application::streamingAssetsPath());
    // Desktop players keep their content beside the other persistent data.
    return WithSlash(Application::persistentDataPath()) + kFolder + "/";
}

std::string Util::AppContentPath() { return WithSlash(orvel::Application::streamingAssetsPath()); }

std::string Util::md5file(const std::string& file) {
    md5_cache::Hashed hashed = md5_cache::HashFile(file);
    // HashFile reports errors as text; this turns them into the exception callers of md5file
    // expect.
    if (!hashed.error.empty()) throw std::runtime_error(hashed.error);
    return hashed.digest;
}

std::string Util::md5(std::string_view source) { return orvel::web::Md5Stream::Of(source.data(), source.size()); }

bool Util::CheckFileMd5(const std::string& file, const std::string& md5) {
    // No digest is passed in, so Finish hashes the file here when the cache cannot answer.
    return md5_cache::Finish(file, md5_cache::Find(file), md5);
}

bool Util::CacheFileMd5(const std::string& file, const std::string& md5) {
    md5_cache::Lookup found = md5_cache::Find(file);
    if (found.regular) {
        // Nothing usable is cached, so md5 is recorded unchecked. A cached digest is compared
        // instead, and a mismatch drops the entry, which makes the next CheckFileMd5 hash the
        // file.
        if (found.NeedsHash()) {
            md5_cache::Record(file, md5, found.stamp);
            return true;
        }
        if (!found.stamped) md5_cache::Record(file, found.digest, found.stamp);
        if (found.digest == md5) return true;
    }
    md5_cache::Forget(file);
    return false;
}

void Util::RecordFileMd5(const std::string& file, const std::string& md5) { md5_cache::Record(file, md5); }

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
