#include "shell/update/PackageAsset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "shell/platform/AppUtils.h"

namespace data_folder {

bool SaysNoSpace(const std::string& failure) {
    for (const char* name : {"ENOSPC", "EDQUOT"}) {
        size_t at = failure.find(name);
        // A whole word: "ENOSPC (No space...)", not a file named "xENOSPCy".
        while (at != std::string::npos) {
            size_t end = at + std::strlen(name);
            bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(failure[at - 1]));
            bool ends = end == failure.size() || !std::isalnum(static_cast<unsigned char>(failure[end]));
            if (starts && ends) return true;
            at = failure.find(name, end);
        }
    }
    return false;
}

WriteResult CopyPackageAsset(const std::string& name, const std::string& to, int64_t size) {
    std::string part = to + ".part";
    WriteResult r;
    r.ok = false;
    // Whatever is under the temporary name (a link planted there included) goes first: the
    // native copy follows links.
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
        r.error = "cannot remove " + part + ": " + std::strerror(errno);
        return r;
    }
    std::string failure;
    bool copied = AppUtils::CopyAssetsFileTellingWhy(name, part, true, failure);
    struct stat st {};
    bool there = ::lstat(part.c_str(), &st) == 0;
    if (!copied) {
        r.noSpace = SaysNoSpace(failure);
        // The package not holding the asset is a FileNotFoundException naming it; one that failed
        // to open the target says "open failed: EACCES (...)", and is a failed copy.
        r.sourceMissing = failure.find("FileNotFoundException") != std::string::npos &&
                          failure.find("open failed") == std::string::npos && !there;
        r.error = "cannot copy " + name + " out of the app package to " + to + (failure.empty() ? "" : ": " + failure);
    } else if (!there || !S_ISREG(st.st_mode) || int64_t(st.st_size) != size) {
        // The native copy said it copied, yet the file is not what the list says.
        r.error = to + " is not " + std::to_string(size) + " bytes after the copy out of the app package";
    } else if (::rename(part.c_str(), to.c_str()) != 0) {
        int e = errno;
        r.noSpace = e == ENOSPC || e == EDQUOT;
        r.error = "cannot write " + to + ": " + std::strerror(e);
    } else {
        return {};
    }
    ::unlink(part.c_str());
    return r;
}

}  // namespace data_folder
