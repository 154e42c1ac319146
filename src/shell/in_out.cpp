/*
 * Defines the settings object shared by the whole program, bounds requested thread counts, and
 * turns game-end codes into result lines on standard output.
 */
#include "shell/in_out.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "search/search_helpers.h"

InOut inOut;

int clampThreads(long long value) {
  // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps the upper
  // bound from falling to 0.
  const long long hardware = std::max(1u, std::thread::hardware_concurrency());
  const long long most = std::min<long long>(hardware, MaxThreads);
  return static_cast<int>(value < 1 ? 1 : (value > most ? most : value));
}

void printResult(int code, const char* text, bool claimOnly) {
  struct End {
    int code;
    const char* first;
    const char* second;
  };
  constexpr End ends[] = {
      {1, "1/2-1/2 { triple repeat }\n", "game is a draw\n"},
      {2, "1/2-1/2 { stalemate }\n", "game is a draw\n"},
      {3, "1/2-1/2 { 50 moves rule }\n", "game is a draw\n"},
      {5, "1-0 { black checkmated }\n", "computer mates\n"},
      {6, "0-1 { white checkmated }\n", "computer mates\n"},
      {7, "0-1 { white resigns }\n", "computer mates\n"},
      {8, "1-0 { black resigns }\n", "computer mates\n"},
  };
  if (code < 0) {
    std::printf("Illegal move:%s\n", text);
    return;
  }
  // A code without a row, such as 0 for a game still on, prints nothing.
  for (const End& e : ends)
    if (e.code == code) {
      std::fputs(e.first, stdout);
      if (!claimOnly) std::fputs(e.second, stdout);
    }
}
