#pragma once
// An HTTP client that downloads one address into one file at a time. Its events come on the web
// worker thread, never on the main thread: progress after every write, then one completion.
//
//   orvel::web::FileClient client;
//   client.Start(url, "/data/x.bin.download", {
//       .progress = [](uint64_t received, int64_t announced) { ... },
//       .completed = [](const orvel::web::FileResult& r) { ... },
//   });
//
// The file is created (or truncated) when the transfer starts; with FileOptions::resume the bytes
// already in it are kept and only the rest is asked for (see there). A cancelled transfer raises
// no more events and the client is free again at once; destroying the client cancels and waits
// until no event of it is running.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvel::web {

enum class FileError {
    None,
    Network,    // no connection, reset, timeout, bad address
    Http,       // the server answered 400 or above
    NoSpace,    // the disk is full (or over quota)
    Write,      // the file cannot be created or written for another reason
};

struct FileResult {
    FileError error = FileError::None;
    std::string message;  // "" on success
    long status = 0;      // the HTTP status
    uint64_t bytes = 0;   // bytes in the file (those kept from before included)
    std::string md5;      // with FileOptions::md5: the digest of the file's bytes (32 hex digits)
    bool resumed = false; // bytes from an earlier transfer were kept
    bool ok() const { return error == FileError::None; }
};

struct FileEvents {
    // `received` counts the file's bytes, those kept from before included.
    std::function<void(uint64_t received, int64_t announced)> progress;
    std::function<void(const FileResult&)> completed;
    // Once, when the answer's body starts: what identifies this version of the file on the
    // server (a strong ETag, else Last-Modified; "" when it sent neither). Give it back as
    // FileOptions::ifRange to resume this version later.
    std::function<void(const std::string& validator)> validated;
};

struct FileOptions {
    bool md5 = false;  // digest the bytes as they are written
    // Keep the bytes already in the file and ask for the rest with a range request guarded by
    // "If-Range: <ifRange>": a server whose file changed since sends all of the new one, and the
    // file starts over, so two versions are never mixed. Without a validator the file starts over.
    // A file that already holds all the bytes (answered 416 with its full length) is complete.
    bool resume = false;
    std::string ifRange;
};

class FileClient {
public:
    FileClient();
    ~FileClient();
    FileClient(const FileClient&) = delete;
    FileClient& operator=(const FileClient&) = delete;

    // Starts downloading url into path. False (and no events) when a transfer is running.
    // Callable from any thread, from the client's own events included.
    bool Start(const std::string& url, const std::string& path, FileEvents events, FileOptions options = {});
    // Stops the running transfer; the partial file stays. No-op when idle.
    void Cancel();
    bool busy() const;
    // Cancels and refuses further transfers; returns once no event of the client runs.
    void Shutdown();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvel::web
