#include "cli/pipeline/OrderedPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using tarnwerk::cli::RunInOrder;
using tarnwerk::cli::WorkOrder;

// Every index is worked once and emitted once, in index order, on the calling thread, and each
// emit sees its own work's result; for one thread and several, few items and many.
TEST(RunInOrder, EmitsEveryResultOnceInIndexOrder)
{
    for (const WorkOrder order : {WorkOrder::Neighbours, WorkOrder::Spread})
        for (const unsigned threads : {1u, 2u, 8u})
        {
            for (const std::size_t count :
                 {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{500}})
            {
                std::vector<std::string> results(count);
                std::vector<std::atomic<int>> worked(count);
                std::vector<std::size_t> emitted;
                const std::thread::id caller = std::this_thread::get_id();
                bool emittedElsewhere = false;
                RunInOrder(
                    count, threads,
                    [&](std::size_t i) {
                        ++worked[i];
                        // Uneven work, so that later items often finish first.
                        for (std::size_t spin = (count - i) % 7; spin > 0; --spin)
                            std::this_thread::yield();
                        results[i] = "page " + std::to_string(i);
                    },
                    [&](std::size_t i) {
                        emittedElsewhere = emittedElsewhere || std::this_thread::get_id() != caller;
                        EXPECT_EQ(results[i], "page " + std::to_string(i)) << "emit before its work was done";
                        emitted.push_back(i);
                    },
                    order);
                std::vector<std::size_t> expected(count);
                for (std::size_t i = 0; i < count; ++i)
                    expected[i] = i;
                EXPECT_EQ(emitted, expected) << threads << " threads, " << count << " items";
                for (std::size_t i = 0; i < count; ++i)
                    EXPECT_EQ(worked[i].load(), 1) << "item " << i << " with " << threads << " threads";
                EXPECT_FALSE(emittedElsewhere) << threads << " threads, " << count << " items";
            }
        }
}

// Spread over two threads, the first two items taken are the first of each half: 0 and 5 of ten.
// Each of the first two waits until both have begun, so neither thread takes a third item before.
TEST(RunInOrder, SpreadTakesItemsFromEvenlySpacedPlaces)
{
    std::mutex mutex;
    std::condition_variable bothBegun;
    std::vector<std::size_t> begun;
    RunInOrder(
        10, 2,
        [&](std::size_t i) {
            std::unique_lock<std::mutex> lock(mutex);
            begun.push_back(i);
            bothBegun.notify_all();
            bothBegun.wait(lock, [&] { return begun.size() >= 2; });
        },
        [](std::size_t) {}, WorkOrder::Spread);
    ASSERT_EQ(begun.size(), 10u);
    EXPECT_EQ(std::min(begun[0], begun[1]), 0u);
    EXPECT_EQ(std::max(begun[0], begun[1]), 5u);
}

// With two threads the second item is worked while the first is still going: the first waits
// for it, which would never end were the items worked one after the other. The first is emitted
// first all the same.
TEST(RunInOrder, WorksItemsAtOnceAndStillEmitsInOrder)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool secondDone = false;
    bool firstSawSecond = false;
    std::vector<std::size_t> emitted;
    RunInOrder(
        2, 2,
        [&](std::size_t i) {
            std::unique_lock<std::mutex> lock(mutex);
            if (i == 1)
            {
                secondDone = true;
                changed.notify_all();
                return;
            }
            // Bounded, so that a pool that works one item at a time fails instead of hanging.
            firstSawSecond = changed.wait_for(lock, std::chrono::seconds(30), [&] { return secondDone; });
        },
        [&](std::size_t i) { emitted.push_back(i); });
    EXPECT_TRUE(firstSawSecond) << "the second item was not worked while the first was";
    EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1}));
}

} // namespace
