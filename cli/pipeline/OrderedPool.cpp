#include "cli/pipeline/OrderedPool.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwerk::cli
{

void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& emit, WorkOrder order)
{
    const auto inTurn = [&] {
        for (std::size_t i = 0; i < count; ++i)
        {
            work(i);
            emit(i);
        }
    };
    if (threads <= 1 || count <= 1)
        return inTurn();
    // done[i] is set once work(i) has kept its result; awaited is the item this thread emits next.
    // Each side writes its own and then reads the other's, so that at least one of them sees both:
    // the worker of the item awaited wakes this thread, and no other worker takes the lock.
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]);
    for (std::size_t i = 0; i < count; ++i)
        done[i].store(false, std::memory_order_relaxed);
    std::atomic<std::size_t> awaited{0};
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    // The k-th item taken: in index order, or the k / places-th of the (k % places)-th stretch.
    const std::size_t places = order == WorkOrder::Spread ? threads : 1;
    const std::size_t stretch = (count + places - 1) / places;
    const auto worker = [&] {
        for (std::size_t k = next++; k < stretch * places; k = next++)
        {
            const std::size_t i = (k % places) * stretch + k / places;
            if (i >= count)
                continue; // the last stretch is the shorter
            work(i);
            done[i].store(true);
            if (awaited.load() == i)
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready.notify_one();
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads && t < count; ++t)
    {
        // Where no more threads can be made (a limit on processes or on memory for their
        // stacks), the run goes on with those there are, or on this thread alone.
        try
        {
            pool.emplace_back(worker);
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    if (pool.empty())
        return inTurn();
    // This thread only hands out the results, so it never holds up the workers with work of its own.
    for (std::size_t i = 0; i < count; ++i)
    {
        awaited.store(i);
        if (!done[i].load())
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done[i].load(); });
        }
        emit(i);
    }
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace tarnwerk::cli
