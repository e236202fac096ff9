#pragma once
// A real nginx (Debian's /usr/sbin/nginx) serving a folder on a free loopback port, with its own
// prefix, configuration, pid file, logs and temp folders under a private temp folder. Range
// requests and keep-alive are on, as nginx has them by default.
//
//   test::NginxServer nginx;
//   std::string error;
//   ASSERT_TRUE(nginx.Start(folder, error)) << error;
//   fetch(nginx.Url("files.txt"));
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace test {

class NginxServer {
public:
    NginxServer() = default;
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    static bool Available();  // /usr/sbin/nginx exists

    // With tls, it listens for HTTPS with a fresh self-signed certificate (for checks that the
    // client refuses it).
    bool Start(const std::string& root, std::string& error, bool tls = false);
    void Stop();
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/" + path
    std::string Url(const std::string& path = "") const;

private:
    bool tls_ = false;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string prefix_;
};

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A free loopback TCP port (bound and released; a server should bind it at once).
uint16_t FreePort();
// Writes bytes to a file, creating its folders.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t n, uint32_t seed = 1);

}  // namespace test
