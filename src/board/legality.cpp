/*
 * Decides whether a move leaves the mover's own king out of check without playing it out in most
 * cases. One pass per position gathers the enemy's attacked squares, the checkers, the pinned
 * pieces and the squares that answer a check; each move is then tested against those masks. The
 * context holds only for the position it was built from, so it must be rebuilt after a move.
 */
#include "board/legality.h"

#include <bit>

#include "board/movegen.h"
#include "board/sliders.h"
#include "board/tables.h"

void prepareLegality(const Position& p, LegalityContext& ctx) {
  const int own = static_cast<int>(p.side), enemy = own ^ 1;
  const Bitboard* them = p.pieceBB[enemy];
  const int k = kingSquare(p, own) & 63;
  const Bitboard ownKing = p.pieceBB[own][King];
  const Bitboard occ = occupied(p);
  // Sliders see through the king, so that it cannot step back along their line.
  const Bitboard through = occ & ~ownKing;
  const Bitboard straight = them[Rook] | them[Queen], diagonal = them[Bishop] | them[Queen];
  const Bitboard pawns = them[Pawn];
  // The file masks stop wrap-around: a white pawn on a2 (8) shifted by 7 would land on h2 (15).
  Bitboard attacked = enemy == White ? ((pawns & ~FileA) << 7) | ((pawns & ~FileH) << 9)
                                     : ((pawns & ~FileH) >> 7) | ((pawns & ~FileA) >> 9);
  for (Bitboard b = them[Knight]; b; b &= b - 1) attacked |= KnightAttacks[std::countr_zero(b)];
  for (Bitboard b = them[King]; b; b &= b - 1) attacked |= KingAttacks[std::countr_zero(b)];
  for (Bitboard b = diagonal; b; b &= b - 1) attacked |= bishopAttacks(through, std::countr_zero(b));
  for (Bitboard b = straight; b; b &= b - 1) attacked |= rookAttacks(through, std::countr_zero(b));
  ctx.king = k;
  ctx.attacked = attacked;

  Bitboard checkers = ownKing ? ((own == White ? WhitePawnAttacks[k] : BlackPawnAttacks[k]) & pawns) |
                                    (KnightAttacks[k] & them[Knight])
                              : 0;
  Bitboard pinned = 0;
  if (ownKing) {
    for (Bitboard b = (RookRays[k] & straight) | (BishopRays[k] & diagonal); b; b &= b - 1) {
      const int s = std::countr_zero(b);
      // No blocker means check; a lone blocker is pinned only if it is our own, and two blockers
      // shield the king.
      const Bitboard between = Between[k][s] & occ;
      if (!between) checkers |= SquareBit[s];
      else if (!(between & (between - 1)) && (between & p.pieceBB[own][0])) pinned |= between;
    }
  }
  ctx.checkers = checkers;
  ctx.pinned = pinned;
  // With two checkers this covers only the lowest one, so double check must be rejected before the
  // mask is used.
  ctx.evasions = !checkers ? ~Bitboard{0} : checkers | Between[k][std::countr_zero(checkers)];
}

bool isLegalSlow(Position& p, const LegalityContext& ctx, Move move) {
  // The captured pawn is not on the destination square, so the pin and evasion masks cannot decide
  // this.
  if (isEnPassant(move)) return keepsKingSafe(p, move);
  if (isCastling(move)) {
    if (ctx.checkers) return false;
    // A Chess960 rook may shield its king's destination until it moves.
    if (p.chess960) return keepsKingSafe(p, move);
    const int own = static_cast<int>(p.side);
    return !(ctx.attacked & SquareBit[CastleKingTo[castleIndex(own, move == CastleShort)]]);
  }
  if (isKingStep(move)) return !(ctx.attacked & SquareBit[moveTo(move) & 63]);
  // Two checkers leave only king moves.
  if (ctx.checkers & (ctx.checkers - 1)) return false;
  const int own = static_cast<int>(p.side);
  const int from = static_cast<int>(p.slotSquare[own][moveSlot(move)] & 63);
  const Bitboard to = SquareBit[moveTo(move) & 63];
  if (!(ctx.evasions & to)) return false;
  // A pinned piece may still slide along the king's line or capture the pinner.
  return !(ctx.pinned & SquareBit[from]) || (LineThrough[ctx.king][from] & to);
}
