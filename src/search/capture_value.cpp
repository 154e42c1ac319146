/*
 * Weighs a capture in two steps: describeCapture turns the move into gain, occupant and mover
 * terms, and captureExchange passes them with both sides' attack words on the target square to
 * staticExchange. Call the second only after the first returned true, since otherwise the terms
 * are not filled in.
 */
#include "search/capture_value.h"

#include "board/exchange.h"
#include "board/tables.h"

namespace {

int unitsOn(const Position& p, int colour, int square) {
  if (!(p.pieceBB[colour][0] & SquareBit[square])) return 0;
  unsigned slot = p.slotAt[square];
  if (slot >= 16) return 0;
  unsigned type = p.slotType[colour][slot];
  return type < 7 ? MaterialUnits[type] : 0;
}

}  // namespace

bool describeCapture(const Position& p, Move move, CaptureTerms& terms) {
  const int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  const int to = moveTo(move) & 63;
  if (isOrdinary(move)) {
    const unsigned type = p.slotType[own][moveSlot(move)];
    if (type >= 7) return false;
    terms = {unitsOn(p, opp, to), MaterialUnits[type], AttackUnit[type]};
    return true;
  }
  if (isPromotion(move)) {
    if (promotionType(move) != Queen) return false;
    terms = {9 + unitsOn(p, opp, to), 10, 0};
    return true;
  }
  terms = {1, 1, 0};  // en passant
  return true;
}

int captureExchange(const Position& p, Move move, const CaptureTerms& terms) {
  const int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  const int to = moveTo(move) & 63;
  const unsigned enemy = attackWord(p, to, opp);
  if (isOrdinary(move) && enemy == 0) return terms.gain;
  // The mover's share leaves its own side's word because it already stands on the target square as
  // the occupant.
  return staticExchange(terms.gain, terms.occupant, attackWord(p, to, own) - terms.moverUnit, enemy);
}
