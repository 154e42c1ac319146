/*
 * Scores a leaf by playing out its captures: the side to move may settle for the static score or
 * try captures, best exchange first, and each reply is searched by the same function from the
 * other side. buildCaptureList filters and scores the candidates, and quiesce picks from them
 * until one reaches beta or none is left. The strong policy can read and write the table at any
 * qdepth, while the classic one writes only at the top.
 */
#include "search/quiesce.h"

#include <algorithm>

#include "board/attack.h"
#include "eval/evaluation.h"
#include "eval/nnue_evaluate.h"
#include "search/capture_value.h"
#include "search/child_moves.h"
#include "search/search_common.h"

namespace {

constexpr int DeltaMargin = 250;
constexpr int LazyMargin = 250;

// Only the top-level call writes, and bounds never replace a deeper entry of the same position.
void storeBound(const SearchTree& tree, std::uint64_t code, int score, Move move, unsigned bound) {
  if (!transTable) return;
  TransEntry* e = slotOf(*transTable, code);
  if (e && e->info != 0 && e->key == code && entryDepth(*e) != 0) return;
  storeTableAlways(tree, code, 0, score, move, bound);
}

}  // namespace

int buildCaptureList(SearchTree& tree, Move* moves, int* scores, int best, int balance) {
  const Position& p = *tree.position;
  int check = inCheck(p, static_cast<int>(p.side & 1));
  Move generated[MaxMoves];
  // In check only capturing evasions are listed; quiet escapes are not searched here.
  int n = check ? generateCaptureEvasions(p, generated, check) : generateCaptures(p, generated);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    Move m = generated[i];
    CaptureTerms terms;
    if (!describeCapture(p, m, terms)) continue;
    // Drops a capture whose gain still leaves the balance DeltaMargin or more below best: with
    // best 100 and balance -400, gain 1 gives -300 <= -150 and is skipped, gain 3 gives -100 and
    // stays.
    if (balance + 100 * terms.gain <= best - DeltaMargin) continue;
    moves[count] = m;
    scores[count] = 100 * captureExchange(p, m, terms);
    ++count;
  }
  return count;
}

int quiesce(SearchTree& tree, int sign, int alpha, int beta, int qdepth) {
  return quiesce<ClassicPolicy>(tree, sign, alpha, beta, qdepth, 0);
}

template <class P>
int quiesce(SearchTree& tree, int sign, int alpha, int beta, int qdepth, int ply) {
  if (pollStop<P>(tree)) return 0;
  countNode(tree.qnodes);
  Position& p = *tree.position;

  // Strong mode: a stored bound that settles the window ends the node, and a stored
  // evaluation saves computing it.
  [[maybe_unused]] int staticEval = NoEval;
  [[maybe_unused]] const int alpha0 = alpha;
  TableHit hit;
  [[maybe_unused]] bool found = false;
  if constexpr (P::quiesceTable) {
    found = probeStrong(tree, p.code, ply, hit);
    if (found) {
      // Only a window of width 1 may end on a stored bound; wider ones go on to search for a score
      // and move.
      if (beta - alpha == 1 && (hit.bound == BoundExact || (hit.bound == BoundLower && hit.score >= beta) ||
                                (hit.bound == BoundUpper && hit.score <= alpha)))
        return hit.score;
      staticEval = hit.eval;
    }
  }

  Evaluation& evaluation = *tree.evaluation;
  int score;
  if (P::quiesceTable && staticEval != NoEval) {
    score = staticEval;
  } else if (P::strong && usesNetwork(evaluation)) {
    // The net costs less than the hand-made estimate that would stand in for it.
    score = staticEvaluation<P>(tree, sign, p);
    staticEval = score;
  } else {
    prepareEvaluation(evaluation, p);
    int pawns = pawnEvaluate(evaluation);
    int lazy = sign * (pawns + materialBalance(p) +
                       15 * (3 * (p.wmaterial - p.bmaterial) + p.wpmaterial - p.bpmaterial));
    // With pawns at 0, White to move and 3 piece units up, lazy is 300 + 15 * 9 = 435; against
    // beta 100, 435 - 250 still reaches it, so the full evaluation is skipped.
    const bool outside = lazy - LazyMargin >= beta || lazy + LazyMargin <= alpha;
    score = outside ? lazy : staticEvaluation<P>(tree, sign, p);
    // The lazy estimate is kept out of staticEval, so it is not stored in the table as a real
    // evaluation.
    if (!outside) staticEval = score;
  }
  Move best = NoMove;

  if (score < beta) {
    // From here score is both the best result and the rising lower bound, so a node that fails low
    // returns alpha itself.
    score = std::max(score, alpha);
    Move moves[MaxMoves];
    int scores[MaxMoves];
    int n = buildCaptureList(tree, moves, scores, score, sign * materialBalance(p));
    int mover = static_cast<int>(p.side & 1);
    for (;;) {
      int at = 0;
      for (int i = 1; i < n; ++i)
        if (scores[i] > scores[at]) at = i;
      if (n == 0 || scores[at] <= QuiesceMark) break;
      // The highest remaining score is negative, so all the others are too and the loop can end.
      if (P::quiesceSkipsLosing && scores[at] < 0) break;
      scores[at] = QuiesceMark;
      UndoRecord undo;
      undo.move = moves[at];
      enterChild(tree, undo);
      if constexpr (P::quiesceTable) prefetchBucket(transTable, p.code);
      // Generated captures may leave the mover's own king attacked; those are taken back
      // unsearched.
      if (inCheck(p, mover)) {
        leaveChild(tree, undo);
        continue;
      }
      int value = -quiesce<P>(tree, -sign, -beta, -score, qdepth + 1, ply + 1);
      leaveChild(tree, undo);
      if (value > score) {
        score = value;
        best = moves[at];
        if (value >= beta) break;
      }
    }
  }

  // A deeper result of the main search stays.
  if constexpr (P::quiesceTable) {
    // After a stop, children return 0 without searching, so the score must not reach the table.
    if (!stopped<P>(tree) && (!found || hit.depth == 0))
      storeStrong(tree, p.code, 0, score, staticEval, best,
                  score >= beta ? BoundLower : score > alpha0 ? BoundExact : BoundUpper, ply);
  }
  if constexpr (P::strong) return score;
  if (qdepth == 0 && !stopped(tree)) {
    if (score >= beta)
      storeBound(tree, p.code, score, best, BoundLower);
    else if (score > alpha)
      storeTable(tree, p.code, 0, score, best, BoundExact);
    else
      storeBound(tree, p.code, score, NoMove, BoundUpper);
  }
  return score;
}

// The template's body is in this source file, so both policies are instantiated here for callers
// elsewhere to link against.
template int quiesce<ClassicPolicy>(SearchTree&, int, int, int, int, int);
template int quiesce<StrongPolicy>(SearchTree&, int, int, int, int, int);
