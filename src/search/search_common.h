#pragma once
// Small helpers shared by the search files.

#include "search/search_tree.h"
#include "search/trans_table.h"

// The stop flag counts only from iteration 4 on, so three iterations always complete.
inline bool stopped(const SearchTree& tree) { return tree.iteration > 3 && stopRequested(tree); }

// The flag is examined only in runs of 4096 node counts out of every 8192.
inline bool pollStop(const SearchTree& tree) {
  return ((tree.nodes + static_cast<unsigned>(tree.qnodes)) & 0x1000u) && stopped(tree);
}

// Counters wrap instead of overflowing during long analyses.
inline void countNode(unsigned& counter) { ++counter; }
inline void countNode(int& counter) { counter = static_cast<int>(static_cast<unsigned>(counter) + 1u); }

inline TransEntry* probeTable(const SearchTree& tree, std::uint64_t code) {
  return transTable ? probe(*transTable, code, tree.stamp) : nullptr;
}
inline void storeTable(const SearchTree& tree, std::uint64_t code, int depth, int score, Move move, unsigned bound) {
  if (transTable) store(*transTable, code, depth, score, move, bound, tree.stamp);
}
inline void storeTableAlways(const SearchTree& tree, std::uint64_t code, int depth, int score, Move move,
                             unsigned bound) {
  if (transTable) storeAlways(*transTable, code, depth, score, move, bound, tree.stamp);
}

// Material from White's view in centipawns: piece units and pawns at 100 each.
inline int materialBalance(const Position& p) {
  return 100 * (p.wmaterial + p.wpmaterial - p.bmaterial - p.bpmaterial);
}
inline int ownMaterial(const Position& p) {
  return p.side == White ? p.wmaterial + p.wpmaterial : p.bmaterial + p.bpmaterial;
}

inline bool isTerminator(Move m) { return isNoMoveWord(m); }
