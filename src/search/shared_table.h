#pragma once
// The strong search's view of the transposition table: buckets of four entries,
// mate scores relative to the node, and entries that stay consistent when several
// threads write at once. Each entry's key word holds the position code xor its
// data word, so a torn write fails the check on the next probe.

#include <cstdint>

#include "board/types.h"
#include "search/trans_table.h"

constexpr int BucketEntries = 4;
// The strong table keeps depths up to this (7 bits).
constexpr int MaxSharedDepth = 127;

struct TableHit {
  Move move = NoMove;
  int score = 0;  // converted for the probing node's distance from the root
  int eval = 0;   // the static evaluation stored with it, NoEval when none
  int depth = 0;
  unsigned bound = 0;
};

constexpr int NoEval = -8192;

// Mate scores as the distance from the node, and back.
int scoreToTable(int score, int ply);
int scoreFromTable(int score, int ply);

bool probeShared(const TransTable& table, std::uint64_t code, int ply, TableHit& hit);
// Keeps deep and current entries: a same-position entry is replaced unless it is much
// deeper and of this generation; otherwise the shallowest or oldest of the bucket goes.
void storeShared(TransTable& table, std::uint64_t code, int depth, int score, int eval, Move move, unsigned bound,
                 int ply, int generation);
// The bucket's cache line, ahead of the probe.
void prefetchBucket(const TransTable* table, std::uint64_t code);
