#include "tools/gameshell/SwarmMetrics.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

struct SwarmMetrics::Server {
    httplib::Server http;
    std::thread thread;
    std::atomic<bool> listenReturned{false};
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
    metrics->server_->thread = std::thread([server = metrics->server_.get()] {
        server->http.listen_after_bind();
        server->listenReturned = true;
    });
    return metrics;
}

SwarmMetrics::~SwarmMetrics() {
    if (!server_) return;
    // A stop before the listening loop began is lost and the loop would run for ever: wait (a
    // bounded while) until it runs or has given up.
    for (int i = 0; i < 2000 && !server_->http.is_running() && !server_->listenReturned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->http.stop();
    if (server_->thread.joinable()) server_->thread.join();
}
