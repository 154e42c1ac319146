#pragma once
// One self-play game of the strong search at a fixed node count per move, from an
// opening of the master games and a few random plies, adjudicated early.

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "training_data.h"

struct SelfPlaySettings {
  unsigned nodes = 5000;        // per move
  int bookPliesLow = 8;         // plies taken from a master game: low to high
  int bookPliesHigh = 16;
  int randomPlies = 4;          // random legal plies after them
  int openingLimit = 250;       // openings the first search scores beyond this are dropped
  int winScore = 1000;          // a side this far ahead for winPlies plies in a row wins
  int winPlies = 4;
  int drawScore = 8;            // both this close to level for drawPlies plies from drawFromPly on: drawn
  int drawPlies = 12;
  int drawFromPly = 60;
  int maxPlies = 400;           // then drawn
};

// An opening: the moves of a master game's first plies.
using Opening = std::vector<Move>;

// Reads the first `plies` moves of every game of a PGN file.
std::vector<Opening> readOpenings(const char* pgnPath, int plies);

// Plays game number `game` (its seed from `seed` and the number) and appends its quiet
// positions with their scores and the result. Needs the transposition and pawn tables.
void playGame(const SelfPlaySettings& settings, const std::vector<Opening>& openings, std::uint64_t seed,
              std::uint32_t game, std::vector<TrainingPosition>& out);
