#pragma once
// Small helpers shared by the search files.

#include "board/clock.h"
#include "eval/evaluation.h"
#include "eval/nnue_evaluate.h"
#include "eval/strong_terms.h"
#include "search/search_policy.h"
#include "search/search_tree.h"
#include "search/shared_table.h"
#include "search/trans_table.h"

// The classic stop flag counts only from iteration 4 on, so three iterations always
// complete; strong mode needs one, and a helper thread none.
template <class P = ClassicPolicy>
inline bool stopped(const SearchTree& tree) {
  if constexpr (P::strong) return (tree.iteration > 1 || tree.helper) && stopRequested(tree);
  return tree.iteration > 3 && stopRequested(tree);
}

// The classic flag (and a node limit) is examined only in runs of 4096 node counts out of
// every 8192. Strong mode also watches the hard time limit and publishes its node count.
template <class P = ClassicPolicy>
inline bool pollStop(SearchTree& tree) {
  const unsigned count = tree.nodes + static_cast<unsigned>(tree.qnodes);
  if constexpr (P::strong) {
    if ((count & 1023u) == 0) {
      tree.publishedNodes.store(static_cast<unsigned long long>(tree.nodes) + static_cast<unsigned>(tree.qnodes),
                                std::memory_order_relaxed);
      const SearchLimits& l = tree.limits;
      if (l.budgetMs > 0 && !l.analysis && !l.ponder && tree.iteration > 1 && nowMs() - tree.startTime >= l.budgetMs)
        requestStop(tree);
      if (l.nodeLimit && count >= l.nodeLimit) requestStop(tree);
    }
    return stopped<P>(tree);
  }
  if (!(count & 0x1000u)) return false;
  if (tree.limits.nodeLimit && count >= tree.limits.nodeLimit) requestStop(tree);
  return stopped<P>(tree);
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
inline bool probeStrong(const SearchTree&, std::uint64_t code, int ply, TableHit& hit) {
  return transTable && probeShared(*transTable, code, ply, hit);
}
inline void storeStrong(const SearchTree& tree, std::uint64_t code, int depth, int score, int eval, Move move,
                        unsigned bound, int ply) {
  if (transTable) storeShared(*transTable, code, depth, score, eval, move, bound, ply, tree.stamp);
}

// Material from White's view in centipawns: piece units and pawns at 100 each.
inline int materialBalance(const Position& p) {
  return 100 * (p.wmaterial + p.wpmaterial - p.bmaterial - p.bpmaterial);
}
inline int ownMaterial(const Position& p) {
  return p.side == White ? p.wmaterial + p.wpmaterial : p.bmaterial + p.bpmaterial;
}
// Piece units of the side to move, pawns left out.
inline int ownPieces(const Position& p) { return p.side == White ? p.wmaterial : p.bmaterial; }

// The static evaluation the policy searches with, for the side to move (sign).
template <class P>
inline int staticEvaluation(SearchTree& tree, int sign, Position& p) {
  if constexpr (P::strong) {
    if (usesNetwork(*tree.evaluation)) return networkEvaluate(*tree.evaluation, p);
  }
  int score = evaluate(*tree.evaluation, sign, p);
  if constexpr (P::evalTerms) score += sign * strongTerms(*tree.evaluation);
  return score;
}

inline bool isTerminator(Move m) { return isNoMoveWord(m); }
inline bool isMateScore(int score) { return score > MateBound || score < -MateBound; }
