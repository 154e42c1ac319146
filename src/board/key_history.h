#pragma once
// Position keys since the last irreversible move, for repetition detection.

#include <cstdint>

constexpr int KeyHistorySize = 256;

struct KeyHistory {
  std::uint64_t keys[KeyHistorySize];
  std::uint16_t irreversible[KeyHistorySize];
  int count = 0;
};

// When full, the oldest entry is dropped: it lies beyond any repetition that
// the fifty-move rule still lets count.
void pushKey(KeyHistory& history, std::uint64_t key, std::uint16_t irreversible);
void popKey(KeyHistory& history);
void clearKeys(KeyHistory& history);
// Occurrences of `key`, newest first, up to and including the first irreversible entry.
int countRepetitions(const KeyHistory& history, std::uint64_t key);
