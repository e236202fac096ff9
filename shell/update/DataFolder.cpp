#include "shell/update/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace data_folder {

namespace {

WriteResult Failed(int e, const std::string& what) {
    WriteResult r;
    r.ok = false;
    r.noSpace = e == ENOSPC || e == EDQUOT;
    r.error = what + ": " + std::strerror(e);
    return r;
}

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Writes through `part` what `fill` produces, then renames it to `to`. `fill` returns 0 or an errno.
template <class Fill>
WriteResult WriteThrough(const std::string& to, Fill&& fill) {
    std::string part = to + ".part";
    // O_NOFOLLOW: a link planted under the temporary name is not written through.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Failed(errno, "cannot create " + part);
    int e = fill(fd);
    // A full disk may only show when the data is flushed at the close.
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && ::rename(part.c_str(), to.c_str()) != 0) e = errno;
    if (e != 0) {
        ::unlink(part.c_str());
        return Failed(e, "cannot write " + to);
    }
    return {};
}

// True when `target` (resolved) lies inside `root` (resolved), comparing whole segments:
// "/data/gameshell2" is not inside "/data/gameshell".
bool Within(const fs::path& root, const fs::path& target, const std::string& path, std::string* why) {
    auto r = root.begin(), t = target.begin();
    for (; r != root.end() && !r->empty(); ++r, ++t)
        if (t == target.end() || *r != *t) {
            if (why) *why = path + " resolves to " + target.string() + ", outside the data folder " + root.string();
            return false;
        }
    return true;
}

// `path` with every link of the part that exists resolved; false, with `why`, when that fails.
bool Resolve(const std::string& path, fs::path& resolved, std::string* why) {
    std::error_code ec;
    resolved = fs::weakly_canonical(path, ec);
    if (ec && why) *why = "cannot resolve " + path + ": " + ec.message();
    return !ec;
}

}  // namespace

bool StaysInside(const std::string& folder, const std::string& path, std::string* why) {
    fs::path root, target;
    return Resolve(folder, root, why) && Resolve(path, target, why) && Within(root, target, path, why);
}

bool EscapesThroughLink(const std::string& folder, const std::string& path, std::string* why) {
    fs::path root = fs::path(folder).lexically_normal(), target = fs::path(path).lexically_normal();
    auto r = root.begin(), t = target.begin();
    for (; r != root.end() && !r->empty(); ++r, ++t)
        if (t == target.end() || *r != *t) return false;
    return !StaysInside(folder, path, why);
}

Guard::Guard(std::string folder) : folder_(std::move(folder)), folderName_(folder_) {
    while (folderName_.size() > 1 && folderName_.back() == '/') folderName_.pop_back();
}

bool Guard::StaysInside(const std::string& path, std::string* why) {
    if (!rootResolved_) rootResolved_ = Resolve(folder_, root_, why);
    fs::path target;
    return rootResolved_ && Resolve(path, target, why) && Within(root_, target, path, why);
}

// `named` resolved: from its parent's resolution when it is a plain folder (no link) in a parent
// that was a folder, with one lstat; else, or with `walk`, by resolving every part of the path.
// A list of 10,000 files spans hundreds of folders, and a walk takes a dozen calls apiece.
Guard::Known Guard::Resolved(std::string_view named, bool walk, std::string* why) {
    if (!walk)
        if (auto it = inside_.find(named); it != inside_.end()) return it->second;
    Known known;
    std::string text(named);
    struct stat st {};
    size_t slash = named.rfind('/');
    std::string_view name = slash == std::string_view::npos ? named : named.substr(slash + 1);
    bool plain = !walk && !name.empty() && name != "." && name != ".." && slash != std::string_view::npos &&
                 slash >= folderName_.size() && named.substr(0, folderName_.size()) == folderName_ &&
                 named[folderName_.size()] == '/';
    Known parent;  // (why it is outside is told for `named`, not for its parent)
    if (plain) parent = Resolved(named.substr(0, slash), false, nullptr);
    if (plain && parent.existed && ::lstat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        known.existed = true;
        known.resolved = parent.resolved / name;
        known.inside = Within(root_, known.resolved, text, why);
    } else {
        if (!rootResolved_) rootResolved_ = Resolve(folder_, root_, why);
        known.inside = rootResolved_ && Resolve(text, known.resolved, why) && Within(root_, known.resolved, text, why);
        // The data folder itself may be a link; any other folder must be a plain one.
        bool self = named == folderName_;
        known.existed = known.inside && (self ? ::stat(text.c_str(), &st) : ::lstat(text.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
    }
    // Only what was there is remembered: a folder made later is resolved anew when asked.
    if (known.existed) inside_.insert_or_assign(std::move(text), known);
    return known;
}

bool Guard::Prepare(const std::string& file, std::string* why, struct stat* fileStat) {
    size_t slash = file.rfind('/');
    std::string_view folder(file.data(), slash == std::string::npos ? 0 : slash);
    if (!haveLast_ || folder != lastFolder_) {
        auto known = inside_.find(folder);
        if (known == inside_.end()) {
            bool inside = Resolved(folder, false, why).inside;
            std::error_code ec;
            // Resolved again once folders were made: one of them may be a link made meanwhile.
            if (inside && fs::create_directories(fs::path(file).parent_path(), ec)) inside = Resolved(folder, true, why).inside;
            known = inside_.find(folder);
            if (known == inside_.end()) known = inside_.emplace(std::string(folder), Known{}).first;
            known->second.inside = inside;
        }
        lastFolder_ = known->first;
        lastInside_ = known->second.inside;
        haveLast_ = true;
    }
    if (!lastInside_) {
        if (why && why->empty()) *why = file + " lies in a folder outside the data folder " + folder_;
        return false;
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) st = {};
    if (fileStat) *fileStat = st;
    if (S_ISLNK(st.st_mode)) return StaysInside(file, why);
    return true;
}

WriteResult CopyFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        int e = errno;
        WriteResult r = Failed(e, "cannot open " + from);
        r.sourceMissing = e == ENOENT;
        return r;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        int e = errno;
        ::close(in);
        return Failed(e, "cannot read " + from);
    }
    bool readFailed = false;
    WriteResult r = WriteThrough(to, [&](int out) {
        char buffer[1 << 16];
        off_t copied = 0;
        for (;;) {
            ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                readFailed = true;
                return errno;
            }
            if (n == 0) break;
            if (!WriteAll(out, buffer, size_t(n))) return errno;
            copied += n;
        }
        return copied == st.st_size ? 0 : EIO;  // the source changed under the copy
    });
    ::close(in);
    if (readFailed) r.error = "cannot read " + from + " (" + r.error + ")";
    return r;
}

WriteResult WriteFile(const std::string& to, const std::string& bytes) {
    return WriteThrough(to, [&](int out) { return WriteAll(out, bytes.data(), bytes.size()) ? 0 : errno; });
}

bool CreateFolderOf(const std::string& file) {
    std::error_code ec;
    fs::path folder = fs::path(file).parent_path();
    if (folder.empty()) return true;
    fs::create_directories(folder, ec);
    return !ec;
}

}  // namespace data_folder
