#pragma once
// Unit conversions of protocol numbers.

#include <climits>

// Saturates instead of overflowing.
inline int scaled(int value, int factor) {
  long long v = static_cast<long long>(value) * factor;
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}
