#include "search/alpha_beta.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include "board/attack.h"
#include "board/exchange.h"
#include "board/tables.h"
#include "egtb/tablebases.h"
#include "search/capture_value.h"
#include "search/child_moves.h"
#include "search/move_ordering.h"
#include "search/quiesce.h"
#include "search/search_common.h"
#include "search/search_params.h"
#include "search/strong_rules.h"

namespace {

constexpr unsigned Irreversible = MoveCaptured | MovePawn | MoveCastled;
// Extensions stop at this ply.
constexpr int ExtendBelowPly = 32;
// Strong mode verifies a null-move cut-off from this depth on.
constexpr int NullVerifyDepth = 12;

int finish(StackEntry* ss, int score, Move code) {
  ss->pv[0] = code;
  return score;
}

int sideSign(const Position& p) { return p.side == White ? 1 : -1; }

// Repetition test on the entry just pushed; returns the repetition count, or -1 for a draw.
int repetitions(const KeyHistory& history, std::uint64_t code, int ply) {
  // Near the root a draw needs a real threefold repetition, and a lower count is passed on so that
  // nodeSearch can distrust the table and the null move.
  if (ply <= 3) {
    int n = countRepetitions(history, code);
    return n >= 3 ? -1 : n;
  }
  // Deeper in the tree one earlier occurrence is enough.
  for (int i = history.count - 2; i >= 0; --i) {
    // The key is compared before its mark is tested, because the position right after an
    // irreversible move can itself recur.
    if (history.keys[i] == code) return -1;
    if (history.irreversible[i]) break;
  }
  return 1;
}

// A pawn just arrived on the mover's fifth to seventh rank with no enemy pawn ahead.
bool passedPawnArrived(const Position& p, Move previous) {
  int to = moveTo(previous) & 63;
  // The side to move is the one that did not just move, so with Black to move the pawn is White's.
  // Black's pawn is tested on the reversed board, where square s becomes 63 - s.
  if (p.side == Black) return to >= 32 && to <= 55 && !(PassedMask[to] & p.pieceBB[Black][Pawn]);
  return to >= 8 && to <= 31 && !(PassedMask[63 - to] & p.reversedBB[White][Pawn]);
}

// Tablebase scores count the mate from the probed node; strong mode counts from the root.
template <class P>
bool probeTablebases(SearchTree& tree, const Position& p, int ply, int& score) {
  if constexpr (!P::strong) {
    const bool found = tablebases->probe(p, score);
    tree.tbHits += found;
    return found;
  } else {
    // Most positions have too many men: no thread waits for the lock to learn that.
    if (std::popcount(occupied(p)) > tablebases->maxMen) return false;
    bool found;
    if (tree.tablebaseLock) {
      std::lock_guard<std::mutex> lock(*tree.tablebaseLock);
      found = tablebases->probe(p, score);
    } else {
      found = tablebases->probe(p, score);
    }
    // A win in n moves is stored as 99999 - 2n, one ply short of the mate itself.
    tree.tbHits += found;
    // A win in 3 is stored as 99993 and becomes 99990 at ply 4, so wins nearer the root score
    // higher. Losses are shifted the other way.
    if (found && score > MateBound) score = score + 1 - ply;
    if (found && score < -MateBound) score += ply;
    return found;
  }
}

// What the node's table probe found. Classic mode holds on to the slot itself: its last
// store reads the slot's move again, after descendants may have rewritten it.
struct NodeEntry {
  TransEntry* slot = nullptr;
  TableHit hit;
  bool found = false;
};

template <class P>
Move hashMoveOf(const NodeEntry& e) {
  if constexpr (P::strong) return e.found ? e.hit.move : NoMove;
  return e.slot ? entryMove(*e.slot) : NoMove;
}

template <class P>
void storeNode(SearchTree& tree, const StackEntry* ss, int depth, int score, Move move, unsigned bound) {
  if constexpr (P::strong)
    storeStrong(tree, tree.position->code, depth, score, ss->staticEval, move, bound, ss->ply);
  else
    storeTable(tree, tree.position->code, depth, score, move, bound);
}

// Step 4. One ply more in check; in classic mode also for a passed pawn's advance late
// in the game and for an even recapture near the balance.
template <class P>
bool extends(const SearchTree& tree, const StackEntry* ss, int checkType, int flags, int alpha) {
  const int ply = ss->ply;
  if (checkType && ply <= 31) return true;
  if constexpr (!P::strong) {
    const Position& p = *tree.position;
    const StackEntry* previous = ss - 1;
    if ((flags & Extend) && (previous->moveFlags & MovePawn) && ownMaterial(p) <= 10 && ply < ExtendBelowPly)
      return passedPawnArrived(p, previous->move);
    if ((flags & Extend) && ply > 2 && ply < ExtendBelowPly && ((ss - 2)->moveFlags & MoveCaptured) &&
        !((ss - 3)->moveFlags & MoveCaptured) && previous->captured > 1 && previous->captured == (ss - 2)->captured) {
      const int balance = sideSign(p) * materialBalance(p);
      return balance > alpha - 200 && balance < alpha + 200;
    }
  }
  return false;
}

// Step 6. The table's result ends the node when it was searched deep enough and its
// bound settles the window; a position seen before on the path takes none.
template <class P>
bool tableCutoff(SearchTree& tree, StackEntry* ss, NodeEntry& e, int depth, int alpha, int beta, int repetition,
                 int& score) {
  const std::uint64_t code = tree.position->code;
  if constexpr (P::strong) {
    e.found = probeStrong(tree, code, ss->ply, e.hit);
    const TableHit& h = e.hit;
    const bool pvNode = beta - alpha > 1;
    if (e.found && !pvNode && repetition < 2 && h.depth >= depth &&
        (h.bound == BoundExact || (h.bound == BoundLower && h.score >= beta) ||
         (h.bound == BoundUpper && h.score <= alpha))) {
      score = finish(ss, h.score, PvHash);
      return true;
    }
  } else {
    e.slot = probeTable(tree, code);
    if (e.slot && repetition < 2 && entryDepth(*e.slot) >= depth) {
      const unsigned bound = entryBound(*e.slot);
      score = e.slot->score;
      if (bound == BoundLower && score >= beta) return true;
      if (bound == BoundUpper && score <= alpha) return true;
      if (bound == BoundExact) return finish(ss, score, PvHash), true;
    }
  }
  return false;
}

// Step 8 (strong). The static evaluation, stored in the ply's entry; where the table's
// bound shows the evaluation wrong, its score serves instead. `improving`: better than
// two plies before.
template <class P>
int nodeEvaluation(SearchTree& tree, StackEntry* ss, const NodeEntry& e, int checkType, bool& improving) {
  improving = false;
  if (checkType) {
    ss->staticEval = -Infinity;
    return -Infinity;
  }
  Position& p = *tree.position;
  const TableHit& h = e.hit;
  int eval = e.found && h.eval != NoEval ? h.eval : staticEvaluation<P>(tree, sideSign(p), p);
  ss->staticEval = eval;
  if (e.found && !isMateScore(h.score) &&
      (h.bound == BoundExact || (h.bound == BoundLower && h.score > eval) || (h.bound == BoundUpper && h.score < eval)))
    eval = h.score;
  improving = ss->ply < 2 || (ss - 2)->staticEval == -Infinity || ss->staticEval > (ss - 2)->staticEval;
  return eval;
}

template <class P>
int nodeBody(SearchTree& tree, StackEntry* ss, int depth, int alpha, int beta, int flags, int repetition);

// Step 9c. The null move: when passing still leaves the opponent below beta, the node
// fails high. Classic mode extends a node whose pass runs into a mate; strong mode
// reduces by depth and margin, and verifies a deep cut-off by a search without the pass.
// True when the node ends, with `score` its result.
template <class P>
bool nullMoveCutoff(SearchTree& tree, StackEntry* ss, int& depth, int beta, int flags, int repetition, int eval,
                    const NodeEntry& e, bool extended, int& score) {
  Position& p = *tree.position;
  const int sign = sideSign(p);
  StackEntry* child = ss + 1;
  if (ss->inCheck || depth < 2 || ((ss - 1)->moveFlags & PlyNullMove) || repetition >= 2) return false;
  int reduced;
  int childFlags = 0;
  if constexpr (P::strong) {
    if (eval < beta || (flags & NoNullMove) || ownPieces(p) <= 0) return false;
    const int r = tuned(Tune::NullBase) + depth / tuned(Tune::NullDepthDivisor) +
                  std::min(3, (eval - beta) / tuned(Tune::NullMarginDivisor));
    reduced = depth - 1 - r;
  } else {
    if ((e.slot && entryBound(*e.slot) == BoundUpper) || ownMaterial(p) < 10 || beta >= Infinity) return false;
    reduced = depth <= 5 ? depth - 3 : depth - 4;
    childFlags = Extend;
  }
  const NullMove saved = enterNullChild(tree);
  ss->moveFlags |= PlyNullMove;
  if constexpr (P::strong) ss->movedType = 0;
  child->fifty = 0;
  score = reduced > 0 ? -searchNode<P>(tree, child, reduced, -beta, 1 - beta, childFlags)
                      : -quiesce<P>(tree, -sign, -beta, 1 - beta, 0, child->ply);
  leaveNullChild(tree, saved);
  ss->moveFlags &= ~PlyNullMove;
  if constexpr (P::strong) {
    if (stopped<P>(tree)) return score = 0, true;
    if (score < beta) return false;
    if (score > MateBound) score = beta;
    if (depth >= NullVerifyDepth) {
      // Deep down, a zugzwang would cost too much: the node is searched without the pass.
      const int r = depth - 1 - reduced;
      if (nodeBody<P>(tree, ss, depth - r, beta - 1, beta, flags | NoNullMove, repetition) < beta) return false;
    }
    score = finish(ss, score, PvNull);
    return true;
  } else {
    if (score >= beta) {
      if (!stopped(tree)) storeTable(tree, p.code, depth, score, NoMove, BoundLower);
      score = finish(ss, score, PvNull);
      return true;
    }
    // A threat of mate: the node looks a ply deeper.
    if (score < -MateBound && (flags & Extend) && !extended && ss->ply < ExtendBelowPly) ++depth;
    return false;
  }
}

// Step 9d. Without a move to try first: classic mode searches the node two plies
// shallower to find one, strong mode searches the node one ply shallower.
template <class P>
void internalDeepening(SearchTree& tree, StackEntry* ss, int& depth, int alpha, int beta, int flags, NodeEntry& e) {
  if constexpr (P::strong) {
    if (depth >= 4 && hashMoveOf<P>(e) == NoMove) --depth;
  } else {
    if (depth <= 3 || hashMoveOf<P>(e) != NoMove) return;
    const int fifty = ss->fifty;
    ss->fifty = 0;
    searchNode<P>(tree, ss, depth - 2, alpha, beta, flags & ~(DrawDetect | CollectPv));
    ss->fifty = fifty;
    e.slot = probeTable(tree, tree.position->code);
  }
}

// Step 10a (strong). Near the leaves, once a move has been searched, moves that cannot
// matter are left out: late quiet moves, quiet moves that cannot reach alpha or lose
// material on their square, and captures that lose by the exchange.
bool prunedMove(const Position& p, Move move, bool quiet, int depth, int eval, int alpha, bool improving,
                int quietCount, bool& skipQuiets) {
  if (quiet) {
    if (skipQuiets) return true;
    if (depth > 8) return false;
    if (quietCount >= lateMoveLimit(depth, improving)) return skipQuiets = true;
    if (futileQuiet(depth, eval, alpha) && !givesCheck(p, move)) return true;
    return quietExchange(p, move) < -(depth * depth) / 2;
  }
  if (depth > 6 || isPromotion(move)) return false;
  CaptureTerms terms;
  return describeCapture(p, move, terms) && captureExchange(p, move, terms) < -depth;
}

// Step 10c (strong). Late quiet moves are searched shallower first: less at a principal
// node, for killers, checks and moves with a good history, more when not improving.
int lateMoveReduction(const SearchTree& tree, const StackEntry* ss, Move move, int depth, int moveCount,
                      bool pvNode, bool improving) {
  const Position& p = *tree.position;  // the child's position
  const int own = static_cast<int>(p.side & 1) ^ 1;
  int r = baseReduction(depth, moveCount);
  if (pvNode) --r;
  if (!improving) ++r;
  if (move == ss->killers[own][0] || move == ss->killers[own][1]) --r;
  if (inCheck(p, own ^ 1)) --r;
  r -= tree.history[own][ss->movedType][moveTo(move) & 63] / tuned(Tune::LmrHistoryDivisor);
  return std::clamp(r, 0, depth - 2);
}

// Step 11. The quiet move that cut off or was best gains in the ordering tables.
template <class P>
void creditQuiet(SearchTree& tree, const StackEntry* ss, Move move, int depth, const Move* quiets, int quietCount) {
  if constexpr (P::strong)
    rewardQuiet(tree, move, depth, ss->ply, quiets, quietCount);
  else
    updateKillersAndHistory(tree, move, depth, ss->ply);
}

constexpr unsigned Tactical = MoveCaptured | MovePromoted;

// Steps 3 to 12 of a node, after the draw tests: `repetition` counts the node's position
// on the path (1 or 2).
template <class P>
int nodeBody(SearchTree& tree, StackEntry* ss, int depth, int alpha, int beta, int flags, int repetition) {
  Position& p = *tree.position;
  const int ply = ss->ply;
  const int sign = sideSign(p);

  // Step 3. Tablebases, near the root and after captures.
  if (tablebases && (ply <= 3 || ((ss - 1)->moveFlags & MoveCaptured))) {
    int score;
    if (probeTablebases<P>(tree, p, ply, score)) return finish(ss, score, PvTablebase);
  }

  // Step 4. Check and extensions.
  const int own = static_cast<int>(p.side & 1);
  const int checkType = inCheck(p, own);
  const unsigned checkBit = checkType ? PlyInCheck : 0;
  ss->moveFlags |= checkBit;
  ss->inCheck = checkType != 0;
  const bool extended = extends<P>(tree, ss, checkType, flags, alpha);
  if (extended) ++depth;

  // Step 5 (strong). Mate distance: no line from here can end faster than a mate on the next move.
  if constexpr (P::strong) {
    alpha = std::max(alpha, ply - MateScore);
    beta = std::min(beta, MateScore - ply - 1);
    if (alpha >= beta) return alpha;
  }
  const int alpha0 = alpha;
  const bool pvNode = beta - alpha > 1;

  // Step 6. The table.
  NodeEntry entry;
  {
    int score;
    if (tableCutoff<P>(tree, ss, entry, depth, alpha, beta, repetition, score)) return score;
  }

  // Step 7. Leaves, and the last ply of the stack, go to the quiescence search.
  if (depth <= 0 || ply >= MaxPly - 1) {
    --tree.nodes;
    return finish(ss, quiesce<P>(tree, sign, alpha, beta, 0, ply), PvQuiesce);
  }

  // Step 8 (strong). The static evaluation.
  [[maybe_unused]] bool improving = false;
  [[maybe_unused]] int eval = -Infinity;
  if constexpr (P::strong) eval = nodeEvaluation<P>(tree, ss, entry, checkType, improving);

  // Step 9. Pruning before the moves.
  // 9a, 9b (strong): reverse futility and razoring.
  const bool quietNode = P::strong && !pvNode && !checkType && !isMateScore(beta);
  if (P::leafPruning && quietNode) {
    if (reverseFutilityPrunes(depth, eval, beta, improving)) return eval;
    if (depth <= 3 && eval + razorMargin(depth) <= alpha) {
      const int q = quiesce<P>(tree, sign, alpha, alpha + 1, 0, ply);
      if (q <= alpha) return q;
    }
  }
  // 9c: the null move.
  if (!P::strong || quietNode) {
    int score;
    if (nullMoveCutoff<P>(tree, ss, depth, beta, flags, repetition, eval, entry, extended, score)) return score;
  }
  // 9d: a node without a move to try first.
  internalDeepening<P>(tree, ss, depth, alpha, beta, flags, entry);

  // Step 10. The moves.
  startPicking(ss->picker, hashMoveOf<P>(entry), checkType);
  int tried = 0, illegal = 0;
  Move best = NoMove;
  unsigned bestResult = 0;
  [[maybe_unused]] int bestScore = -Infinity;
  [[maybe_unused]] Move quiets[64];
  [[maybe_unused]] int quietCount = 0;
  [[maybe_unused]] bool skipQuiets = false;
  Move move;
  while (nextMove(tree, ply, move)) {
    if (move == ss->excluded) continue;
    [[maybe_unused]] bool quiet = true;
    // 10a (strong): moves left out near the leaves.
    if constexpr (P::strong) {
      quiet = !isCapture(p, move) && !isPromotion(move);
      if (P::leafPruning && bestScore > -MateBound && !checkType && !pvNode &&
          prunedMove(p, move, quiet, depth, eval, alpha, improving, quietCount, skipQuiets))
        continue;
    }
    // 10b: into the child, unless the move is illegal.
    ++tried;
    UndoRecord undo;
    unsigned result = 0;
    if (!enterLegalChild(tree, ss, move, checkBit, undo, result)) {
      ++illegal;
      continue;
    }
    // 10c: the child's search, reduced (strong) or not.
    int score;
    if constexpr (P::strong) {
      const int moveCount = tried - illegal;
      int r = 0;
      if (P::reductions && depth >= 3 && moveCount > (pvNode ? 2 : 1) && quiet && !checkType)
        r = lateMoveReduction(tree, ss, move, depth, moveCount, pvNode, improving);
      score = searchChild<P>(tree, ss, depth, alpha, beta, flags, moveCount > 1, r);
    } else {
      score = searchChild<P>(tree, ss, depth, alpha, beta, flags, best != NoMove && beta - alpha > 1, 0);
    }
    leaveChild(tree, undo);

    // 10d: the score. Once the search stops, strong mode returns at once; classic mode
    // takes no more scores.
    if constexpr (P::strong) {
      if (stopped<P>(tree)) return 0;
      bestScore = std::max(bestScore, score);
    }
    if (score > alpha && (P::strong || !stopped(tree))) {
      alpha = score;
      if (score >= beta) {
        if (P::strong ? quiet : !(result & Tactical)) creditQuiet<P>(tree, ss, move, depth, quiets, quietCount);
        storeNode<P>(tree, ss, depth, score, move, BoundLower);
        return score;
      }
      best = move;
      bestResult = result;
      if (flags & CollectPv) extendLine(ss->pv, move, (ss + 1)->pv);
    }
    if constexpr (P::strong) {
      if (quiet && quietCount < 64) quiets[quietCount++] = move;
    }
  }

  // Step 11. No legal move: mate or stalemate.
  if (tried == illegal) {
    const int score = checkType ? ply - MateScore : 0;
    if constexpr (P::strong)
      storeStrong(tree, p.code, MaxSharedDepth, score, NoEval, NoMove, BoundExact, ply);
    else
      storeTableAlways(tree, p.code, 0, score, NoMove, BoundExact);
    return finish(ss, score, checkType ? PvMate : PvStalemate);
  }

  // Step 12. The result into the table. Strong mode fails soft; classic mode returns
  // alpha when nothing raised it and stores nothing once stopped.
  if (!P::strong && stopped(tree)) return alpha;
  if (P::strong ? best != NoMove : alpha > alpha0) {
    if (!(bestResult & Tactical)) creditQuiet<P>(tree, ss, best, depth, quiets, quietCount);
    storeNode<P>(tree, ss, depth, alpha, best, BoundExact);
    return alpha;
  }
  if constexpr (P::strong) {
    storeNode<P>(tree, ss, depth, bestScore, NoMove, BoundUpper);
    return bestScore;
  }
  storeNode<P>(tree, ss, depth, alpha, hashMoveOf<P>(entry), BoundUpper);
  return alpha;
}

}  // namespace

// Puts the move in front of the child's line, copying up to and including its terminator. If none
// turns up within MaxPly entries, the last entry is overwritten with one, so a reader always finds
// an end.
void extendLine(Move* line, Move move, const Move* childLine) {
  line[0] = move;
  for (int i = 1; i < MaxPly; ++i) {
    line[i] = childLine[i - 1];
    if (isTerminator(line[i])) return;
  }
  line[MaxPly - 1] = PvQuiesce;
}

bool enterLegalChild(SearchTree& tree, StackEntry* ss, Move move, unsigned checkBit, UndoRecord& undo,
                     unsigned& result) {
  Position& p = *tree.position;
  const int own = static_cast<int>(p.side & 1);
  const unsigned moved = p.slotType[own][moveSlot(move)];
  undo.move = move;
  result = enterChild(tree, undo);
  if (tree.limits.mode == SearchMode::Strong)
    prefetchBucket(transTable, p.code);
  else
    prefetchSlot(transTable, p.code);
  ss->moveFlags = result | checkBit;
  const unsigned capturedType = undo.capturedType & 31;
  const bool takesKing = (result & MoveCaptured) && capturedType == King;
  if (takesKing || inCheck(p, own)) {
    leaveChild(tree, undo);
    return false;
  }
  ss->move = move;
  ss->captured = (result & MoveCaptured) && capturedType < 7 ? MaterialUnits[capturedType] : 0;
  ss->movedType = static_cast<unsigned char>(moved < 7 ? moved : 0);
  (ss + 1)->fifty = (result & (MoveCaptured | MovePawn)) ? 0 : ss->fifty + 1;
  return true;
}

template <class P>
int searchChild(SearchTree& tree, StackEntry* ss, int depth, int alpha, int beta, int flags, bool scout,
                int reduction) {
  StackEntry* child = ss + 1;
  child->pv[0] = PvQuiesce;
  flags &= ~NoNullMove;
  if (!scout) return -searchNode<P>(tree, child, depth - 1, -beta, -alpha, flags);
  const int scoutFlags = flags & ~CollectPv;
  int score;
  if constexpr (P::strong) {
    if (reduction > 0) {
      score = -searchNode<P>(tree, child, depth - 1 - reduction, -alpha - 1, -alpha, scoutFlags);
      if (score <= alpha) return score;
    }
    score = -searchNode<P>(tree, child, depth - 1, -alpha - 1, -alpha, scoutFlags);
    if (alpha < score && score < beta) score = -searchNode<P>(tree, child, depth - 1, -beta, -alpha, flags);
    return score;
  }
  score = -searchNode<P>(tree, child, depth - 1, -alpha - 1, -alpha, scoutFlags);
  if (alpha <= score && score < beta) score = -searchNode<P>(tree, child, depth - 1, -beta, -alpha, flags);
  return score;
}

// Steps 1 and 2 of a node: the stop poll, the counts, and the draw tests around the rest.
template <class P>
int searchNode(SearchTree& tree, StackEntry* ss, int depth, int alpha, int beta, int flags) {
  const int ply = ss->ply;
  // Step 1. The stop flag, the counters, and the node's entry.
  if (pollStop<P>(tree)) return 0;
  if (ply < 1 || ply >= MaxPly)
    return finish(ss, quiesce<P>(tree, sideSign(*tree.position), alpha, beta, 0, ply), PvQuiesce);
  if (ply > tree.selDepth) tree.selDepth = ply;
  countNode(tree.nodes);
  ss->moveFlags = 0;
  ss->move = NoMove;
  ss->captured = 0;
  if (!(flags & DrawDetect) || tree.keyHistory == nullptr) return nodeBody<P>(tree, ss, depth, alpha, beta, flags, 0);

  // Step 2. Repetitions and the fifty-move rule, with the node's key on the history.
  KeyHistory& history = *tree.keyHistory;
  const Position& p = *tree.position;
  const auto mark = static_cast<std::uint16_t>((ss - 1)->moveFlags & Irreversible);
  pushKey(history, p.code, mark);
  int score;
  const int repetition = mark ? 1 : repetitions(history, p.code, ply);
  if (repetition < 0)
    score = finish(ss, 0, PvRepetition);
  else if (ss->fifty == 100)
    score = finish(ss, 0, PvFifty);
  else
    score = nodeBody<P>(tree, ss, depth, alpha, beta, flags, repetition);
  popKey(history);
  return score;
}

template int searchNode<ClassicPolicy>(SearchTree&, StackEntry*, int, int, int, int);
template int searchNode<StrongPolicy>(SearchTree&, StackEntry*, int, int, int, int);
template int searchChild<ClassicPolicy>(SearchTree&, StackEntry*, int, int, int, int, bool, int);
template int searchChild<StrongPolicy>(SearchTree&, StackEntry*, int, int, int, int, bool, int);
