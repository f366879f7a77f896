// The fastest run of a piece of work, for benchmarks that print a ratio against a peer
// timed in the same run.
#pragma once

#include <algorithm>
#include <chrono>

template <class Work>
double Bench_Seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the fastest run of one side.
struct Best {
  double seconds = 1e9;
  template <class Work>
  void Time(Work&& work) {
    seconds = std::min(seconds, Bench_Seconds(work));
  }
};
