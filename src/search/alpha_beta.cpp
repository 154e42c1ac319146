#include "search/alpha_beta.h"

#include "board/attack.h"
#include "board/keys.h"
#include "board/tables.h"
#include "egtb/tablebases.h"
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
  undo.move = move;
  result = makeMove(p, undo);
  PlyRecord& record = tree.plies[ply];
  record.moveFlags = result | checkBit;
  const unsigned capturedType = undo.capturedType & 31;
  const bool takesKing = (result & MoveCaptured) && capturedType == King;
  if (takesKing || inCheck(p, own)) {
    unmakeMove(p, undo);
    return false;
  }
  record.move = move;
  record.captured = (result & MoveCaptured) && capturedType < 7 ? MaterialUnits[capturedType] : 0;
  fifty = (result & (MoveCaptured | MovePawn)) ? 0 : fifty + 1;
  return true;
}

int searchChild(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, bool scout,
                Move* line) {
  line[0] = PvQuiesce;
  if (!scout) return -search(tree, -sign, depth - 1, -beta, -alpha, flags, fifty, ply + 1, line);
  int score = -search(tree, -sign, depth - 1, -alpha - 1, -alpha, flags & ~CollectPv, fifty, ply + 1, line);
  if (alpha <= score && score < beta) score = -search(tree, -sign, depth - 1, -beta, -alpha, flags, fifty, ply + 1, line);
  return score;
}

int search(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv) {
  if (pollStop(tree)) return 0;
  if (ply < 1 || ply >= MaxPly) return finish(pv, quiesce(tree, sign, alpha, beta, 0), PvQuiesce);
  countNode(tree.nodes);
  tree.plies[ply] = PlyRecord{0, NoMove, 0};
  if (!(flags & DrawDetect) || tree.keyHistory == nullptr)
    return nodeSearch(tree, sign, depth, alpha, beta, flags, fifty, ply, pv, 0);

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
    score = nodeSearch(tree, sign, depth, alpha, beta, flags, fifty, ply, pv, repetition);
  popKey(history);
  return score;
}

namespace {

int nodeSearch(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv,
               int repetition) {
  Position& p = *tree.position;
  const PlyRecord& previous = tree.plies[ply - 1];
  const int alpha0 = alpha;

  if (tablebases && (ply <= 3 || (previous.moveFlags & MoveCaptured))) {
    int score;
    if (tablebases->probe(p, score)) return finish(pv, score, PvTablebase);
  }

  const int own = static_cast<int>(p.side & 1);
  const int checkType = inCheck(p, own);
  const unsigned checkBit = checkType ? PlyInCheck : 0;
  tree.plies[ply].moveFlags |= checkBit;

  bool extended = false;
  if (checkType && ply <= 31) {
    extended = true;
  } else if ((flags & Extend) && (previous.moveFlags & MovePawn) && ownMaterial(p) <= 10 && ply < ExtendBelowPly) {
    extended = passedPawnArrived(p, previous.move);
  } else if ((flags & Extend) && ply > 2 && ply < ExtendBelowPly && (tree.plies[ply - 2].moveFlags & MoveCaptured) &&
             !(tree.plies[ply - 3].moveFlags & MoveCaptured) && previous.captured > 1 &&
             previous.captured == tree.plies[ply - 2].captured) {
    int balance = sign * materialBalance(p);
    extended = balance > alpha - 200 && balance < alpha + 200;
  }
  if (extended) ++depth;

  TransEntry* entry = probeTable(tree, p.code);
  if (entry && repetition < 2 && entryDepth(*entry) >= depth) {
    unsigned bound = entryBound(*entry);
    if (bound == BoundLower && entry->score >= beta) return entry->score;
    if (bound == BoundUpper && entry->score <= alpha) return entry->score;
    if (bound == BoundExact) return finish(pv, entry->score, PvHash);
  }

  // The last ply of the per-ply tables is always a leaf.
  if (depth <= 0 || ply >= MaxPly - 1) {
    --tree.nodes;
    return finish(pv, quiesce(tree, sign, alpha, beta, 0), PvQuiesce);
  }

  Move line[MaxPly];
  line[0] = PvQuiesce;
  if (!checkType && depth >= 2 && !(previous.moveFlags & PlyNullMove) && repetition < 2 &&
      (!entry || entryBound(*entry) != BoundUpper) && ownMaterial(p) >= 10 && beta < Infinity) {
    int reduced = depth <= 5 ? depth - 3 : depth - 4;
    const unsigned savedEp = p.epSquare;
    const std::uint64_t savedCode = p.code;
    if (p.epSquare) {
      p.code ^= epKey(p.epSquare);
      p.epSquare = 0;
    }
    p.side ^= 1;
    p.code = ~p.code;
    tree.plies[ply].moveFlags |= PlyNullMove;
    int score = reduced > 0 ? -search(tree, -sign, reduced, -beta, 1 - beta, Extend, 0, ply + 1, line)
                            : -quiesce(tree, -sign, -beta, 1 - beta, 0);
    p.side ^= 1;
    p.epSquare = savedEp;
    p.code = savedCode;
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

  startPicking(tree.pickers[ply], entry, checkType);

  int tried = 0, illegal = 0;
  Move best = NoMove;
  unsigned bestResult = 0;
  Move move;
  while (nextMove(tree, ply, move)) {
    ++tried;
    UndoRecord undo;
    unsigned result = 0;
    int childFifty = fifty;
    if (!enterChild(tree, ply, move, checkBit, undo, result, childFifty)) {
      ++illegal;
      continue;
    }
    const bool scout = best != NoMove && beta - alpha > 1;
    int score = searchChild(tree, sign, depth, alpha, beta, flags, childFifty, ply, scout, line);
    unmakeMove(p, undo);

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

  if (tried == illegal) {
    int score = checkType ? ply - MateScore : 0;
    storeTableAlways(tree, p.code, 0, score, NoMove, BoundExact);
    return finish(pv, score, checkType ? PvMate : PvStalemate);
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
