/*
 * Serves the files under one root directory over HTTP, with byte ranges, a version text, form
 * uploads and posted crash reports, and can misbehave on request to exercise a client. Start binds
 * the socket and launches AcceptLoop, which gives each accepted connection a detached thread
 * running Serve. Serve alternates between ReadRequest and one handler until the handler says the
 * connection must close. Handlers share the Impl state, guarded by its mutex or held in atomics,
 * while t_exchange tallies the bytes of the current answer per thread. Stop must see the
 * connection set empty before the Impl can go away, because the detached threads use it.
 */
#include "tools/gameshell-devserver/ContentServer.h"

// A small HTTP/1.1 server of its own: the query of the shell's version request carries a second
// "?", which cpp-httplib's request parser refuses (400), and file bodies go out with sendfile.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <sstream>
#include <thread>

#include "orvel/Log.h"
#include "orvel/Text.h"
#include <vector>

namespace fs = std::filesystem;

namespace {

// Modes are a comma-separated list compared item by item without trimming, so "truncate,corrupt"
// holds two modes but "truncate, corrupt" holds "truncate" and " corrupt", and the second matches
// nothing.
bool HasMode(const std::string& list, const std::string& mode) {
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ','))
        if (item == mode) return true;
    return false;
}

// The extension is compared case-sensitively, so "a.PNG" falls through to application/octet-stream
// like any unlisted type.
std::string MimeOf(const std::string& path) {
    auto ext = fs::path(path).extension().string();
    if (ext == ".txt") return "text/plain";
    if (ext == ".json") return "application/json";
    if (ext == ".html") return "text/html";
    if (ext == ".png") return "image/png";
    return "application/octet-stream";
}

int FromHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each %XX into one byte, for example "%41" into 'A' (4 * 16 + 1 = 65). A '%' without two
// hexadecimal digits after it fails the whole path. A '+' is left as it is, since this decodes
// paths and not form fields.
bool PercentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%') {
            if (i + 2 >= in.size()) return false;
            int h = FromHex(in[i + 1]), l = FromHex(in[i + 2]);
            if (h < 0 || l < 0) return false;
            out += char(h * 16 + l);
            i += 2;
        } else {
            out += in[i];
        }
    }
    return true;
}

// The request path as a file under root; false when it would leave root.
bool ResolveUnder(const std::string& root, const std::string& rawPath, fs::path& out) {
    // Decoding comes before the checks, so "%2e%2e" is judged as ".." and not as a
    // harmless-looking name. An embedded NUL is refused because c_str() would later cut the path
    // short there.
    std::string path;
    if (!PercentDecode(rawPath, path) || path.find('\0') != std::string::npos) return false;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    // Normalising folds inner steps first: "a/../b" becomes "b" and passes, while "a/../../b"
    // becomes "../b" and is refused by the loop below. Leading slashes had to go before this,
    // because joining root with an absolute path would discard root.
    fs::path p = fs::path(path).lexically_normal();
    if (p.is_absolute()) return false;
    for (auto& part : p)
        if (part == "..") return false;
    out = fs::path(root) / p;
    return true;
}

struct Request {
    std::string method, target, path, version;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    // The name must be given in lower case, as the keys are stored. A missing header and an empty
    // one both come back as "".
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

// What one exchange sent, for the request log. Every connection is served on its own thread.
struct Exchange {
    int status = 0;
    uint64_t headBytes = 0;
    uint64_t sent = 0;
};
// Being thread_local, it needs no lock. Serve resets it before each request is handled, SendHead
// and the senders fill it, and RequestLog reads it at the end.
thread_local Exchange t_exchange;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a hung-up peer into an
// error return instead of SIGPIPE. After false the answer may be partly sent, so the caller has to
// close the connection.
bool SendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        t_exchange.sent += uint64_t(w);
        data += w;
        n -= size_t(w);
    }
    return true;
}

// One range of a "bytes=" header against a file of `size` bytes. 0: no usable range (serve all),
// 1: the range [first, last], -1: not satisfiable.
int ParseRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last) {
    if (header.rfind("bytes=", 0) != 0) return 0;
    std::string spec = orvel::text::Trim(header.substr(6));
    if (spec.find(',') != std::string::npos) return 0;  // several ranges: answer with the whole file
    auto dash = spec.find('-');
    if (dash == std::string::npos) return 0;
    std::string a = orvel::text::Trim(spec.substr(0, dash)), b = orvel::text::Trim(spec.substr(dash + 1));
    try {
        // The suffix form asks for the last n bytes: "bytes=-200" on 1000 bytes gives 800 to 999.
        // An n of at least the file size starts at 0 and so covers the whole file.
        if (a.empty()) {
            if (b.empty()) return 0;
            uint64_t n = std::stoull(b);
            if (n == 0) return -1;
            first = n >= size ? 0 : size - n;
            last = size - 1;
        } else {
            first = std::stoull(a);
            // An open or overlong end is clamped to the last byte: "bytes=900-5000" on 1000 bytes
            // gives 900 to 999. A start of 1000 is already past the end and gives -1.
            last = b.empty() ? size - 1 : std::min<uint64_t>(std::stoull(b), size - 1);
            if (first >= size || first > last) return -1;
        }
    } catch (...) {
        return 0;
    }
    // No range fits an empty file. For a suffix range size - 1 has wrapped around by now, but the
    // caller does not use first and last when it gets -1.
    return size == 0 ? -1 : 1;
}

// What identifies a version of a file: its modification time and size, as nginx forms them.
std::string ETagOf(const struct stat& st) {
    // Both numbers are in hexadecimal and the quotes belong to the tag: time 1700000000 and size
    // 4096 give "6553f100-1000". ServeFile compares If-Range with this exact text, quotes
    // included.
    char buf[64];
    std::snprintf(buf, sizeof buf, "\"%llx-%llx\"", (unsigned long long)st.st_mtime, (unsigned long long)st.st_size);
    return buf;
}

// gmtime_r writes into a local struct, so connection threads can format dates at the same time;
// plain gmtime shares one static buffer.
std::string HttpDate(time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

}  // namespace

// The mutex guards the misbehave and version texts, lastRange, connections, the uploads with their
// counter, and the crash report bookkeeping. The options are filled in by the constructor and then
// read without a lock, so they must not change once the server runs.
struct ContentServer::Impl {
    ContentServerOptions options;
    int listenFd = -1;
    int port = 0;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::string misbehave;
    std::string versionText;
    std::string lastRange;
    // Sockets now being served. AcceptLoop inserts one before its thread starts and Serve erases
    // it just before closing, so Stop can shut down every entry without hitting a reused
    // descriptor number.
    std::set<int> connections;
    std::condition_variable idle;  // signalled when the last connection ends
    std::atomic<uint64_t> requests{0};
    mutable std::atomic<uint64_t> answered{0};  // requests whose answer went out and whose line is logged
    std::deque<std::pair<uint64_t, UploadedForm>> uploads;  // by upload number
    // Incremented before use, so the first upload is number 1. Numbers are not reused when old
    // uploads are dropped, and a stale /uploads/N address therefore finds nothing instead of
    // another form.
    uint64_t uploadCount = 0;
    uint64_t crashReports = 0;  // under mutex
    std::set<std::string> keptReports;  // "appId/name" of every report in reportsDir, under mutex
    std::atomic<bool> refusing{false};  // a refusal was logged; cleared once a connection ends
    // Grows only in the sendfile loop of ServeFile, so heads, error texts, the version text and
    // kept uploads are not counted.
    std::atomic<uint64_t> bodyBytes{0};

    std::string Misbehave() const {
        std::lock_guard lock(mutex);
        return misbehave;
    }

    std::string Version() const {
        {
            // A text that was set wins over the file. The lock ends with this block so that the
            // file is read without holding up other threads.
            std::lock_guard lock(mutex);
            if (!versionText.empty()) return versionText;
        }
        std::string file = options.versionFile.empty() ? (fs::path(options.root) / "version.txt").string() : options.versionFile;
        // The file is opened anew for each version request, so an edit shows up without a restart.
        // A file that cannot be opened yields an empty text, still answered with 200.
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void AcceptLoop() {
        for (;;) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Stop sets the flag before it shuts the listening socket down, so the failure
                // this causes is recognised here as the normal end of the loop.
                if (stopping) return;
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            // Head and body go out in separate writes; without TCP_NODELAY a small body could wait
            // for the acknowledgement of the head.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Held to the end of this round. Checking stopping under the mutex means that a
            // connection is either in the set when Stop walks it or closed here, and a new thread
            // cannot erase its entry before this round is over.
            std::lock_guard lock(mutex);
            if (stopping) {
                ::close(fd);
                return;
            }
            // Counts the connections being served, idle keep-alive ones included. Refuse runs
            // under the mutex here, which is why it sends with MSG_DONTWAIT: a slow client must
            // not stall the whole server.
            if (connections.size() >= options.maxConnections) {
                Refuse(fd, "503 Service Unavailable", "the dev server serves " + std::to_string(options.maxConnections) +
                                                          " connections at once; try again\n");
                continue;
            }
            connections.insert(fd);
            try {
                // Detached threads cannot be joined, so the connections set and the idle condition
                // stand in for a join.
                std::thread([this, fd] { Serve(fd); }).detach();
            } catch (const std::system_error& e) {
                // No thread for it (the process is at its limit): this connection only is refused.
                connections.erase(fd);
        refusing = false;
                Refuse(fd, "503 Service Unavailable", std::string("the dev server cannot serve more now: ") + e.what() + "\n");
            }
        }
    }

    // Answers a connection that is not served and closes it (said once per burst in the log).
    void Refuse(int fd, const std::string& status, const std::string& text) {
        std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        if (!refusing.exchange(true)) orvel::Log::Warning("gameshell-devserver: refused a connection: " + orvel::text::Trim(text));
    }

    // Reads one request head (and body) from the connection; false when it ends or is malformed.
    bool ReadRequest(int fd, std::string& buffer, Request& req, bool& bad) {
        // Tells the two kinds of false apart: with bad set Serve answers 400, otherwise it closes
        // silently, as for a timeout or a client that hung up.
        bad = false;
        size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            // Checked before each read, so the buffer can exceed 64 KiB by up to one 16 KiB chunk
            // before a head without an end is rejected.
            if (buffer.size() > 64 * 1024) {
                bad = true;
                return false;
            }
            // Idle keep-alive connections close after 30 seconds.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) return false;
            char chunk[16 * 1024];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, size_t(n));
        }
        std::string head = buffer.substr(0, headEnd);
        // Only the head and its blank line are removed. What was read beyond them is the start of
        // the body or of the next request, and the caller keeps the buffer between calls for that
        // reason.
        buffer.erase(0, headEnd + 4);
        std::istringstream lines(head);
        std::string line;
        std::getline(lines, line);
        line = orvel::text::Trim(line);
        // Splitting at the first and the last space lets a target contain spaces itself. A line
        // with fewer than two spaces is malformed.
        auto s1 = line.find(' '), s2 = line.rfind(' ');
        if (s1 == std::string::npos || s2 == s1) {
            bad = true;
            return false;
        }
        req = Request{};
        req.method = line.substr(0, s1);
        req.target = line.substr(s1 + 1, s2 - s1 - 1);
        req.version = line.substr(s2 + 1);
        // The path ends at the first "?", so further ones simply stay in the target. Without a "?"
        // find returns npos and the whole target is the path.
        req.path = req.target.substr(0, req.target.find('?'));
        while (std::getline(lines, line)) {
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            // getline leaves the "\r" at the end of each line, which has to be trimmed off for the
            // values to compare equal later. If a header is repeated, the last one wins; lines
            // without a colon are skipped.
            req.headers[orvel::text::Lower(orvel::text::Trim(line.substr(0, colon)))] = orvel::text::Trim(line.substr(colon + 1));
        }
        if (!req.Header("transfer-encoding").empty()) {
            bad = true;  // chunked uploads are not needed by the shell
            return false;
        }
        size_t length = 0;
        if (auto cl = req.Header("content-length"); !cl.empty()) {
            try {
                length = std::stoull(cl);
            } catch (...) {
                bad = true;
                return false;
            }
        }
        // Bodies are held in memory, so their length is capped at 64 MiB (67108864 bytes, itself
        // still allowed) before any more of the body is read.
        if (length > (64u << 20)) {
            bad = true;
            return false;
        }
        while (buffer.size() < length) {
            char chunk[64 * 1024];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, size_t(n));
        }
        // Takes exactly length bytes, leaving a pipelined next request at the front of the buffer.
        // Without a Content-Length the body is empty.
        req.body = buffer.substr(0, length);
        buffer.erase(0, length);
        return true;
    }

    static std::string StatusText(int status) {
        switch (status) {
            case 200: return "OK";
            case 206: return "Partial Content";
            case 400: return "Bad Request";
            case 404: return "Not Found";
            case 405: return "Method Not Allowed";
            case 416: return "Range Not Satisfiable";
            case 500: return "Internal Server Error";
            case 503: return "Service Unavailable";
            case 507: return "Insufficient Storage";
            default: return "Status";
        }
    }

    bool SendHead(int fd, int status, uint64_t length, const std::string& type, bool keepAlive,
                  const std::string& extra = "") {
        std::string h = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
        h += "Content-Length: " + std::to_string(length) + "\r\n";
        if (!type.empty()) h += "Content-Type: " + type + "\r\n";
        // Each extra header must bring its own "\r\n", because the next line is appended directly
        // after it.
        h += extra;
        h += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        h += "\r\n";
        t_exchange.status = status;
        // Set before sending, as the value that sent reaches once the head is out. If sending
        // breaks off within the head, sent stays below it and RequestLog reports 0 body bytes.
        t_exchange.headBytes = t_exchange.sent + h.size();
        return SendAll(fd, h.data(), h.size());
    }

    // For HEAD the Content-Length still states the size of the text, but the text itself is left
    // out. The result says only whether sending worked; callers combine it with keepAlive.
    bool SendText(int fd, int status, const std::string& text, bool keepAlive, bool head) {
        if (!SendHead(fd, status, text.size(), "text/plain", keepAlive)) return false;
        return head || SendAll(fd, text.data(), text.size());
    }

    // Returns whether the connection stays open.
    bool ServeFile(int fd, const Request& req, bool keepAlive) {
        bool head = req.method == "HEAD";
        // One copy is taken for the whole answer, so a SetMisbehave during a transfer affects the
        // next file request and not this one.
        std::string mode = Misbehave();
        std::string range = req.Header("range");
        {
            // Recorded before anything can fail, so it also reflects requests answered with 404 or
            // 500. A request without a Range header sets it to the empty string.
            std::lock_guard lock(mutex);
            lastRange = range;
        }
        if (HasMode(mode, "error500")) return SendText(fd, 500, "misbehaving: error500\n", keepAlive, head) && keepAlive;
        fs::path file;
        struct stat st;
        if (!ResolveUnder(options.root, req.path, file) || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return SendText(fd, 404, "not found\n", keepAlive, head) && keepAlive;
        int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return SendText(fd, 404, "not found\n", keepAlive, head) && keepAlive;
        uint64_t size = uint64_t(st.st_size), first = 0, last = size ? size - 1 : 0;
        std::string etag = ETagOf(st), modified = HttpDate(st.st_mtime);
        // A range guarded by another version than this one gets the whole file.
        std::string ifRange = req.Header("if-range");
        // If-Range may carry either the tag or the date, and both are compared as plain text with
        // what this server sends. A client resuming after the file changed therefore does not join
        // pieces of two versions.
        bool current = ifRange.empty() || ifRange == etag || ifRange == modified;
        int ranged = HasMode(mode, "ignore-range") || !current ? 0 : ParseRange(range, size, first, last);
        bool ok;
        if (ranged < 0) {
            ::close(in);
            // The star form tells the client the real size, so that it can ask again with a range
            // that fits.
            std::string extra = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
            ok = SendHead(fd, 416, 0, "", keepAlive, extra);
            return ok && keepAlive;
        }
        // Both ends are inclusive: 150 to 199 makes 50 bytes. An empty file needs its own case,
        // since first and last are both 0 there and the formula would give 1.
        uint64_t length = size == 0 ? 0 : last - first + 1;
        std::string extra = "Accept-Ranges: bytes\r\nETag: " + etag + "\r\nLast-Modified: " + modified + "\r\n";
        if (ranged > 0)
            extra += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n";
        ok = SendHead(fd, ranged > 0 ? 206 : 200, length, MimeOf(file.string()), keepAlive, extra);
        if (ok && !head && length > 0) {
            // "truncate": the connection ends after half of the body.
            uint64_t send = HasMode(mode, "truncate") ? length / 2 : length;
            off_t offset = off_t(first);
            // Inverts all bits of the first byte sent, for example 0x41 to 0xbe, and leaves the
            // length right, so only a check of the content can notice. That byte goes out by
            // itself and sendfile continues one byte further on.
            if (HasMode(mode, "corrupt")) {
                char c;
                if (::pread(in, &c, 1, offset) == 1) {
                    c = char(c ^ 0xff);
                    ok = SendAll(fd, &c, 1);
                    ++offset;
                    --send;
                }
            }
            // With a rate: slices of a twentieth of a second, each sent on its time.
            uint64_t rate = options.rateBytesPerSecond, slice = rate ? std::max<uint64_t>(rate / 20, 1) : (1u << 30);
            // Each slice is due at start plus sent / rate, so one late slice does not delay all
            // that follow. At 1000000 bytes per second a slice is 50000 bytes and the second is
            // due after 0.05 seconds. Rates below 20 still get a slice of 1 byte.
            auto start = std::chrono::steady_clock::now();
            uint64_t sent = 0;
            while (ok && send > 0) {
                if (rate) std::this_thread::sleep_until(start + std::chrono::duration<double>(double(sent) / double(rate)));
                // sendfile moves offset forward by what it sent, which may be less than asked. A
                // result of 0 means the file became shorter than the length already announced, so
                // the connection has to end.
                ssize_t n = ::sendfile(fd, in, &offset, size_t(std::min<uint64_t>(send, slice)));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) ok = false;
                else send -= uint64_t(n), sent += uint64_t(n), bodyBytes += uint64_t(n), t_exchange.sent += uint64_t(n);
            }
            // The head promised the full length, so closing is the only way to show the client
            // that the rest is not coming; on an open connection it would keep waiting.
            if (HasMode(mode, "truncate")) ok = false;
        }
        ::close(in);
        return ok && keepAlive;
    }

    using FormPart = UploadedPart;

    // The parts of a multipart/form-data body; false when the request is not one.
    static bool ParseForm(const Request& req, std::vector<FormPart>& form) {
        std::string type = req.Header("content-type");
        auto b = type.find("boundary=");
        if (b == std::string::npos) return false;
        std::string boundary = "--" + orvel::text::Trim(type.substr(b + 9));
        // A quoted boundary loses its quotes: for "abc" in quotes the string has 7 characters with
        // the two dashes, and substr(3, 3) leaves abc.
        if (boundary.size() > 2 && boundary[2] == '"') boundary = "--" + boundary.substr(3, boundary.size() - 4);
        const std::string& body = req.body;
        size_t pos = body.find(boundary);
        while (pos != std::string::npos) {
            pos += boundary.size();
            // Two dashes after the boundary mark the end of the form. Other breaks in this loop
            // end it at an incomplete part, and the parts found before it are kept with true as
            // the result.
            if (body.compare(pos, 2, "--") == 0) break;
            pos += 2;  // CRLF
            size_t headEnd = body.find("\r\n\r\n", pos);
            if (headEnd == std::string::npos) break;
            std::string heads = body.substr(pos, headEnd - pos);
            // The line break before the next boundary belongs to the delimiter and not to the
            // content. Searching for both together keeps binary content intact, even when it ends
            // in a line break of its own.
            size_t next = body.find("\r\n" + boundary, headEnd + 4);
            if (next == std::string::npos) break;
            auto field = [&](const std::string& key) -> std::string {
                auto k = heads.find(key + "=\"");
                if (k == std::string::npos) return "";
                auto e = heads.find('"', k + key.size() + 2);
                return heads.substr(k + key.size() + 2, e - k - key.size() - 2);
            };
            FormPart part;
            part.name = field("name");
            part.fileName = field(" filename");
            if (part.fileName.empty()) part.fileName = field("filename");
            if (auto ct = orvel::text::Lower(heads).find("content-type:"); ct != std::string::npos)
                part.contentType = orvel::text::Trim(heads.substr(ct + 13, heads.find("\r\n", ct) - ct - 13));
            part.content = body.substr(headEnd + 4, next - headEnd - 4);
            form.push_back(std::move(part));
            // Skips only the line break, so pos stands on the boundary again, as the top of the
            // loop expects.
            pos = next + 2;
        }
        return true;
    }

    bool Upload(int fd, const Request& req, bool keepAlive) {
        // Echo the form: one line per part, "name=value" or "name=@fileName:size:contentType",
        // then "name.url=/uploads/N/name" for each file kept.
        UploadedForm form;
        if (!ParseForm(req, form)) return SendText(fd, 400, "expected multipart/form-data\n", keepAlive, false) && keepAlive;
        std::string out, urls;
        uint64_t number;
        {
            std::lock_guard lock(mutex);
            // The number is drawn first because the answer text needs it, and the lock is released
            // while that text is built.
            number = ++uploadCount;
        }
        for (const UploadedPart& p : form) {
            if (p.fileName.empty()) {
                out += p.name + "=" + p.content + "\n";
                continue;
            }
            out += p.name + "=@" + p.fileName + ":" + std::to_string(p.content.size()) + ":" + p.contentType + "\n";
            urls += p.name + ".url=/uploads/" + std::to_string(number) + "/" + p.name + "\n";
        }
        {
            std::lock_guard lock(mutex);
            // Moves the parts out of form, so the loop that builds the answer from them has to
            // come before this.
            uploads.emplace_back(number, std::move(form));
            // Bounded, so that a client posting without end cannot fill the server's memory.
            auto bytes = [](const UploadedForm& f) {
                size_t n = 0;
                for (auto& p : f) n += p.content.size();
                return n;
            };
            size_t kept = 0;
            for (auto& [n, f] : uploads) kept += bytes(f);
            // Drops from the front, where the longest kept upload is. The size() > 1 condition
            // spares the one just added, even if it alone exceeds the byte limit, so its address
            // works right after the answer.
            while (uploads.size() > 1 && (uploads.size() > kKeptUploads || kept > kKeptUploadBytes)) {
                kept -= bytes(uploads.front().second);
                uploads.pop_front();
            }
        }
        return SendText(fd, 200, out + urls, keepAlive, false) && keepAlive;
    }

    // GET /uploads/N/name: the file part `name` of upload N, while it is kept.
    bool ServeUpload(int fd, const Request& req, bool keepAlive) {
        bool head = req.method == "HEAD";
        std::string rest = req.path.substr(std::strlen("/uploads/"));
        auto slash = rest.find('/');
        // The content is copied under the lock and sent after it is released. A slow download thus
        // does not block the other threads, and the upload may be dropped meanwhile.
        std::string content;
        bool found = false;
        if (slash != std::string::npos) {
            std::string number = rest.substr(0, slash), name = rest.substr(slash + 1);
            std::lock_guard lock(mutex);
            for (auto& [n, form] : uploads)
                if (std::to_string(n) == number)
                    for (auto& p : form)
                        if (!found && !p.fileName.empty() && p.name == name) {
                            content = p.content;
                            found = true;
                        }
        }
        if (!found) return SendText(fd, 404, "not found\n", keepAlive, head) && keepAlive;
        if (!SendHead(fd, 200, content.size(), "application/octet-stream", keepAlive)) return false;
        return (head || SendAll(fd, content.data(), content.size())) && keepAlive;
    }

    // A posted crash report: the field "appId" (ten hexadecimal characters) and the file part
    // "report", stored as <reports>/<appId>/<file name>. Names are checked before any path is
    // made of them; a report posted twice is stored once.
    bool CrashReport(int fd, const Request& req, bool keepAlive) {
        std::vector<FormPart> parts;
        if (!ParseForm(req, parts)) return SendText(fd, 400, "expected multipart/form-data\n", keepAlive, false) && keepAlive;
        const FormPart* report = nullptr;
        std::string appId;
        for (const auto& p : parts) {
            if (p.name == "appId" && p.fileName.empty()) appId = p.content;
            if (p.name == "report" && !p.fileName.empty()) report = &p;
        }
        // The length must be exactly ten and upper or lower case is accepted. As only hexadecimal
        // digits pass, the value can serve as a folder name without a separator or dots in it.
        auto hex = [](const std::string& s) {
            return s.size() == 10 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit((unsigned char)c); });
        };
        // Allows letters, digits, '-', '_' and '.', so no path separator gets through. The leading
        // dot is refused, which also keeps report names apart from the temporary ".name.part"
        // files; ".txt" alone is too short.
        auto safeName = [](const std::string& s) {
            return !s.empty() && s.size() <= 128 && s[0] != '.' && s.size() > 4 && s.compare(s.size() - 4, 4, ".txt") == 0 &&
                   std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.'; });
        };
        if (!hex(appId)) return SendText(fd, 400, "appId must be ten hexadecimal characters\n", keepAlive, false) && keepAlive;
        if (!report || !safeName(report->fileName))
            return SendText(fd, 400, "expected a file part \"report\" named like 20261225T041000Z-1-1-signal.txt\n", keepAlive, false) &&
                   keepAlive;
        if (report->content.size() > (1u << 20)) return SendText(fd, 400, "a report is at most 1 MiB\n", keepAlive, false) && keepAlive;
        {
            std::lock_guard lock(mutex);
            // The limit applies to new names only: a report that is already kept can be posted
            // again when the store is full, as it adds no file.
            if (!keptReports.count(appId + "/" + report->fileName) && keptReports.size() >= options.maxReports)
                return SendText(fd, 507, "the dev server keeps at most " + std::to_string(options.maxReports) +
                                             " crash reports; remove some from " + options.reportsDir + "\n",
                                keepAlive, false) &&
                       keepAlive;
        }
        fs::path folder = fs::path(options.reportsDir) / appId;
        std::error_code ec;
        // The error code is not looked at here, because a missing folder makes opening the
        // temporary file fail, which the flush check below turns into a 500.
        fs::create_directories(folder, ec);
        fs::path target = folder / report->fileName;
        // Written beside the target so that the rename stays within one file system and replaces
        // the target in one step; a reader sees the old report or the complete new one. The block
        // below closes the file before the rename.
        fs::path tmp = folder / ("." + report->fileName + ".part");
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << report->content;
            if (!out.flush()) return SendText(fd, 500, "cannot store the report\n", keepAlive, false) && keepAlive;
        }
        fs::rename(tmp, target, ec);
        if (ec) return SendText(fd, 500, "cannot store the report\n", keepAlive, false) && keepAlive;
        {
            std::lock_guard lock(mutex);
            // Counts every stored post, while the set holds distinct names: the same report posted
            // twice adds 2 here and 1 entry there.
            ++crashReports;
            keptReports.insert(appId + "/" + report->fileName);
        }
        orvel::Log::Info("gameshell-devserver: crash report " + report->fileName + " of app " + appId + " stored in " +
                         target.string());
        return SendText(fd, 200, "stored " + report->fileName + "\n", keepAlive, false) && keepAlive;
    }

    // One line per request once it is answered: method, target, range, status, body bytes.
    struct RequestLog {
        const Impl& server;
        const Request& req;
        ~RequestLog() {
            // Its destructor runs on leaving this function, after the line is logged and also on
            // the early return when logging is off. Whoever sees the count rise can rely on the
            // line being there already.
            struct Answered {
                std::atomic<uint64_t>& count;
                ~Answered() { ++count; }
            } answered{server.answered};
            if (!server.options.logRequests) return;
            std::string line = "gameshell-devserver: " + req.method + " " + req.target;
            if (std::string range = req.Header("range"); !range.empty()) line += " (Range: " + range + ")";
            // The difference is the body alone: 1200 bytes sent with a head of 200 logs 1000. The
            // comparison prevents an unsigned wrap-around when the head did not go out completely.
            uint64_t body = t_exchange.sent > t_exchange.headBytes ? t_exchange.sent - t_exchange.headBytes : 0;
            line += t_exchange.status ? " -> " + std::to_string(t_exchange.status) : std::string(" -> no answer");
            line += ", " + std::to_string(body) + " bytes";
            orvel::Log::Info(line);
        }
    };

    void Serve(int fd) {
        std::string buffer;
        for (;;) {
            Request req;
            bool bad = false;
            if (!ReadRequest(fd, buffer, req, bad)) {
                if (bad) SendText(fd, 400, "bad request\n", false, false);
                break;
            }
            // Malformed requests and idle connections have left the loop by now, so they are
            // neither counted nor logged.
            ++requests;
            t_exchange = {};
            // Declared after req, so it is destroyed first and may still read it. It logs at the
            // end of each round, whichever handler ran and also when the loop breaks.
            RequestLog logLine{*this, req};
            std::string connection = orvel::text::Lower(req.Header("connection"));
            // HTTP/1.1 keeps the connection unless told "close"; any other version closes it
            // unless told "keep-alive".
            bool keepAlive = req.version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
            bool open;
            // The order matters: the version path and /uploads/ come before the file branch, so
            // files under root with those paths are not reachable. The path is compared without
            // its query.
            if ((req.method == "GET" || req.method == "HEAD") && req.path == options.versionPath)
                open = SendText(fd, 200, Version(), keepAlive, req.method == "HEAD") && keepAlive;
            else if ((req.method == "GET" || req.method == "HEAD") && req.path.rfind("/uploads/", 0) == 0)
                open = ServeUpload(fd, req, keepAlive);
            else if (req.method == "GET" || req.method == "HEAD") open = ServeFile(fd, req, keepAlive);
            else if (req.method == "POST" && (req.path == "/upload" || req.path == "/upload.php"))
                open = Upload(fd, req, keepAlive);
            else if (req.method == "POST" && req.path == "/crash-reports" && !options.reportsDir.empty())
                open = CrashReport(fd, req, keepAlive);
            else open = SendText(fd, 405, "method not allowed\n", false, false) && false;
            if (!open) break;
        }
        // Erasing and closing happen under one lock, so neither Stop nor AcceptLoop can meet this
        // number in between. Once the lock is released the Impl may be destroyed, so nothing after
        // this may touch it.
        std::lock_guard lock(mutex);
        connections.erase(fd);
        refusing = false;
        ::close(fd);
        if (connections.empty()) idle.notify_all();
    }
};

// Copies the two settings that can change at run time out of the options, so that later changes go
// through the mutex and leave the options alone.
ContentServer::ContentServer(ContentServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->misbehave = impl_->options.misbehave;
    impl_->versionText = impl_->options.versionText;
}

ContentServer::~ContentServer() { Stop(); }

bool ContentServer::IsKnownMisbehave(const std::string& mode) {
    return mode == "ignore-range" || mode == "truncate" || mode == "corrupt" || mode == "error500";
}

// Everything the connection threads read is prepared before the accept thread starts, which is why
// the fields are set here without the mutex. On false, error holds the reason and no thread is
// running. The SIGPIPE setting applies to the whole process.
bool ContentServer::Start(std::string& error) {
    Impl& m = *impl_;
    // sendfile has no MSG_NOSIGNAL: a client that hangs up must not end the process.
    ::signal(SIGPIPE, SIG_IGN);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m.options.port);
    if (::inet_pton(AF_INET, m.options.host.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + m.options.host;
        return false;
    }
    m.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m.listenFd, 128) != 0) {
        // The message is built before the socket is closed, since close may overwrite errno.
        error = "cannot listen on " + m.options.host + ":" + std::to_string(m.options.port) + ": " + std::strerror(errno);
        ::close(m.listenFd);
        m.listenFd = -1;
        return false;
    }
    // With port 0 the system picks a free port, and only asking the socket reveals which one;
    // port() returns it.
    socklen_t len = sizeof addr;
    ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m.port = ntohs(addr.sin_port);
    // Reports from earlier runs count towards maxReports. The keys are built as CrashReport builds
    // them, from folder name and file name. Leftover temporary files end in ".part" and are passed
    // over, and a directory that cannot be read leaves the set empty.
    if (!m.options.reportsDir.empty()) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(m.options.reportsDir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".txt")
                m.keptReports.insert(it->path().parent_path().filename().string() + "/" + it->path().filename().string());
    }
    m.acceptThread = std::thread([&m] { m.AcceptLoop(); });
    return true;
}

void ContentServer::Stop() {
    Impl& m = *impl_;
    // Makes a second call, or one without a successful Start, do nothing; the destructor relies on
    // this after an explicit Stop.
    if (!m.acceptThread.joinable()) return;
    m.stopping = true;
    ::shutdown(m.listenFd, SHUT_RDWR);
    // The descriptor is closed only after the join, so accept4 cannot run on a number that has
    // been given to something else.
    m.acceptThread.join();
    ::close(m.listenFd);
    m.listenFd = -1;
    // With the accept thread gone no connection can be added. The shutdown wakes threads blocked
    // in recv or send, and each then removes itself; wait releases the mutex meanwhile so that
    // they can.
    std::unique_lock lock(m.mutex);
    for (int fd : m.connections) ::shutdown(fd, SHUT_RDWR);
    m.idle.wait(lock, [&m] { return m.connections.empty(); });
}

// 0 until Start has bound the socket.
uint16_t ContentServer::port() const { return uint16_t(impl_->port); }

void ContentServer::SetMisbehave(const std::string& misbehave) {
    std::lock_guard lock(impl_->mutex);
    impl_->misbehave = misbehave;
}

// Takes effect with the next version request. An empty text switches back to reading the version
// file.
void ContentServer::SetVersionText(const std::string& text) {
    std::lock_guard lock(impl_->mutex);
    impl_->versionText = text;
}

// Rises as soon as a request is parsed, so it can be ahead of answeredCount while answers are
// under way. To wait for a finished answer, use answeredCount.
uint64_t ContentServer::requestCount() const { return impl_->requests; }

uint64_t ContentServer::answeredCount() const { return impl_->answered; }

// Returns copies with their full contents, made under the lock, so the caller can keep them while
// the server drops old uploads.
std::vector<UploadedForm> ContentServer::uploads() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<UploadedForm> out;
    for (auto& [n, form] : impl_->uploads) out.push_back(form);
    return out;
}

uint64_t ContentServer::crashReportCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->crashReports;
}
uint64_t ContentServer::bodyBytesSent() const { return impl_->bodyBytes; }

// The Range header of the latest file request, as received; empty if that request had none.
std::string ContentServer::lastRange() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastRange;
}
