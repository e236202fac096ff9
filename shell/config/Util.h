#pragma once
// The shell's utilities that scripts and the update flow share: content paths, MD5 digests with
// their persistent cache, file text and network state. The scripts' `Util` also carries the call
// bridge and the general operations of ScriptUtil (shell/script); its glue joins the two.
#include <string>
#include <string_view>

class Util {
public:
    // The writable data folder, ending with "/" (docs/web.md, "Content paths").
    static std::string DataPath();
    // The shipped content inside the app package, ending with "/". On Android it is a
    // "jar:file://" address, readable with a web request.
    static std::string AppContentPath();

    // MD5 (RFC 1321) of a file's bytes, as 32 lowercase hexadecimal digits. Throws
    // std::runtime_error when the file cannot be read.
    static std::string md5file(const std::string& file);
    static std::string md5(std::string_view source);

    // True when `file` exists and its digest equals `md5`; the digest comes from the persistent
    // cache, or is computed and cached. A cache entry holds the file's size and modification
    // time with the digest ("md5|size|mtime"): when either differs the file was changed behind
    // the cache and is hashed again. Entries of the digest-only form are trusted as before (and
    // get the size and time). A failed check drops the file's cache entry. A file that cannot be
    // read fails the check with a warning naming it.
    static bool CheckFileMd5(const std::string& file, const std::string& md5);
    // As CheckFileMd5, but a file without a cache entry (or whose entry is for other bytes on
    // disk) is taken to have `md5` (just copied from the app package) and is not hashed.
    static bool CacheFileMd5(const std::string& file, const std::string& md5);
    // Records `md5` as the digest of `file` as it is on disk now (just verified).
    static void RecordFileMd5(const std::string& file, const std::string& md5);

    // The whole file as text; "" when it cannot be read.
    static std::string GetFileText(const std::string& path);

    static bool NetAvailable();
    static bool IsWifi();
};
