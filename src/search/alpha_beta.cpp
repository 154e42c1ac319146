#include "search/alpha_beta.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "board/attack.h"
#include "board/exchange.h"
#include "board/keys.h"
#include "board/tables.h"
#include "egtb/tablebases.h"
#include "eval/nnue_evaluate.h"
#include "search/capture_value.h"
#include "search/move_ordering.h"
#include "search/quiesce.h"
#include "search/search_common.h"

namespace {

constexpr unsigned Irreversible = MoveCaptured | MovePawn | MoveCastled;
// Extensions stop at this ply.
constexpr int ExtendBelowPly = 32;

int finish(Move* pv, int score, Move code) {
  pv[0] = code;
  return score;
}

// Repetition test on the entry just pushed; returns the repetition count, or -1 for a draw.
int repetitions(const KeyHistory& history, std::uint64_t code, int ply) {
  if (ply <= 3) {
    int n = countRepetitions(history, code);
    return n >= 3 ? -1 : n;
  }
  // Deeper in the tree one earlier occurrence is enough.
  for (int i = history.count - 2; i >= 0; --i) {
    if (history.keys[i] == code) return -1;
    if (history.irreversible[i]) break;
  }
  return 1;
}

// A pawn just arrived on the mover's fifth to seventh rank with no enemy pawn ahead.
bool passedPawnArrived(const Position& p, Move previous) {
  int to = moveTo(previous) & 63;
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
    if (found && score > MateBound) score = score + 1 - ply;
    if (found && score < -MateBound) score += ply;
    return found;
  }
}

// The side to move passes: the en-passant right goes and the code turns over.
struct NullMove {
  unsigned epSquare;
  std::uint64_t code;
};
NullMove makeNullMove(Position& p) {
  NullMove saved{p.epSquare, p.code};
  if (p.epSquare) {
    p.code ^= epKey(p.epSquare);
    p.epSquare = 0;
  }
  p.side ^= 1;
  p.code = ~p.code;
  return saved;
}
void unmakeNullMove(Position& p, const NullMove& saved) {
  p.side ^= 1;
  p.epSquare = saved.epSquare;
  p.code = saved.code;
}

template <class P>
int nodeSearch(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv,
               int repetition);

}  // namespace

void extendLine(Move* line, Move move, const Move* childLine) {
  line[0] = move;
  for (int i = 1; i < MaxPly; ++i) {
    line[i] = childLine[i - 1];
    if (isTerminator(line[i])) return;
  }
  line[MaxPly - 1] = PvQuiesce;
}

bool enterChild(SearchTree& tree, int ply, Move move, unsigned checkBit, UndoRecord& undo, unsigned& result,
                int& fifty) {
  Position& p = *tree.position;
  const int own = static_cast<int>(p.side & 1);
  const unsigned moved = p.slotType[own][moveSlot(move)];
  undo.move = move;
  result = makeMove(p, undo);
  if (tree.limits.mode == SearchMode::Strong)
    prefetchBucket(transTable, p.code);
  else
    prefetchSlot(transTable, p.code);
  PlyRecord& record = tree.plies[ply];
  record.moveFlags = result | checkBit;
  const unsigned capturedType = undo.capturedType & 31;
  const bool takesKing = (result & MoveCaptured) && capturedType == King;
  if (takesKing || inCheck(p, own)) {
    unmakeMove(p, undo);
    return false;
  }
  if (tree.limits.mode == SearchMode::Strong) networkMoveMade(*tree.evaluation, p, undo);
  record.move = move;
  record.captured = (result & MoveCaptured) && capturedType < 7 ? MaterialUnits[capturedType] : 0;
  tree.movedType[ply] = static_cast<unsigned char>(moved < 7 ? moved : 0);
  fifty = (result & (MoveCaptured | MovePawn)) ? 0 : fifty + 1;
  return true;
}

void leaveChild(SearchTree& tree, const UndoRecord& undo) {
  unmakeMove(*tree.position, undo);
  if (tree.limits.mode == SearchMode::Strong) networkMoveUnmade(*tree.evaluation);
}

template <class P>
int searchChild(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, bool scout,
                Move* line, int reduction) {
  line[0] = PvQuiesce;
  flags &= ~NoNullMove;
  if (!scout) return -searchNode<P>(tree, -sign, depth - 1, -beta, -alpha, flags, fifty, ply + 1, line);
  const int scoutFlags = flags & ~CollectPv;
  int score;
  if constexpr (P::strong) {
    if (reduction > 0) {
      score = -searchNode<P>(tree, -sign, depth - 1 - reduction, -alpha - 1, -alpha, scoutFlags, fifty, ply + 1, line);
      if (score <= alpha) return score;
    }
    score = -searchNode<P>(tree, -sign, depth - 1, -alpha - 1, -alpha, scoutFlags, fifty, ply + 1, line);
    if (alpha < score && score < beta)
      score = -searchNode<P>(tree, -sign, depth - 1, -beta, -alpha, flags, fifty, ply + 1, line);
    return score;
  }
  score = -searchNode<P>(tree, -sign, depth - 1, -alpha - 1, -alpha, scoutFlags, fifty, ply + 1, line);
  if (alpha <= score && score < beta)
    score = -searchNode<P>(tree, -sign, depth - 1, -beta, -alpha, flags, fifty, ply + 1, line);
  return score;
}

int search(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv) {
  return searchNode<ClassicPolicy>(tree, sign, depth, alpha, beta, flags, fifty, ply, pv);
}

template <class P>
int searchNode(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv) {
  if (pollStop<P>(tree)) return 0;
  if (ply < 1 || ply >= MaxPly) return finish(pv, quiesce<P>(tree, sign, alpha, beta, 0), PvQuiesce);
  if (ply > tree.selDepth) tree.selDepth = ply;
  countNode(tree.nodes);
  tree.plies[ply] = PlyRecord{0, NoMove, 0};
  if (!(flags & DrawDetect) || tree.keyHistory == nullptr)
    return nodeSearch<P>(tree, sign, depth, alpha, beta, flags, fifty, ply, pv, 0);

  KeyHistory& history = *tree.keyHistory;
  const Position& p = *tree.position;
  auto mark = static_cast<std::uint16_t>(tree.plies[ply - 1].moveFlags & Irreversible);
  pushKey(history, p.code, mark);
  int score;
  int repetition = mark ? 1 : repetitions(history, p.code, ply);
  if (repetition < 0)
    score = finish(pv, 0, PvRepetition);
  else if (fifty == 100)
    score = finish(pv, 0, PvFifty);
  else
    score = nodeSearch<P>(tree, sign, depth, alpha, beta, flags, fifty, ply, pv, repetition);
  popKey(history);
  return score;
}

namespace {

// Strong mode's pruning margins and limits.
constexpr int ReverseFutilityMargin = 90;
constexpr int RazorMargin[4] = {0, 250, 350, 450};
constexpr int FutilityBase = 80;
constexpr int FutilityPerPly = 90;

// Late-move reductions by depth and move number.
struct ReductionTable {
  int r[64][64];
  ReductionTable() {
    for (int d = 0; d < 64; ++d)
      for (int m = 0; m < 64; ++m)
        r[d][m] = d == 0 || m == 0 ? 0 : static_cast<int>(0.75 + std::log(d) * std::log(m) / 2.25);
  }
};
int reduction(int depth, int moveCount) {
  static const ReductionTable table;
  return table.r[std::min(depth, 63)][std::min(moveCount, 63)];
}

// Quiet moves tried before the rest are left out near the leaves.
int lateMoveLimit(int depth, bool improving) { return improving ? 3 + depth * depth : (3 + depth * depth) / 2; }

// The exchange a quiet move starts on its destination, in material units.
int quietExchange(const Position& p, Move move) {
  if (!isOrdinary(move)) return 0;
  const int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  const unsigned type = p.slotType[own][moveSlot(move)];
  if (type >= 7 || type == King) return 0;
  const int to = moveTo(move) & 63;
  const unsigned enemy = attackWord(p, to, opp);
  if (enemy == 0) return 0;
  unsigned mine = attackWord(p, to, own);
  if (type != Pawn && mine >= AttackUnit[type]) mine -= AttackUnit[type];
  return staticExchange(0, MaterialUnits[type], mine, enemy);
}

bool isCapture(const Position& p, Move move) {
  if (isEnPassant(move)) return true;
  if (isCastling(move)) return false;
  const int opp = static_cast<int>(p.side & 1) ^ 1;
  return (p.pieceBB[opp][0] & SquareBit[moveTo(move) & 63]) != 0;
}

template <class P>
int nodeSearch(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv,
               int repetition) {
  Position& p = *tree.position;
  const PlyRecord& previous = tree.plies[ply - 1];

  if (tablebases && (ply <= 3 || (previous.moveFlags & MoveCaptured))) {
    int score;
    if (probeTablebases<P>(tree, p, ply, score)) return finish(pv, score, PvTablebase);
  }

  const int own = static_cast<int>(p.side & 1);
  const int checkType = inCheck(p, own);
  const unsigned checkBit = checkType ? PlyInCheck : 0;
  tree.plies[ply].moveFlags |= checkBit;

  bool extended = false;
  if (checkType && ply <= 31) {
    extended = true;
  } else if constexpr (!P::strong) {
    if ((flags & Extend) && (previous.moveFlags & MovePawn) && ownMaterial(p) <= 10 && ply < ExtendBelowPly) {
      extended = passedPawnArrived(p, previous.move);
    } else if ((flags & Extend) && ply > 2 && ply < ExtendBelowPly && (tree.plies[ply - 2].moveFlags & MoveCaptured) &&
               !(tree.plies[ply - 3].moveFlags & MoveCaptured) && previous.captured > 1 &&
               previous.captured == tree.plies[ply - 2].captured) {
      int balance = sign * materialBalance(p);
      extended = balance > alpha - 200 && balance < alpha + 200;
    }
  }
  if (extended) ++depth;

  if constexpr (P::strong) {
    // No line from here can end faster than a mate on the next move.
    alpha = std::max(alpha, ply - MateScore);
    beta = std::min(beta, MateScore - ply - 1);
    if (alpha >= beta) return alpha;
  }
  const int alpha0 = alpha;
  const bool pvNode = beta - alpha > 1;

  TransEntry* entry = nullptr;
  TableHit hit;
  bool found = false;
  Move hashMove = NoMove;
  if constexpr (P::strong) {
    found = probeStrong(tree, p.code, ply, hit);
    if (found) hashMove = hit.move;
    if (found && !pvNode && repetition < 2 && hit.depth >= depth &&
        (hit.bound == BoundExact || (hit.bound == BoundLower && hit.score >= beta) ||
         (hit.bound == BoundUpper && hit.score <= alpha)))
      return finish(pv, hit.score, PvHash);
  } else {
    entry = probeTable(tree, p.code);
    if (entry && repetition < 2 && entryDepth(*entry) >= depth) {
      unsigned bound = entryBound(*entry);
      if (bound == BoundLower && entry->score >= beta) return entry->score;
      if (bound == BoundUpper && entry->score <= alpha) return entry->score;
      if (bound == BoundExact) return finish(pv, entry->score, PvHash);
    }
  }

  // The last ply of the per-ply tables is always a leaf.
  if (depth <= 0 || ply >= MaxPly - 1) {
    --tree.nodes;
    return finish(pv, quiesce<P>(tree, sign, alpha, beta, 0), PvQuiesce);
  }

  Move line[MaxPly];
  line[0] = PvQuiesce;

  // Strong mode: the static evaluation decides the pruning near the leaves.
  [[maybe_unused]] int eval = -Infinity;
  [[maybe_unused]] bool improving = false;
  if constexpr (P::strong) {
    if (!checkType) {
      eval = found && hit.eval != NoEval ? hit.eval : staticEvaluation<P>(tree, sign, p);
      tree.staticEval[ply] = eval;
      if (found && !isMateScore(hit.score) &&
          (hit.bound == BoundExact || (hit.bound == BoundLower && hit.score > eval) ||
           (hit.bound == BoundUpper && hit.score < eval)))
        eval = hit.score;
      improving = ply < 2 || tree.staticEval[ply - 2] == -Infinity || tree.staticEval[ply] > tree.staticEval[ply - 2];
    } else {
      tree.staticEval[ply] = -Infinity;
    }
    if (!pvNode && !checkType && !isMateScore(beta)) {
      if (P::leafPruning && depth <= 6 && eval - ReverseFutilityMargin * (depth - (improving ? 1 : 0)) >= beta) return eval;
      if (P::leafPruning && depth <= 3 && eval + RazorMargin[depth] <= alpha) {
        int q = quiesce<P>(tree, sign, alpha, alpha + 1, 0);
        if (q <= alpha) return q;
      }
      if (depth >= 2 && eval >= beta && !(previous.moveFlags & PlyNullMove) && !(flags & NoNullMove) &&
          repetition < 2 && ownPieces(p) > 0) {
        const int r = 3 + depth / 4 + std::min(3, (eval - beta) / 200);
        const NullMove saved = makeNullMove(p);
        tree.plies[ply].moveFlags |= PlyNullMove;
        tree.movedType[ply] = 0;
        const int reduced = depth - 1 - r;
        int score = reduced > 0 ? -searchNode<P>(tree, -sign, reduced, -beta, 1 - beta, 0, 0, ply + 1, line)
                                : -quiesce<P>(tree, -sign, -beta, 1 - beta, 0);
        unmakeNullMove(p, saved);
        tree.plies[ply].moveFlags &= ~PlyNullMove;
        if (stopped<P>(tree)) return 0;
        if (score >= beta) {
          if (score > MateBound) score = beta;
          if (depth < 12) return finish(pv, score, PvNull);
          // Deep down, a zugzwang would cost too much: the node is searched without the pass.
          int verified = nodeSearch<P>(tree, sign, depth - r, beta - 1, beta, flags | NoNullMove, fifty, ply, line,
                                       repetition);
          if (verified >= beta) return finish(pv, score, PvNull);
        }
      }
    }
    // Without a move to try first the node is searched a ply shallower.
    if (depth >= 4 && hashMove == NoMove) --depth;
  } else {
    if (!checkType && depth >= 2 && !(previous.moveFlags & PlyNullMove) && repetition < 2 &&
        (!entry || entryBound(*entry) != BoundUpper) && ownMaterial(p) >= 10 && beta < Infinity) {
      int reduced = depth <= 5 ? depth - 3 : depth - 4;
      const NullMove saved = makeNullMove(p);
      tree.plies[ply].moveFlags |= PlyNullMove;
      int score = reduced > 0 ? -search(tree, -sign, reduced, -beta, 1 - beta, Extend, 0, ply + 1, line)
                              : -quiesce<P>(tree, -sign, -beta, 1 - beta, 0);
      unmakeNullMove(p, saved);
      tree.plies[ply].moveFlags &= ~PlyNullMove;
      if (score >= beta) {
        if (!stopped(tree)) storeTable(tree, p.code, depth, score, NoMove, BoundLower);
        return finish(pv, score, PvNull);
      }
      if (score < -MateBound && (flags & Extend) && !extended && ply < ExtendBelowPly) ++depth;
    }

    if (depth > 3 && (!entry || entryMove(*entry) == NoMove)) {
      search(tree, sign, depth - 2, alpha, beta, flags & ~(DrawDetect | CollectPv), 0, ply, line);
      entry = probeTable(tree, p.code);
    }
    hashMove = entry ? entryMove(*entry) : NoMove;
  }

  startPicking(tree.pickers[ply], hashMove, checkType);

  int tried = 0, illegal = 0;
  Move best = NoMove;
  unsigned bestResult = 0;
  [[maybe_unused]] int bestScore = -Infinity;
  [[maybe_unused]] Move quiets[64];
  [[maybe_unused]] int quietCount = 0;
  [[maybe_unused]] bool skipQuiets = false;
  Move move;
  while (nextMove(tree, ply, move)) {
    [[maybe_unused]] bool quiet = true;
    if constexpr (P::strong) {
      quiet = !isCapture(p, move) && !isPromotion(move);
      // Near the leaves, once a move has been searched, moves that cannot matter are left out.
      if (P::leafPruning && bestScore > -MateBound && !checkType && !pvNode) {
        if (quiet) {
          if (skipQuiets) continue;
          if (depth <= 8 && quietCount >= lateMoveLimit(depth, improving)) {
            skipQuiets = true;
            continue;
          }
          if (depth <= 8 && eval + FutilityBase + FutilityPerPly * depth <= alpha && !givesCheck(p, move)) continue;
          if (depth <= 8 && quietExchange(p, move) < -(depth * depth) / 2) continue;
        } else if (depth <= 6 && !isPromotion(move)) {
          CaptureTerms terms;
          if (describeCapture(p, move, terms) && captureExchange(p, move, terms) < -depth) continue;
        }
      }
    }
    ++tried;
    UndoRecord undo;
    unsigned result = 0;
    int childFifty = fifty;
    if (!enterChild(tree, ply, move, checkBit, undo, result, childFifty)) {
      ++illegal;
      continue;
    }
    int score;
    if constexpr (P::strong) {
      const int moveCount = tried - illegal;
      int r = 0;
      if (P::reductions && depth >= 3 && moveCount > (pvNode ? 2 : 1) && quiet && !checkType) {
        r = reduction(depth, moveCount);
        if (pvNode) --r;
        if (!improving) ++r;
        if (move == tree.killer1[own][ply] || move == tree.killer2[own][ply]) --r;
        if (inCheck(p, own ^ 1)) --r;
        const unsigned type = tree.movedType[ply];
        r -= tree.history[own][type][moveTo(move) & 63] / 6000;
        r = std::clamp(r, 0, depth - 2);
      }
      score = searchChild<P>(tree, sign, depth, alpha, beta, flags, childFifty, ply, moveCount > 1, line, r);
    } else {
      const bool scout = best != NoMove && beta - alpha > 1;
      score = searchChild<P>(tree, sign, depth, alpha, beta, flags, childFifty, ply, scout, line);
    }
    leaveChild(tree, undo);

    if constexpr (P::strong) {
      if (stopped<P>(tree)) return 0;
      if (score > bestScore) bestScore = score;
      if (score > alpha) {
        alpha = score;
        best = move;
        bestResult = result;
        if (score >= beta) {
          if (quiet) rewardQuiet(tree, move, depth, ply, quiets, quietCount);
          storeStrong(tree, p.code, depth, score, tree.staticEval[ply], move, BoundLower, ply);
          return score;
        }
        if (flags & CollectPv) extendLine(pv, move, line);
      }
      if (quiet && quietCount < 64) quiets[quietCount++] = move;
    } else {
      if (score > alpha && !stopped(tree)) {
        alpha = score;
        if (score >= beta) {
          if (!(result & (MoveCaptured | MovePromoted))) updateKillersAndHistory(tree, move, depth, ply);
          storeTable(tree, p.code, depth, score, move, BoundLower);
          return score;
        }
        best = move;
        bestResult = result;
        if (flags & CollectPv) extendLine(pv, move, line);
      }
    }
  }

  if (tried == illegal) {
    int score = checkType ? ply - MateScore : 0;
    if constexpr (P::strong)
      storeStrong(tree, p.code, MaxSharedDepth, score, NoEval, NoMove, BoundExact, ply);
    else
      storeTableAlways(tree, p.code, 0, score, NoMove, BoundExact);
    return finish(pv, score, checkType ? PvMate : PvStalemate);
  }
  if constexpr (P::strong) {
    if (best != NoMove) {
      if (!(bestResult & (MoveCaptured | MovePromoted))) rewardQuiet(tree, best, depth, ply, quiets, quietCount);
      storeStrong(tree, p.code, depth, alpha, tree.staticEval[ply], best, BoundExact, ply);
      return alpha;
    }
    storeStrong(tree, p.code, depth, bestScore, tree.staticEval[ply], NoMove, BoundUpper, ply);
    return bestScore;
  }
  if (stopped(tree)) return alpha;
  if (alpha > alpha0) {
    if (!(bestResult & (MoveCaptured | MovePromoted))) updateKillersAndHistory(tree, best, depth, ply);
    storeTable(tree, p.code, depth, alpha, best, BoundExact);
  } else {
    storeTable(tree, p.code, depth, alpha, entry ? entryMove(*entry) : NoMove, BoundUpper);
  }
  return alpha;
}

}  // namespace

template int searchNode<ClassicPolicy>(SearchTree&, int, int, int, int, int, int, int, Move*);
template int searchNode<StrongPolicy>(SearchTree&, int, int, int, int, int, int, int, Move*);
template int searchChild<ClassicPolicy>(SearchTree&, int, int, int, int, int, int, int, bool, Move*, int);
template int searchChild<StrongPolicy>(SearchTree&, int, int, int, int, int, int, int, bool, Move*, int);
