/*
 * Makes signing key pairs and signs the files.txt of a built content folder, leaving the
 * cryptography to signed_release and handling the files around it. Both entry points check their
 * input before they write, and their output goes through Write, which replaces a file by renaming
 * a finished copy. The two meet on disk: SignContent takes the path of a private key file such as
 * the one MakeKeyPair writes.
 */
#include "tools/gameshell-pack/ReleaseSigning.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/update/SignedRelease.h"

namespace fs = std::filesystem;

namespace pack {

namespace {

bool Read(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool Write(const std::string& path, const std::string& bytes, mode_t mode, std::string& error) {
    std::string part = path + ".part";
    {
        // The inner scope and the explicit close come before the test of the stream, because a
        // full disk may show only when the buffer is flushed. The rename comes last, so the final
        // name gets complete bytes that already carry their mode.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
    }
    ::chmod(part.c_str(), mode);
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) error = "cannot write " + path + ": " + ec.message();
    return !ec;
}

}  // namespace

bool MakeKeyPair(const std::string& prefix, std::string& publicKey, std::string& error) {
    std::string privatePath = prefix + ".key", publicPath = prefix + ".pub";
    std::error_code ec;
    // Either half is enough to refuse: writing only the absent one would leave a .key and a .pub
    // that do not belong together.
    if (fs::exists(privatePath, ec) || fs::exists(publicPath, ec)) {
        error = privatePath + " or " + publicPath + " exists already; a key is not replaced (remove it first, or pick another name)";
        return false;
    }
    signed_release::KeyPair pair;
    if (!signed_release::GenerateKey(pair, error)) return false;
    if (fs::path parent = fs::path(privatePath).parent_path(); !parent.empty()) fs::create_directories(parent, ec);
    if (!Write(privatePath, pair.privatePem, 0600, error) || !Write(publicPath, pair.publicKey + "\n", 0644, error)) return false;
    publicKey = pair.publicKey;
    return true;
}

bool SignContent(const std::string& contentDir, const SignOptions& options, std::string& error) {
    std::string key, list;
    if (!Read(options.key, key)) {
        error = "cannot read the private key " + options.key;
        return false;
    }
    std::string listPath = (fs::path(contentDir) / "files.txt").string();
    if (!Read(listPath, list)) {
        error = "cannot read " + listPath + " (sign a built content folder)";
        return false;
    }
    if (options.expiresInDays <= 0) {
        error = "--expires-in-days must be at least 1";
        return false;
    }
    std::string version = options.version;
    if (version.empty()) version = fs::path(contentDir).lexically_normal().filename().string();
    // A trailing slash leaves filename() empty: "builds/v12/" has the parent path "builds/v12",
    // whose filename gives "v12".
    if (version.empty()) version = fs::path(contentDir).lexically_normal().parent_path().filename().string();
    // The day count is widened to time_t before the multiplication, so a large count does not
    // overflow int. The default of 90 days adds 7776000 seconds.
    std::time_t expires = std::time(nullptr) + std::time_t(options.expiresInDays) * 86400;
    std::string signature;
    if (!signed_release::SignList(key, list, version, expires, signature, error)) {
        error = options.key + ": " + error;
        return false;
    }
    return Write((fs::path(contentDir) / signed_release::kSignatureFile).string(), signature, 0644, error);
}

}  // namespace pack
