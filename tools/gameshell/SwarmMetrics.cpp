#include "tools/gameshell/SwarmMetrics.h"

#include <httplib.h>

#include <thread>

struct SwarmMetrics::Server {
    httplib::Server http;
    std::thread thread;
};

std::unique_ptr<SwarmMetrics> SwarmMetrics::Start(int port, Render render, std::string& error, const std::string& address) {
    auto metrics = std::unique_ptr<SwarmMetrics>(new SwarmMetrics());
    metrics->server_ = std::make_unique<Server>();
    httplib::Server& http = metrics->server_->http;
    // Address reuse only: the library's default also shares the port with another listener,
    // which would let two swarms answer for one port.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.new_task_queue = [] { return new httplib::ThreadPool(1); };  // a scraper now and then
    http.Get("/metrics", [render = std::move(render)](const httplib::Request&, httplib::Response& response) {
        response.set_content(render(), "text/plain; version=0.0.4; charset=utf-8");
    });
    int bound = port == 0 ? http.bind_to_any_port(address) : (http.bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + " (in use, or not this machine's address? pick another port, or 0 for any)";
        return nullptr;
    }
    metrics->port_ = bound;
    metrics->server_->thread = std::thread([&http] { http.listen_after_bind(); });
    return metrics;
}

SwarmMetrics::~SwarmMetrics() {
    if (!server_) return;
    server_->http.stop();
    if (server_->thread.joinable()) server_->thread.join();
}
