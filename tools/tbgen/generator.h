#pragma once
// Distance-to-mate tables of one class by retrograde analysis, and the check
// of a finished table against the successors of every position.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gen_pool.h"
#include "gen_values.h"

struct GenTableStats {
  std::uint64_t legal = 0;
  std::uint64_t wins = 0;
  std::uint64_t draws = 0;
  std::uint64_t losses = 0;
  int longestWin = 0;   // moves
  int longestLoss = 0;  // moves
  GenBoard longestWinBoard;   // a position of each longest distance
  GenBoard longestLossBoard;
};

struct GenResult {
  bool ok = false;
  std::string error;
  std::vector<std::int8_t> table[2];  // bytes per table side, expected sizes (generation only)
  GenTableStats stats[2];
};

// Generates both sides to move of a class; every class that its captures and
// promotions reach must be in `store`. The work is split over `workers`.
GenResult genGenerateClass(int classNumber, const GenTableStore& store, const GenWorkers& workers = {});

// Checks a class already in `store`: every legal position's value follows from
// its successors, mate and stalemate by the rules, every other number holds 127.
GenResult genVerifyClass(int classNumber, const GenTableStore& store, const GenWorkers& workers = {});

// The classes whose tables a class's captures and promotions reach.
std::vector<int> genDependencies(int classNumber);
