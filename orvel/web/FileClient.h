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
// The file is created (or truncated) when the transfer starts. A cancelled transfer raises no
// more events and the client is free again at once; destroying the client cancels and waits until
// no event of it is running.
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
    uint64_t bytes = 0;   // bytes written to the file
    std::string md5;      // with FileOptions::md5: the digest of the bytes written (32 hex digits)
    bool ok() const { return error == FileError::None; }
};

struct FileEvents {
    std::function<void(uint64_t received, int64_t announced)> progress;
    std::function<void(const FileResult&)> completed;
};

struct FileOptions {
    bool md5 = false;  // digest the bytes as they are written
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
