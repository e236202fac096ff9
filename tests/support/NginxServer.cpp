/*
 * Runs nginx as a child process from a private temp folder, and holds the file, port and
 * random-byte helpers. Start writes the configuration, forks nginx and polls until the port
 * accepts a connection, moving to another port when a try fails; Stop ends the child and reaps it.
 * The two share pid_, which is above zero just while there is a child left to reap, so Stop may be
 * called twice or without a Start. The destructor stops the server first and deletes its folder
 * after that.
 */
#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace test {
namespace {
constexpr const char* kNginx = "/usr/sbin/nginx";

// A completed TCP connect is enough to show that something listens. No HTTP is spoken, so the same
// check serves the TLS server.
bool CanConnect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

// The port in addr stays 0, which asks the kernel to pick an unused one; getsockname then reads
// back the choice.
uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// mt19937's sequence is fixed by the C++ standard, so equal n and seed give equal bytes
// everywhere. Each byte takes one draw, so with one seed a shorter result is a prefix of a longer
// one.
std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = char(rng() & 0xff);
    return out;
}

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "gameshell-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? made : tmpl;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

NginxServer::~NginxServer() {
    Stop();
    std::error_code ec;
    if (!prefix_.empty()) fs::remove_all(prefix_, ec);
}

bool NginxServer::Available() { return ::access(kNginx, X_OK) == 0; }

std::string NginxServer::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

bool NginxServer::Start(const std::string& root, std::string& error, bool tls) {
    tls_ = tls;
    if (!Available()) {
        error = std::string(kNginx) + " is missing; install Debian's nginx (scripts/install-deps)";
        return false;
    }
    std::string tmpl = (fs::temp_directory_path() / "gameshell-nginx-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        error = "cannot create a temp folder for nginx";
        return false;
    }
    prefix_ = tmpl;
    fs::create_directories(prefix_ + "/tmp");
    // nginx resolves a relative root against its own prefix, not against the test's working
    // directory.
    std::string absRoot = fs::absolute(root).string();
    if (tls) {
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " + prefix_ +
                          "/key.pem -out " + prefix_ + "/cert.pem > /dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            error = "openssl could not make a test certificate";
            return false;
        }
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        std::ofstream conf(prefix_ + "/nginx.conf", std::ios::trunc);
        // Started as root, nginx would run its workers as an unprivileged user, who cannot enter
        // folders that mkdtemp creates for the owner alone.
        if (::getuid() == 0) conf << "user root;\n";
        // Without "daemon off" nginx would fork away and the pid kept below would belong to a
        // process that has already exited.
        conf << "daemon off;\n"
                "worker_processes 1;\n"
                "pid "
             << prefix_ << "/nginx.pid;\n"
             << "error_log " << prefix_ << "/error.log warn;\n"
             << "events { worker_connections 512; }\n"
                "http {\n"
                "  access_log off;\n"
                "  default_type application/octet-stream;\n"
                "  types { text/plain txt; }\n"
                "  sendfile on;\n"
                "  tcp_nopush on;\n"
                "  keepalive_timeout 60;\n"
                "  keepalive_requests 100000;\n"
                "  client_max_body_size 64m;\n"
             << "  client_body_temp_path " << prefix_ << "/tmp/body;\n"
             << "  proxy_temp_path " << prefix_ << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << prefix_ << "/tmp/fastcgi;\n"
             << "  uwsgi_temp_path " << prefix_ << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << prefix_ << "/tmp/scgi;\n"
             << "  server {\n"
                "    listen 127.0.0.1:"
             << port_ << (tls ? " ssl" : "") << ";\n";
        if (tls) conf << "    ssl_certificate " << prefix_ << "/cert.pem;\n    ssl_certificate_key " << prefix_ << "/key.pem;\n";
        conf << "    root " << absRoot << ";\n"
             << "    location / { }\n"
                "  }\n"
                "}\n";
        // Closing flushes the configuration to disk before the child reads it.
        conf.close();
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string p = prefix_ + "/", c = prefix_ + "/nginx.conf", e = prefix_ + "/error.log";
            ::execl(kNginx, kNginx, "-p", p.c_str(), "-c", c.c_str(), "-e", e.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        pid_ = pid;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is reaped now, so its number may be reused; -1 keeps Stop from
                // signalling it.
                pid_ = -1;
                break;  // exited: the port was taken, or the configuration is bad
            }
            if (CanConnect(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Ends a child that ran for ten seconds without answering; does nothing when the child has
        // already exited.
        Stop();
    }
    std::ifstream log(prefix_ + "/error.log");
    std::stringstream s;
    s << log.rdbuf();
    error = "nginx did not start: " + s.str();
    return false;
}

void NginxServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Blocking until nginx is gone means that its port and files are free once Stop returns.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

}  // namespace test
