#pragma once
// `--metrics PORT`: the swarm's figures in the Prometheus text format at
// http://127.0.0.1:PORT/metrics, on loopback unless `--metrics-address` names another address
// (a pod's, for a scraper in its cluster). Names: docs/swarm.md.
#include <functional>
#include <memory>
#include <string>

class SwarmMetrics {
public:
    using Render = std::function<std::string()>;
    // Listens on address:port (0: any free port); null with `error` when it cannot.
    static std::unique_ptr<SwarmMetrics> Start(int port, Render render, std::string& error,
                                               const std::string& address = "127.0.0.1");
    ~SwarmMetrics();
    int port() const { return port_; }

private:
    struct Server;
    std::unique_ptr<Server> server_;
    int port_ = 0;
};
