// What each operation of the queue store costs, and how the cost grows with the
// number of elements: appending and the two reads are constant; both removals
// walk the singly linked list from its head to its tail, so they grow linearly.
//
// The store is the program's one queue, so every benchmark fills it to the size
// under test first and empties it when done.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "ourqueue/ourqueue.h"

namespace {

using ourqueue::queue;

constexpr std::int64_t smallest = 8;
constexpr std::int64_t largest = 65536;

// The queue holding `size` elements 1, 2, ..., size.
queue filled(std::int64_t size) {
  queue q = ourqueue::makeempty(queue{});
  for (std::int64_t i = 1; i <= size; ++i)
    q = ourqueue::addsomething(static_cast<std::int32_t>(i), q);
  return q;
}

void finish(benchmark::State& state, queue q) {
  state.SetComplexityN(state.range(0));
  benchmark::DoNotOptimize(ourqueue::makeempty(q));
}

// One append. After a run of appends (as many as the size, and at least 1024
// so that pausing the clock costs little per append) the queue is cut back to
// its size outside the timing: appends meet between size and twice the size
// elements, or size + 1024 for the smallest sizes.
void addsomething(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  const std::int64_t run = std::max<std::int64_t>(size, 1024);
  queue q = filled(size);
  std::int64_t added = 0;
  for (auto _ : state) {
    q = ourqueue::addsomething(7, q);
    benchmark::DoNotOptimize(q);
    if (++added == run) {
      state.PauseTiming();
      q = filled(size);
      added = 0;
      state.ResumeTiming();
    }
  }
  finish(state, q);
}

// One removal of the last element, and the append that puts it back so that
// every removal meets `size` elements (subtract addsomething for the removal alone).
void removesomething_queue(benchmark::State& state) {
  queue q = filled(state.range(0));
  for (auto _ : state) {
    q = ourqueue::removesomething_queue(q);
    q = ourqueue::addsomething(7, q);
    benchmark::DoNotOptimize(q);
  }
  finish(state, q);
}

// Reading the last element's value: the same walk, without the removal.
void removesomething_value(benchmark::State& state) {
  const queue q = filled(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ourqueue::removesomething_value(q));
  finish(state, q);
}

void firstthing(benchmark::State& state) {
  const queue q = filled(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ourqueue::firstthing(q));
  finish(state, q);
}

void sizeofthing(benchmark::State& state) {
  const queue q = filled(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ourqueue::sizeofthing(q));
  finish(state, q);
}

void over_sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(2)->Range(smallest, largest)->Complexity();
}

BENCHMARK(addsomething)->Apply(over_sizes);
BENCHMARK(removesomething_queue)->Apply(over_sizes);
BENCHMARK(removesomething_value)->Apply(over_sizes);
BENCHMARK(firstthing)->Apply(over_sizes);
BENCHMARK(sizeofthing)->Apply(over_sizes);

}  // namespace

BENCHMARK_MAIN();
