// Work on many items at once with the results taken in order: the output of a run never depends
// on the scheduling.
#pragma once

#include <cstddef>
#include <functional>

namespace tarnwerk::cli
{

// Which items the threads take at once. Neighbours: in index order. Spread: from as many evenly
// spaced places as there are threads (0, n/t, 2n/t, ..., then 1, n/t + 1, ...), so that
// neighbouring items, such as the pages of one folder whose files the file system creates one at
// a time, are not worked on together; the results then wait longer for their turn to be emitted.
enum class WorkOrder
{
    Neighbours,
    Spread
};

// Runs work(i) for every i below count on the given number of threads and calls emit(i) in index
// order as soon as work(i) and all work before it are done. work keeps its result where emit finds
// it (a slot per index); emit runs on the calling thread, one call at a time. With one thread (or
// one item) everything runs on the calling thread, work(i) then emit(i).
void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& emit, WorkOrder order = WorkOrder::Neighbours);

} // namespace tarnwerk::cli
