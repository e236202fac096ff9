#include "shell/net/NetworkThreads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NetTestSupport.h"
#include "shell/net/SocketClient.h"

namespace {

using namespace nettest;

int NetworkThreadCount() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "gameshell-net") ++count;
    }
    return count;
}

// One app's log: the lines its thread-bound writers produce.
struct AppLog {
    std::shared_ptr<orvel::LogTarget> target = std::make_shared<orvel::LogTarget>();
    std::mutex mutex;
    std::vector<std::string> lines;
    AppLog() {
        target->listeners.emplace_back(1, [this](orvel::LogType, std::string_view message, std::string_view) {
            std::lock_guard lock(mutex);
            lines.emplace_back(message);
        });
    }
    size_t Count(const std::string& line) {
        std::lock_guard lock(mutex);
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
};

// Many sockets share a few threads, and each completion writes to the log of the app whose
// socket it is, not to whichever app last ran on that thread.
TEST(NetworkThreads, SocketsShareAFewThreadsAndKeepTheirOwnLogs) {
    LogCapture quiet;
    const int sockets = 3 * NetworkLoopLimit() + 2;
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<std::unique_ptr<AppLog>> logs;
    std::vector<std::unique_ptr<EventLog>> events;
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < sockets; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        RawPeer& peer = *peers.back();
        ASSERT_TRUE(peer.ok());
        logs.push_back(std::make_unique<AppLog>());
        events.push_back(std::make_unique<EventLog>());
        orvel::Log::BindThread bind(logs.back()->target);
        clients.push_back(std::make_unique<SocketClient>(events.back()->Sink()));
        clients.back()->OnRegister();
        clients.back()->ConnectServer("127.0.0.1", peer.port());
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(events.back()->WaitFor(1));
    }
    // Each loop's thread, and the name-lookup thread asio starts beside it.
    EXPECT_LE(NetworkThreadCount(), 2 * NetworkLoopLimit());

    for (auto& peer : peers) peer->Close();  // every connection ends from the server's side
    const std::string closed = "Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect";
    for (int i = 0; i < sockets; ++i) {
        ASSERT_TRUE(events[size_t(i)]->WaitFor(2)) << "socket " << i;
        EXPECT_TRUE(WaitUntil([&] { return logs[size_t(i)]->Count(closed) == 1; })) << "socket " << i;
    }
    for (auto& log : logs) EXPECT_EQ(log->Count(closed), 1u);

    clients.clear();  // the last socket stops the loops
    EXPECT_EQ(NetworkThreadCount(), 0);
}

}  // namespace
