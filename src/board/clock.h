#pragma once
// Millisecond clock for time checks and timings.

#include <chrono>

// Counted from the first call, so that differences stay within int for the life of the process
// (the steady clock's own epoch may lie weeks back).
inline int nowMs() {
  using namespace std::chrono;
  static const steady_clock::time_point origin = steady_clock::now();
  return static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - origin).count());
}
