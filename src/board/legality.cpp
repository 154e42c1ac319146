#include "board/legality.h"

#include "board/attack.h"
#include "board/movegen.h"
#include "board/rays.h"

void prepareLegality(const Position& p, LegalityContext& ctx) {
  const int own = static_cast<int>(p.side);
  ctx.checkCode = inCheck(p, own);
  ctx.pinned = 0;
  const int k = kingSquare(p, own) & 63;
  const Bitboard occ = occupied(p);
  const Bitboard* enemy = p.pieceBB[own ^ 1];
  const Bitboard straight = enemy[Rook] | enemy[Queen];
  const Bitboard diagonal = enemy[Bishop] | enemy[Queen];
  for (int d = 0; d < 8; ++d) {
    const Direction dir = static_cast<Direction>(d);
    const int first = firstBlocker(occ, k, dir);
    if (first < 0 || !(p.pieceBB[own][0] & SquareBit[first])) continue;
    const int second = firstBlocker(occ, first, dir);
    if (second < 0) continue;
    const Bitboard sliders = dir <= N ? straight : diagonal;
    if (!(sliders & SquareBit[second])) continue;
    ctx.pinned |= SquareBit[first];
    ctx.pinRay[first] = ((*DirRay[d])[k] & ~(*DirRay[d])[second]);
  }
}

bool isLegalSlow(Position& p, const LegalityContext& ctx, Move move) {
  // King moves, castling, en passant and every move out of check take the full test.
  if (ctx.checkCode != 0 || isCastling(move) || isEnPassant(move)) return keepsKingSafe(p, move);
  const int own = static_cast<int>(p.side);
  if (isKingStep(move)) {
    // The king must not shelter behind itself: take it off the board for the attack test.
    const int k = kingSquare(p, own) & 63;
    p.pieceBB[own][0] ^= SquareBit[k];
    p.reversedBB[own][0] ^= ReversedBit[k];
    const bool safe = attackedBy(p, own ^ 1, moveTo(move) & 63) == 0;
    p.pieceBB[own][0] ^= SquareBit[k];
    p.reversedBB[own][0] ^= ReversedBit[k];
    return safe;
  }
  const unsigned from = p.slotSquare[own][moveSlot(move)] & 63;
  if (!(ctx.pinned & SquareBit[from])) return true;
  return (ctx.pinRay[from] & SquareBit[moveTo(move) & 63]) != 0;
}
