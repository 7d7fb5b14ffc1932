// Work on many items at once with the results taken in order: the output of a run never depends
// on the scheduling.
#pragma once

#include <cstddef>
#include <functional>

namespace tarnwerk::cli
{

// Runs work(i) for every i below count on the given number of threads and calls emit(i) in index
// order as soon as work(i) and all work before it are done. work keeps its result where emit finds
// it (a slot per index); emit runs on the calling thread, one call at a time. With one thread (or
// one item) everything runs on the calling thread, work(i) then emit(i).
void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& emit);

} // namespace tarnwerk::cli
