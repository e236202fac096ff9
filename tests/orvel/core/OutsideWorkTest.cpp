/*
 * Checks the counter of work running outside the engine: each piece adds one when it begins and
 * takes one away when it ends, is overwritten or is destroyed. The count is shared with the engine
 * and can be read after the engine has gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "TestEngine.h"
#include "orvel/OutsideWork.h"

using namespace orvel;

namespace {

TEST(OutsideWork, EachPieceCountsOnceUntilItEnds) {
    EXPECT_FALSE(OutsideWork::Begin().inFlight()) << "no engine: nothing to count";
    // Both are declared outside the engine's block so that they are still there after it is
    // destroyed.
    std::shared_ptr<OutsideWorkCount> count;
    OutsideWork outlives;
    {
        Engine engine(test::FixedStep());
        count = engine.outsideWork();
        OutsideWork a = OutsideWork::Begin();
        OutsideWork b = OutsideWork::Begin();
        EXPECT_EQ(count->inFlight(), 2);
        a.End();
        a.End();  // once only
        EXPECT_EQ(count->inFlight(), 1);
        OutsideWork moved = std::move(b);
        EXPECT_FALSE(b.inFlight());
        EXPECT_EQ(count->inFlight(), 1) << "a move carries the piece, it does not count it again";
        moved = OutsideWork::Begin();  // the piece it held ends
        EXPECT_EQ(count->inFlight(), 1);
        std::thread([&] { moved.End(); }).join();  // from another thread
        EXPECT_EQ(count->inFlight(), 0);
        { OutsideWork scoped = OutsideWork::Begin(); }
        EXPECT_EQ(count->inFlight(), 0) << "destroying a piece ends it";
        outlives = OutsideWork::Begin();
    }
    outlives.End();  // after the engine is gone: harmless
    EXPECT_EQ(count->inFlight(), 0);
}

}  // namespace
