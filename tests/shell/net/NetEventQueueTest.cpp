#include "shell/net/NetEventQueue.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ByteBuffer> Buffer() { return std::make_shared<ByteBuffer>(); }

std::vector<int> DispatchIds(NetEventQueue& queue) {
    std::vector<int> ids;
    queue.Dispatch([&](const NetEvent& e) { ids.push_back(e.id); });
    return ids;
}

TEST(NetEventQueue, HandsEventsOnInOrderOncePerFrame) {
    NetEventQueue queue;
    EXPECT_FALSE(queue.HasEvents());
    EXPECT_EQ(queue.Dispatch([](const NetEvent&) { FAIL(); }), 0u);

    std::vector<std::shared_ptr<ByteBuffer>> buffers;
    for (int id : {101, 1, 2, 3}) {
        buffers.push_back(Buffer());
        queue.AddEvent(id, buffers.back());
    }
    std::vector<int> seen;
    queue.Dispatch([&](const NetEvent& e) {
        seen.push_back(e.id);
        EXPECT_FALSE(e.buffer->isClosed());  // open during its handler...
        if (e.id == 2) queue.AddEvent(99, Buffer());  // posted while handling: waits a frame
    });
    EXPECT_EQ(seen, (std::vector<int>{101, 1, 2, 3}));
    for (auto& b : buffers) EXPECT_TRUE(b->isClosed());  // ...and closed right after it
    EXPECT_EQ(queue.framePeak(), 4);
    EXPECT_EQ(queue.processedCount(), 4);
    EXPECT_EQ(DispatchIds(queue), std::vector<int>{99});
    EXPECT_EQ(queue.framePeak(), 4);
    EXPECT_EQ(queue.totalCount(), 5);
}

TEST(NetEventQueue, FailureEventTrimsTheBacklogToTheNewest100) {
    for (int failure : {102, 103}) {
        NetEventQueue queue;
        for (int i = 0; i < 150; ++i) queue.AddEvent(1000 + i, Buffer());
        queue.AddEvent(failure, Buffer());
        auto ids = DispatchIds(queue);
        ASSERT_EQ(ids.size(), 101u);
        EXPECT_EQ(ids.front(), 1050);
        EXPECT_EQ(ids[99], 1149);
        EXPECT_EQ(ids.back(), failure);
        EXPECT_EQ(queue.totalCount(), 151);
    }
    NetEventQueue queue;  // other ids never trim
    for (int i = 0; i < 150; ++i) queue.AddEvent(1000 + i, Buffer());
    queue.AddEvent(101, Buffer());
    EXPECT_EQ(DispatchIds(queue).size(), 151u);
}

// A failing handler stops the frame; the rest keep their place ahead of later events.
TEST(NetEventQueue, FailureKeepsTheOrderOfTheRest) {
    NetEventQueue queue;
    std::vector<std::shared_ptr<ByteBuffer>> buffers;
    for (int id = 1; id <= 4; ++id) {
        buffers.push_back(Buffer());
        queue.AddEvent(id, buffers.back());
    }
    std::vector<int> seen;
    EXPECT_THROW(queue.Dispatch([&](const NetEvent& e) {
        seen.push_back(e.id);
        if (e.id == 2) throw std::runtime_error("script error");
    }),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(buffers[0]->isClosed());
    EXPECT_FALSE(buffers[1]->isClosed());  // the failing event's buffer is left alone
    EXPECT_TRUE(queue.HasEvents());

    queue.AddEvent(5, Buffer());
    EXPECT_EQ(DispatchIds(queue), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(queue.processedCount(), 4);  // the failed one was not handed on
    EXPECT_FALSE(queue.HasEvents());
}

TEST(NetEventQueue, PeakCountsEventsWithinFiveSecondWindows) {
    double now = 100;
    NetEventQueue queue([&] { return now; });
    struct Step {
        double at;
        int64_t peak;
    };
    const Step steps[] = {
        {100, 0},    // opens a window, not counted in it
        {101, 1}, {102, 2},
        {106.5, 2},  // opens a new window, the peak stays
        {107, 2}, {108, 2}, {111.5, 3},
        {111.6, 3},  // 5.1 s after the window opened: a new one
    };
    for (const auto& s : steps) {
        now = s.at;
        queue.AddEvent(1, Buffer());
        EXPECT_EQ(queue.fiveSceoundPeak(), s.peak) << "at " << s.at;
    }
}

TEST(NetEventQueue, PostsFromManyThreadsArriveWhole) {
    NetEventQueue queue;
    constexpr int kThreads = 4, kEach = 5000, kBase = 1000;  // clear of the failure ids, which trim
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) queue.AddEvent(kBase + t * kEach + i, nullptr);
        });
    std::vector<int> last(kThreads, -1);
    size_t total = 0;
    auto check = [&](const NetEvent& e) {
        int t = (e.id - kBase) / kEach;
        EXPECT_GT(e.id, last[t]);  // each thread's events in its own order
        last[t] = e.id;
        ++total;
    };
    for (int frame = 0; frame < 200; ++frame) queue.Dispatch(check);  // frames while posting goes on
    for (auto& th : threads) th.join();
    queue.Dispatch(check);
    EXPECT_EQ(total, size_t(kThreads * kEach));
    EXPECT_EQ(queue.totalCount(), kThreads * kEach);
}

}  // namespace
