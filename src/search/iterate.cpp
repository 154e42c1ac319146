#include "search/iterate.h"

#include <algorithm>

#include "board/attack.h"
#include "board/clock.h"
#include "board/movegen.h"
#include "eval/nnue_evaluate.h"
#include "search/alpha_beta.h"
#include "search/child_moves.h"
#include "search/move_ordering.h"
#include "search/search_common.h"
#include "search/search_helpers.h"
#include "search/trans_table.h"

namespace {

bool listedAtRoot(const SearchLimits& limits, Move move) {
  for (int i = 0; i < limits.rootMoveCount; ++i)
    if (limits.rootMoves[i] == move) return true;
  return false;
}

// A move that begins a line already found in this iteration.
bool foundAlready(const SearchTree& tree, Move move) {
  for (int i = 0; i < tree.linesFound; ++i)
    if (tree.lines[i].line[0] == move) return true;
  return false;
}

// The legal root moves the search may play.
int rootMoveCount(SearchTree& tree) {
  Position& p = *tree.position;
  Move list[MaxMoves];
  const int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side & 1)));
  int count = 0;
  for (int i = 0; i < n; ++i)
    count += keepsKingSafe(p, list[i]) && (tree.limits.rootMoveCount == 0 || listedAtRoot(tree.limits, list[i]));
  return count;
}

unsigned long long totalNodes(const SearchTree& tree) {
  const unsigned own = tree.nodes + static_cast<unsigned>(tree.qnodes);
  if (tree.limits.mode == SearchMode::Classic) return own;
  return static_cast<unsigned long long>(tree.nodes) + static_cast<unsigned>(tree.qnodes) + helperNodes(tree);
}

// The counters every report carries.
SearchReport reportOf(const SearchTree& tree, ReportKind kind) {
  SearchReport r;
  r.kind = kind;
  r.depth = tree.iteration;
  r.selDepth = tree.selDepth;
  r.elapsedMs = nowMs() - tree.startTime;
  r.nodes = totalNodes(tree);
  r.tbHits = tree.tbHits;
  r.position = tree.position;
  return r;
}

void copyLine(Move* to, const Move* from) {
  for (int i = 0; i < MaxPly; ++i) {
    to[i] = from[i];
    if (isTerminator(from[i])) return;
  }
  to[MaxPly] = PvQuiesce;
}

// A root move raised the best score: the line is kept and reported (several lines are
// reported together once each is found).
void reportLine(SearchTree& tree, int score, Move move, const Move* childLine) {
  extendLine(tree.rootPv, move, childLine);
  if (!tree.limits.report || tree.limits.multiPv > 1) return;
  SearchReport r = reportOf(tree, ReportKind::Line);
  r.score = score;
  r.hashFull = transTable ? hashFull(*transTable) : 0;
  copyLine(r.line, tree.rootPv);
  r.bestMove = move;
  r.ponderMove = ponderMoveOf(tree, move);
  tree.limits.report(r);
}

void reportCurrentMove(const SearchTree& tree, Move move, int number) {
  if (!tree.limits.report || tree.helper) return;
  SearchReport r = reportOf(tree, ReportKind::CurrentMove);
  r.currentMove = move;
  r.currentMoveNumber = number;
  tree.limits.report(r);
}

// The last report: the move the search settled on, with its line when the last
// thinking line was about it.
void reportFinished(const SearchTree& tree, int depth) {
  if (!tree.limits.report || tree.helper) return;
  SearchReport r = reportOf(tree, ReportKind::Finished);
  r.depth = depth;
  r.score = tree.bestScore;
  r.hashFull = transTable ? hashFull(*transTable) : 0;
  r.bestMove = tree.bestMove;
  r.ponderMove = ponderMoveOf(tree, tree.bestMove);
  if (tree.rootPv[0] == tree.bestMove) {
    copyLine(r.line, tree.rootPv);
  } else {
    // A word that is no move ends the line at once.
    r.line[0] = tree.bestMove;
    r.line[1] = PvQuiesce;
  }
  tree.limits.report(r);
}

template <class P>
int rootSearchOf(SearchTree& tree, int depth, int alpha, int beta, int flags, int fifty);

template <class P>
void aspirateOf(SearchTree& tree, int previous, int flags, int depth) {
  tree.aspAlpha = previous - AspirationWidths[0];
  tree.aspBeta = previous + AspirationWidths[0];
  for (int attempt = 0; attempt < 4; ++attempt) {
    int score = rootSearchOf<P>(tree, depth, tree.aspAlpha, tree.aspBeta, flags, tree.rootFifty);
    if (stopped<P>(tree) || (tree.aspAlpha < score && score < tree.aspBeta)) return;
    if (attempt == 3) break;
    tree.aspAlpha = score - AspirationWidths[attempt + 1];
    tree.aspBeta = score + AspirationWidths[attempt + 1];
  }
  tree.aspAlpha = -Infinity;
  tree.aspBeta = Infinity;
  rootSearchOf<P>(tree, depth, tree.aspAlpha, tree.aspBeta, flags, tree.rootFifty);
}

// The best move's line as the root search left it: the reported line when it was about
// that move, else the move alone (a root answer from the table).
void keepBestLine(const SearchTree& tree, RootLine& kept) {
  kept.score = tree.bestScore;
  if (tree.rootPv[0] == tree.bestMove) {
    copyLine(kept.line, tree.rootPv);
  } else {
    kept.line[0] = tree.bestMove;
    kept.line[1] = PvQuiesce;
  }
}

void reportLines(const SearchTree& tree, int count) {
  for (int i = 0; i < count; ++i) {
    SearchReport r = reportOf(tree, ReportKind::Line);
    r.multiPv = i + 1;
    r.lines = count;
    r.score = tree.lines[i].score;
    r.hashFull = transTable ? hashFull(*transTable) : 0;
    copyLine(r.line, tree.lines[i].line);
    r.bestMove = r.line[0];
    r.ponderMove = isTerminator(r.line[0]) || isTerminator(r.line[1]) ? NoMove : r.line[1];
    tree.limits.report(r);
  }
}

// One iteration. With several lines the root is searched once for each, the best first,
// each search around its line's last score and leaving out the first moves of the lines
// found before it; the lines are reported together, best first.
template <class P>
void searchIteration(SearchTree& tree, int flags, int depth) {
  const int wanted = tree.limits.multiPv > 1 ? std::min(tree.limits.multiPv, rootMoveCount(tree)) : 1;
  if (wanted <= 1) {
    aspirateOf<P>(tree, tree.bestScore, flags, depth);
    return;
  }
  int previous[MaxLines];
  for (int k = 0; k < wanted; ++k) previous[k] = k < tree.lineCount ? tree.lines[k].score : tree.bestScore;
  int found = 0, bestMoveChanges = 0;
  for (; found < wanted; ++found) {
    tree.linesFound = found;
    if (found > 0) tree.bestMove = found < tree.lineCount ? tree.lines[found].line[0] : NoMove;
    aspirateOf<P>(tree, previous[found], flags, depth);
    // A later line cut short is left out; the best line stands as far as it went.
    if ((found > 0 && stopped<P>(tree)) || isNoMoveWord(tree.bestMove) || foundAlready(tree, tree.bestMove)) break;
    if (found == 0) bestMoveChanges = tree.bestMoveChanges;
    keepBestLine(tree, tree.lines[found]);
    if (stopped<P>(tree)) {
      ++found;
      break;
    }
  }
  tree.linesFound = 0;
  tree.bestMoveChanges = bestMoveChanges;
  if (found == 0) return;
  std::stable_sort(tree.lines, tree.lines + found,
                   [](const RootLine& a, const RootLine& b) { return a.score > b.score; });
  tree.lineCount = found;
  tree.bestMove = tree.lines[0].line[0];
  tree.bestScore = tree.lines[0].score;
  copyLine(tree.rootPv, tree.lines[0].line);
  if ((flags & CollectPv) && tree.limits.report && (depth >= tree.limits.minOutputDepth || isMateScore(tree.bestScore)))
    reportLines(tree, found);
}

template <class P>
int rootSearchOf(SearchTree& tree, int depth, int alpha, int beta, int flags, int fifty) {
  Position& p = *tree.position;
  countNode(tree.nodes);
  StackEntry* root = stackAt(tree, 0);
  root->move = NoMove;
  root->captured = 0;
  root->fifty = fifty;
  const int own = static_cast<int>(p.side & 1);
  const int checkType = inCheck(p, own);
  const unsigned checkBit = checkType ? PlyInCheck : 0;
  root->moveFlags = checkBit;
  root->inCheck = checkType != 0;

  TransEntry* entry = nullptr;
  Move hashMove = NoMove;
  // A search of some root moves only is no answer for the position: it takes none from
  // the table and leaves none there.
  const bool restricted = tree.limits.rootMoveCount > 0 || tree.linesFound > 0;
  if constexpr (P::strong) {
    // Strong mode always searches the root: a stored result may predate a repetition.
    root->staticEval = -Infinity;
    TableHit hit;
    if (probeStrong(tree, p.code, 0, hit)) hashMove = hit.move;
    if (!isNoMoveWord(tree.bestMove) && isPseudoLegal(p, tree.bestMove)) hashMove = tree.bestMove;
  } else {
    entry = probeTable(tree, p.code);
    if (entry && !restricted && entryDepth(*entry) >= depth) {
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
    hashMove = entry ? entryMove(*entry) : NoMove;
  }

  startPicking(root->picker, hashMove, checkType);

  int best = alpha;
  int tried = 0, illegal = 0;
  Move bestMove = NoMove, onlyMove = NoMove;
  unsigned bestResult = 0;
  const Move* line = (root + 1)->pv;
  Move move;
  while (nextMove(tree, 0, move)) {
    if (tree.limits.rootMoveCount && !listedAtRoot(tree.limits, move)) continue;
    if (tree.linesFound && foundAlready(tree, move)) continue;
    ++tried;
    // Reported while the root is at rest, so legality is tested first: a pseudo-legal
    // move into check is no move of the position.
    if (keepsKingSafe(p, move)) reportCurrentMove(tree, move, tried - illegal);
    UndoRecord undo;
    unsigned result = 0;
    if (!enterLegalChild(tree, root, move, checkBit, undo, result)) {
      ++illegal;
      continue;
    }
    onlyMove = move;
    int score = searchChild<P>(tree, root, depth, best, beta, flags, bestMove != NoMove);
    leaveChild(tree, undo);

    if (score > best && !stopped<P>(tree)) {
      if constexpr (P::strong) {
        if (tree.bestMove != move && tried - illegal > 1) ++tree.bestMoveChanges;
      }
      if (score >= beta) {
        if constexpr (P::strong) {
          // A move that fails high is kept: the search may stop before the wider window ends.
          tree.bestMove = move;
          if (!restricted) storeStrong(tree, p.code, depth, score, NoEval, move, BoundLower, 0);
        } else {
          if (!(result & (MoveCaptured | MovePromoted))) updateKillersAndHistory(tree, move, depth, 0);
          if (!restricted) storeTable(tree, p.code, depth, score, move, BoundLower);
        }
        return score;
      }
      bestMove = move;
      bestResult = result;
      tree.bestMove = move;
      tree.bestScore = score;
      best = score;
      if ((flags & CollectPv) && (depth >= tree.limits.minOutputDepth || isMateScore(score)))
        reportLine(tree, score, move, line);
    }
  }

  int legal = tried - illegal;
  if (legal == 1 && !tree.limits.analysis && best < beta && tree.linesFound == 0) {
    requestStop(tree);
    tree.bestMove = onlyMove;
    return best;
  }
  if (legal == 0) {
    int score = checkType ? -MateScore : 0;
    tree.bestMove = checkType ? PvMate : PvStalemate;
    tree.bestScore = score;
    if (restricted) return score;
    if constexpr (P::strong)
      storeStrong(tree, p.code, MaxSharedDepth, score, NoEval, NoMove, BoundExact, 0);
    else
      storeTableAlways(tree, p.code, 0, score, NoMove, BoundExact);
    return score;
  }
  if (stopped<P>(tree) || restricted) return best;
  if constexpr (P::strong) {
    storeStrong(tree, p.code, depth, best, NoEval, bestMove, bestMove == NoMove ? BoundUpper : BoundExact, 0);
    return best;
  }
  if (bestMove == NoMove) {
    storeTable(tree, p.code, depth, best, entry ? entryMove(*entry) : NoMove, BoundUpper);
    return best;
  }
  if (!(bestResult & (MoveCaptured | MovePromoted))) updateKillersAndHistory(tree, bestMove, depth, 0);
  storeTable(tree, p.code, depth, best, bestMove, BoundExact);
  return best;
}

// The counters of one search, and its start.
void startCounting(SearchTree& tree) {
  tree.iteration = 1;
  tree.nodes = 0;
  tree.qnodes = 0;
  tree.selDepth = 0;
  tree.tbHits = 0;
  tree.publishedNodes.store(0, std::memory_order_relaxed);
  tree.startTime = nowMs();
}

// Returns the depth of the last iteration it ran.
int iterateClassic(SearchTree& tree) {
  const SearchLimits& limits = tree.limits;
  startCounting(tree);
  int flags = DrawDetect | Extend | (limits.post ? CollectPv : 0);
  int ran = 0;
  while (tree.iteration < limits.depthLimit) {
    ran = tree.iteration;
    searchIteration<ClassicPolicy>(tree, flags, tree.iteration);
    const bool mate = isMateScore(tree.bestScore);
    // A ponder search ends after the iteration in which the opponent moved.
    if (limits.ponder && (stopRequested(tree) || mate)) break;
    const bool last = !limits.ponder && (stopped(tree) || mate ||
                                         (!limits.analysis && tree.iteration > 3 &&
                                          nowMs() - tree.startTime > 2 * limits.budgetMs / 3));
    ++tree.iteration;
    if (last) break;
  }
  return ran;
}

// Time use of strong mode: a stable best move ends the search early, a changing one or a
// falling score lets it run longer, up to the hard limit the search watches itself.
bool strongTimeIsUp(const SearchTree& tree, int previousScore) {
  const SearchLimits& limits = tree.limits;
  if (limits.analysis || limits.ponder || limits.budgetMs <= 0) return false;
  const int elapsed = nowMs() - tree.startTime;
  if (limits.softMs <= 0) return elapsed > 2 * limits.budgetMs / 3;
  // Five or more changes triple the time, and a drop of over 30 points adds half again. With
  // softMs at 1000 a stable search ends after 600 ms; two changes give a scale of 1.8 and 1080 ms,
  // and a falling score on top gives 2.7 and 1620 ms.
  double scale = 1.0 + 0.4 * std::min(tree.bestMoveChanges, 5);
  if (tree.bestScore < previousScore - 30) scale *= 1.5;
  // The next iteration takes about as long again as all before it.
  return elapsed > limits.softMs * scale * 0.6;
}

}  // namespace

void aspirate(SearchTree& tree, int previous, int flags) {
  aspirateOf<ClassicPolicy>(tree, previous, flags, tree.iteration);
}

int rootSearch(SearchTree& tree, int depth, int alpha, int beta, int flags, int fifty) {
  return rootSearchOf<ClassicPolicy>(tree, depth, alpha, beta, flags, fifty);
}

int iterateStrong(SearchTree& tree) {
  const SearchLimits& limits = tree.limits;
  startCounting(tree);
  tree.bestMoveChanges = 0;
  const bool reports = limits.post && !tree.helper;
  const int flags = DrawDetect | (reports ? CollectPv : 0);
  networkStart(*tree.evaluation, *tree.position);
  if (!tree.helper) startHelpers(tree);
  int ran = 0;
  while (tree.iteration < limits.depthLimit) {
    const int previousScore = tree.bestScore;
    tree.bestMoveChanges /= 2;
    const int depth = std::min(tree.iteration + tree.depthOffset, MaxPly - 1);
    ran = depth;
    searchIteration<StrongPolicy>(tree, flags, depth);
    if (stopped<StrongPolicy>(tree)) break;
    // Reductions and pruning may hide a shorter mate: a mate ends the search only once the
    // iterations have gone twice as deep as it.
    const bool mate = isMateScore(tree.bestScore) && 2 * (MateScore - std::abs(tree.bestScore)) <= tree.iteration;
    if (limits.ponder && (stopRequested(tree) || mate)) break;
    if (mate || (!tree.helper && strongTimeIsUp(tree, previousScore))) break;
    ++tree.iteration;
  }
  if (!tree.helper) stopHelpers(tree);
  return ran;
}

void iterate(SearchTree& tree) {
  if (tree.position == nullptr) return;
  const int depth = tree.limits.mode == SearchMode::Strong ? iterateStrong(tree) : iterateClassic(tree);
  reportFinished(tree, depth);
}

Move ponderMoveOf(const SearchTree& tree, Move best) {
  if (isNoMoveWord(best) || tree.rootPv[0] != best || isTerminator(tree.rootPv[1])) return NoMove;
  return tree.rootPv[1];
}
