// The dev server's HTTP side as a client on loopback sees it: request heads, Range and If-Range,
// multipart uploads and crash reports, any bytes on one connection. Every answer is an HTTP/1.1
// status line; the server keeps serving (a plain request still gets the file), and what it
// stores stays inside its folders.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "orvel/Log.h"
#include "tools/gameshell-devserver/ContentServer.h"

namespace fs = std::filesystem;

namespace {

struct Server {
    fs::path root;
    std::unique_ptr<ContentServer> server;
    uint64_t inputs = 0;
};

Server& Setup() {
    static Server s = [] {
        orvel::Log::SetConsoleEnabled(false);
        Server s;
        s.root = fs::temp_directory_path() / ("fuzz-devserver-" + std::to_string(::getpid()));
        fs::create_directories(s.root / "www");
        std::ofstream(s.root / "www/a.txt") << "0123456789abcdef";
        std::ofstream(s.root / "www/version.txt") << "3";
        std::ofstream(s.root / "www/empty.txt");
        ContentServerOptions o;
        o.root = (s.root / "www").string();
        o.reportsDir = (s.root / "reports").string();
        s.server = std::make_unique<ContentServer>(o);
        std::string error;
        if (!s.server->Start(error)) std::abort();
        return s;
    }();
    return s;
}

// Sends the bytes on a fresh connection, ends the sending side and reads what comes back.
std::string Exchange(uint16_t port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close early on a bad head
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) std::abort();  // the server must end the exchange
        char chunk[16 * 1024];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, size_t(n));
    }
    ::close(fd);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Server& s = Setup();
    std::string answer = Exchange(s.server->port(), std::string(reinterpret_cast<const char*>(data), size));
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0) std::abort();
    if (++s.inputs % 256 == 0) {
        std::string plain = Exchange(s.server->port(), "GET /a.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (plain.rfind("HTTP/1.1 200 ", 0) != 0 || plain.find("\r\n\r\n0123456789abcdef") == std::string::npos) std::abort();
        // Stored reports stay under their folder; clear them so a long run does not fill the disk.
        std::error_code ec;
        for (auto& e : fs::directory_iterator(s.root, ec))
            if (e.path().filename() != "www" && e.path().filename() != "reports") std::abort();
        fs::remove_all(s.root / "reports", ec);
    }
    return 0;
}
