/*
 * Scores a position in centipawns from White's view and turns it by `sign` at the end. evaluate
 * starts from material, fills the shared Evaluation through prepareEvaluation, and adds the pawn
 * score. Unless kingsDecide ends it early, it then maps attacks, which the piece terms read, and
 * applies corrections that depend on the material left.
 */
#include "eval/evaluation.h"

#include "board/tables.h"
#include "eval/king_centre.h"
#include "eval/nnue_accumulator.h"
#include "eval/side_view.h"

Evaluation::Evaluation() = default;
Evaluation::~Evaluation() = default;

Evaluation evaluator;

namespace {

constexpr int BishopPair[5] = {99, 66, 48, 36, 18};
// By the pawn count of the side ahead: with one to three pawns left it may not be able to win.
constexpr int TradeDown[9] = {0, -96, -48, -24, 0, 0, 0, 0, 0};
constexpr int UnstoppablePasser = 300;

int kingOf(const Position& p, int colour) { return static_cast<int>(p.slotSquare[colour][0] & 63); }

bool hasBishopPair(const Position& p, int colour) { return slotLive(p, colour, 1) && slotLive(p, colour, 2); }

bool oppositeBishops(const Position& p) {
  const Bitboard w = p.pieceBB[White][Bishop], b = p.pieceBB[Black][Bishop];
  return ((w & LightSquares) && (b & DarkSquares)) || ((b & LightSquares) && (w & DarkSquares));
}

// Passed pawns of `colour` that the bare enemy king cannot catch.
int unstoppablePassers(const Position& p, int colour) {
  const int enemy = colour ^ 1;
  const int king = kingOf(p, enemy);
  const bool enemyToMove = static_cast<int>(p.side) == enemy;
  int count = 0;
  for (int slot = 8; slot < 16; ++slot) {
    if (p.slotType[colour][slot] != Pawn) continue;
    const int s = static_cast<int>(p.slotSquare[colour][slot] & 63);
    if (!passedPawn(p, colour, s)) continue;
    // With the enemy to move, its king need only step into the pawn's square; otherwise it must
    // already stand inside.
    const Bitboard square = isWhite(colour) ? WhitePawnSquare[s] : BlackPawnSquare[s];
    const bool caught = enemyToMove ? (KingAttacks[king] & square) != 0 : (SquareBit[king] & square) != 0;
    if (!caught) ++count;
  }
  return count;
}

}  // namespace

bool kingsDecide(const Position& p) {
  // Bare kings pass too, as 0 is at most 3, but 5 against 3 does not.
  const int W = p.wmaterial, B = p.bmaterial;
  return p.wpmaterial + p.bpmaterial == 0 && ((W <= 3 && B <= 3) || (W == 5 && B == 5));
}

void prepareEvaluation(Evaluation& e, Position& position) {
  e.position = &position;
  // The cap keeps the class within the four entries of king safety's scale: 31 units give 3, and
  // so do 40.
  e.phaseW = position.wmaterial / 8 < 3 ? position.wmaterial / 8 : 3;
  e.phaseB = position.bmaterial / 8 < 3 ? position.bmaterial / 8 : 3;
  // Sixteen pawns give 4, the last index of BishopPair.
  e.pawnClass = (position.wpmaterial + position.bpmaterial) / 4;
}

void prepareAttacks(Evaluation& e) { mapAttacks(*e.position, e.attacks); }

int evaluate(Evaluation& e, int sign, Position& position) {
  const int W = position.wmaterial, B = position.bmaterial;
  const int wp = position.wpmaterial, bp = position.bpmaterial;
  int score = (wp + W - bp - B) * 100;
  prepareEvaluation(e, position);
  score += pawnEvaluate(e);

  // Replaces the score so far instead of adding to it.
  if (kingsDecide(position))
    return sign * (KingCentre[kingOf(position, White)] - KingCentre[63 - kingOf(position, Black)]);

  prepareAttacks(e);
  score += pieceTerms(e, White) - pieceTerms(e, Black);

  if (hasBishopPair(position, White)) score += BishopPair[e.pawnClass];
  if (hasBishopPair(position, Black)) score -= BishopPair[e.pawnClass];

  // Being 5 units up in pieces adds 225, one pawn up adds 15.
  score += (3 * (W - B) + wp - bp) * 15;

  const int totalW = wp + W, totalB = bp + B;
  if (totalW > totalB) {
    // The fewer pieces the side behind has, the larger the bonus: 3 units left give 52.
    if (B <= 16) score += (16 - B) * 4;
    score += TradeDown[wp];
  } else if (totalW < totalB) {
    if (W <= 16) score -= (16 - W) * 4;
    score -= TradeDown[bp];
  }

  // The shift quarters the score and rounds down, so -5 becomes -2.
  if (e.phaseW + e.phaseB == 0 && W == 3 && B == 3 && oppositeBishops(position)) score >>= 2;

  if (W == 0 && bp > 0) score -= UnstoppablePasser * unstoppablePassers(position, Black);
  if (B == 0 && wp > 0) score += UnstoppablePasser * unstoppablePassers(position, White);

  return sign * score;
}
