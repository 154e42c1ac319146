#include "search/iterate.h"

#include <algorithm>

#include "board/attack.h"
#include "board/clock.h"
#include "search/alpha_beta.h"
#include "search/move_ordering.h"
#include "search/search_common.h"
#include "search/thinking.h"

namespace {

bool isMateScore(int score) { return score > MateBound || score < -MateBound; }

// The root line: the move, then the child's line through its terminator.
void setRootLine(SearchTree& tree, Move move, const Move* childLine) {
  Move line[MaxPly];
  extendLine(line, move, childLine);
  for (int i = 0; i < MaxPly; ++i) {
    tree.rootPv[i].move = line[i];
    if (isTerminator(line[i])) return;
  }
}

}  // namespace

void iterate(SearchTree& tree) {
  if (tree.position == nullptr) return;
  const SearchLimits& limits = tree.limits;
  tree.iteration = 1;
  tree.nodes = 0;
  tree.qnodes = 0;
  tree.startTime = nowMs();
  int flags = DrawDetect | Extend | (limits.post ? CollectPv : 0);
  int sign = tree.position->side == White ? 1 : -1;
  while (tree.iteration < limits.depthLimit) {
    aspirate(tree, sign, tree.bestScore, flags);
    const bool mate = isMateScore(tree.bestScore);
    // A ponder search ends after the iteration in which the opponent moved.
    if (limits.ponder && (stopRequested(tree) || mate)) break;
    const bool last = !limits.ponder && (stopped(tree) || mate ||
                                         (!limits.analysis && tree.iteration > 3 &&
                                          nowMs() - tree.startTime > 2 * limits.budgetMs / 3));
    ++tree.iteration;
    if (last) break;
  }
}

void aspirate(SearchTree& tree, int sign, int previous, int flags) {
  tree.aspAlpha = previous - AspirationWidths[0];
  tree.aspBeta = previous + AspirationWidths[0];
  for (int attempt = 0; attempt < 4; ++attempt) {
    int score = rootSearch(tree, sign, tree.iteration, tree.aspAlpha, tree.aspBeta, flags, tree.rootFifty);
    if (stopped(tree) || (tree.aspAlpha < score && score < tree.aspBeta)) return;
    if (attempt == 3) break;
    tree.aspAlpha = score - AspirationWidths[attempt + 1];
    tree.aspBeta = score + AspirationWidths[attempt + 1];
  }
  tree.aspAlpha = -Infinity;
  tree.aspBeta = Infinity;
  rootSearch(tree, sign, tree.iteration, tree.aspAlpha, tree.aspBeta, flags, tree.rootFifty);
}

int rootSearch(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty) {
  Position& p = *tree.position;
  countNode(tree.nodes);
  tree.plies[0] = PlyRecord{0, NoMove, 0};
  const int own = static_cast<int>(p.side & 1);
  const int checkType = inCheck(p, own);
  const unsigned checkBit = checkType ? PlyInCheck : 0;
  tree.plies[0].moveFlags = checkBit;

  TransEntry* entry = probeTable(tree, p.code);
  if (entry && entryDepth(*entry) >= depth) {
    unsigned bound = entryBound(*entry);
    if (bound == BoundExact) {
      if (isPseudoLegal(p, entryMove(*entry))) {
        tree.bestScore = entry->score;
        tree.bestMove = entryMove(*entry);
        return entry->score;
      }
    } else if (tree.iteration < 3 && ((bound == BoundLower && entry->score >= beta) ||
                                      (bound == BoundUpper && entry->score <= alpha))) {
      return entry->score;
    }
  }

  startPicking(tree.pickers[0], entry, checkType);

  int best = alpha;
  int tried = 0, illegal = 0;
  Move bestMove = NoMove, onlyMove = NoMove;
  unsigned bestResult = 0;
  Move line[MaxPly];
  Move move;
  while (nextMove(tree, 0, move)) {
    ++tried;
    UndoRecord undo;
    unsigned result = 0;
    int childFifty = fifty;
    if (!enterChild(tree, 0, move, checkBit, undo, result, childFifty)) {
      ++illegal;
      continue;
    }
    onlyMove = move;
    int score = searchChild(tree, sign, depth, best, beta, flags, childFifty, 0, bestMove != NoMove, line);
    unmakeMove(p, undo);

    if (score > best && !stopped(tree)) {
      if (score >= beta) {
        if (!(result & (MoveCaptured | MovePromoted))) updateKillersAndHistory(tree, move, depth, 0);
        storeTable(tree, p.code, depth, score, move, BoundLower);
        return score;
      }
      bestMove = move;
      bestResult = result;
      tree.bestMove = move;
      tree.bestScore = score;
      best = score;
      if ((flags & CollectPv) && (depth >= tree.limits.minOutputDepth || isMateScore(score))) {
        setRootLine(tree, move, line);
        printThinking(p, tree.iteration, score, nowMs() - tree.startTime, tree.nodes + static_cast<unsigned>(tree.qnodes),
                      tree.rootPv);
      }
    }
  }

  int legal = tried - illegal;
  if (legal == 1 && !tree.limits.analysis && best < beta) {
    requestStop(tree);
    tree.bestMove = onlyMove;
    return best;
  }
  if (legal == 0) {
    int score = checkType ? -MateScore : 0;
    tree.bestMove = checkType ? PvMate : PvStalemate;
    tree.bestScore = score;
    storeTableAlways(tree, p.code, 0, score, NoMove, BoundExact);
    return score;
  }
  if (stopped(tree)) return best;
  if (bestMove == NoMove) {
    storeTable(tree, p.code, depth, best, entry ? entryMove(*entry) : NoMove, BoundUpper);
    return best;
  }
  if (!(bestResult & (MoveCaptured | MovePromoted))) updateKillersAndHistory(tree, bestMove, depth, 0);
  storeTable(tree, p.code, depth, best, bestMove, BoundExact);
  return best;
}
