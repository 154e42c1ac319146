#pragma once
// Millisecond clock for time checks and timings.

#include <chrono>

inline int nowMs() {
  using namespace std::chrono;
  return static_cast<int>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
