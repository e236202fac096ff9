#pragma once
// The content server of the dev servers: serves a folder over HTTP/1.1 (GET with Range and
// If-Range, ETag and Last-Modified, HEAD, keep-alive), answers the version query, echoes
// multipart uploads (keeping their files to be fetched back: the voice server of development)
// and stores posted crash reports. Misbehaviours let
// tests exercise the client's error paths (docs/devserver.md).
//
//   ContentServerOptions options;
//   options.root = "build/demo-content";
//   ContentServer server(options);
//   std::string error;
//   if (!server.Start(error)) ...;
//   ... http://127.0.0.1:<server.port()>/files.txt
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ContentServerOptions {
    std::string root;                  // the folder served at "/"
    std::string host = "127.0.0.1";
    uint16_t port = 0;                 // 0: any free port
    std::string versionPath = "/version";
    std::string versionText;           // the version query's answer; "" reads versionFile
    std::string versionFile;           // "" means <root>/version.txt
    // Where posted crash reports are stored (POST /crash-reports); "" refuses them.
    std::string reportsDir;
    // "" behaves; otherwise a comma-separated list of: ignore-range, truncate, corrupt, error500.
    std::string misbehave;
    // Log every request (method, target, range, status, body bytes) as an info line.
    bool logRequests = false;
    // File bodies go out at most this fast (bytes per second; 0: as fast as they can).
    uint64_t rateBytesPerSecond = 0;
    // Connections served at once (one thread each); more are answered 503 and closed.
    size_t maxConnections = 256;
    // Distinct crash reports kept in reportsDir (those there at the start included); more are
    // answered 507 and not stored.
    size_t maxReports = 10000;
};

// One part of a form posted to /upload, as received.
struct UploadedPart {
    std::string name;
    std::string fileName;  // "" for a plain field
    std::string contentType;
    std::string content;
};
using UploadedForm = std::vector<UploadedPart>;

class ContentServer {
public:
    explicit ContentServer(ContentServerOptions options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    bool Start(std::string& error);
    void Stop();
    uint16_t port() const;

    void SetMisbehave(const std::string& misbehave);  // thread-safe
    void SetVersionText(const std::string& text);     // thread-safe
    uint64_t requestCount() const;
    // Requests answered to the end, their log line written: a client may see its answer before.
    uint64_t answeredCount() const;
    // Bytes of file bodies sent so far.
    uint64_t bodyBytesSent() const;
    // The Range header of the latest file request ("" when it had none).
    std::string lastRange() const;

    // The forms posted to /upload (the latest kKeptUploads, at most kKeptUploadBytes of parts),
    // oldest first.
    std::vector<UploadedForm> uploads() const;
    static constexpr size_t kKeptUploads = 64;
    static constexpr size_t kKeptUploadBytes = 64u << 20;

    // Crash reports stored so far.
    uint64_t crashReportCount() const;

    static bool IsKnownMisbehave(const std::string& mode);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
