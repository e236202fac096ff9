#pragma once
// The opened archive of an asset bundle (libzip) with its checked index and parsed header;
// private to the bundle code. Not thread-safe: the worker of a background open owns it until it
// hands it over.
//
// A bundle from a file does not keep its file open: the index is read once, and each read opens
// the file again for as long as it takes (a swarm holds thousands of bundles, and a descriptor
// each would be thousands of descriptors). A file that changed on disk since the open (size or
// modification time) is refused rather than read against a stale index.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct zip;

namespace orvel {

class BundleArchive {
public:
    ~BundleArchive();

    static std::unique_ptr<BundleArchive> OpenFile(const std::string& path, std::string& error);
    static std::unique_ptr<BundleArchive> OpenMemory(std::string bytes, std::string& error);

    // Reads one whole entry; refuses sizes beyond the limits and checks the entry's CRC.
    bool Read(std::string_view file, std::string& out, std::string& error);
    // Reads and checks every entry, reporting progress by bytes (background opens).
    bool Verify(std::atomic<float>& progress, const std::atomic<bool>& cancelled, std::string& error);

    // What identifies an entry's content: its path in the bundle, size and CRC-32 ("" when absent).
    std::string ContentKey(std::string_view file) const;

    const std::string& origin() const { return origin_; }
    std::string bundleName;
    struct EntryInfo {
        std::string name, file, kind;
    };
    std::vector<EntryInfo> assets;
    struct SceneEntry {
        std::string name, file, navMesh;  // navMesh: entry path, or empty
    };
    std::vector<SceneEntry> scenes;

    // Archives alive right now (AssetBundle::OpenCount).
    static size_t Count();

private:
    BundleArchive();

    struct Indexed {
        uint64_t index;
        uint64_t size;
        uint32_t crc;
    };
    static std::string ZipErrorText(int code);
    bool ReadIndexed(const Indexed& at, std::string& out, std::string& error);
    bool ReadIndex(std::string& error);
    bool ParseHeader(const std::string& text, std::string& error);
    // A file archive between reads has no open zip; these open it for a stretch of reads.
    bool Reopen(std::string& error);
    void CloseFile();

    struct zip* zip_ = nullptr;
    std::string origin_;
    std::string path_;      // file archives: the file, opened again for each read
    uint64_t fileSize_ = 0;
    timespec fileTime_{};
    std::string bytes_;
    uint64_t totalBytes_ = 0;
    std::unordered_map<std::string, Indexed> index_;
};

}  // namespace orvel
