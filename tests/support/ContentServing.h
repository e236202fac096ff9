#pragma once
// The dev content server on loopback, as the tests that fetch over HTTP start it: on a free
// port, over a folder (and whatever else the options say), started or the test's set-up fails.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/gameshell-devserver/ContentServer.h"

namespace test {

inline std::unique_ptr<ContentServer> ServeContent(ContentServerOptions options) {
    auto server = std::make_unique<ContentServer>(std::move(options));
    if (std::string error; !server->Start(error)) throw std::runtime_error("the content server does not start: " + error);
    return server;
}

inline std::unique_ptr<ContentServer> ServeContent(const std::filesystem::path& root, bool logRequests = false) {
    ContentServerOptions options;
    options.root = root.string();
    options.logRequests = logRequests;
    return ServeContent(std::move(options));
}

// "http://127.0.0.1:PORT" followed by `path` ("/v1/a.txt").
inline std::string UrlOf(const ContentServer& server, std::string_view path = "") {
    return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(path);
}

}  // namespace test
