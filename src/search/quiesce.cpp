#include "search/quiesce.h"

#include <algorithm>

#include "board/attack.h"
#include "eval/evaluation.h"
#include "board/exchange.h"
#include "search/search_common.h"

namespace {

constexpr int DeltaMargin = 250;
constexpr int LazyMargin = 250;

int unitsOn(const Position& p, int colour, int square) {
  if (!(p.pieceBB[colour][0] & (Bitboard{1} << square))) return 0;
  unsigned slot = p.slotAt[square];
  if (slot >= 16) return 0;
  unsigned type = p.slotType[colour][slot];
  return type < 7 ? MaterialUnits[type] : 0;
}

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
  int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  int check = inCheck(p, own);
  Move generated[MaxMoves];
  int n = check ? generateCaptureEvasions(p, generated, check) : generateCaptures(p, generated);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    Move m = generated[i];
    unsigned lo = moveLow(m);
    int to = moveTo(m) & 63;
    int gain, occupant;
    unsigned moverUnit = 0;
    if (lo < 16) {
      unsigned type = p.slotType[own][lo];
      if (type >= 7) continue;
      gain = unitsOn(p, opp, to);
      occupant = MaterialUnits[type];
      moverUnit = AttackUnit[type];
    } else if (lo & PromotionFlag) {
      if ((lo >> 5) != Queen) continue;
      gain = 9 + unitsOn(p, opp, to);
      occupant = 10;
    } else {
      gain = 1;
      occupant = 1;
    }
    if (balance + 100 * gain <= best - DeltaMargin) continue;
    unsigned enemyWord = attackWord(p, to, opp);
    int value = (lo < 16 && enemyWord == 0)
                    ? gain
                    : staticExchange(gain, occupant, attackWord(p, to, own) - moverUnit, enemyWord);
    moves[count] = m;
    scores[count] = 100 * value;
    ++count;
  }
  return count;
}

int quiesce(SearchTree& tree, int sign, int alpha, int beta, int qdepth) {
  if (pollStop(tree)) return 0;
  countNode(tree.qnodes);
  Position& p = *tree.position;

  prepareEvaluation(evaluator, p);
  int pawns = pawnEvaluate(evaluator);
  int lazy = sign * (pawns + materialBalance(p) +
                     15 * (3 * (p.wmaterial - p.bmaterial) + p.wpmaterial - p.bpmaterial));
  int score = (lazy - LazyMargin >= beta || lazy + LazyMargin <= alpha) ? lazy : evaluate(evaluator, sign, p);
  Move best = NoMove;

  if (score < beta) {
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
      scores[at] = QuiesceMark;
      UndoRecord undo;
      undo.move = moves[at];
      makeMove(p, undo);
      if (inCheck(p, mover)) {
        unmakeMove(p, undo);
        continue;
      }
      int value = -quiesce(tree, -sign, -beta, -score, qdepth + 1);
      unmakeMove(p, undo);
      if (value > score) {
        score = value;
        best = moves[at];
        if (value >= beta) break;
      }
    }
  }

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
