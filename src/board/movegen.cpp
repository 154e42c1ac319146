/*
 * Generates pseudo-legal moves in a fixed order, filters them when the king is in check, and tests
 * whether a given move word fits the position. Captures and promotions come from one generator,
 * quiet moves and castling from the other; generateMoves joins them, or their filtered evasion
 * forms for a non-zero check code. A move from here may still leave the mover's king attacked,
 * which keepsKingSafe settles by making it and taking it back. isPseudoLegal states the same rules
 * for a single move, so a change to the generators has to be matched there.
 */
#include "board/movegen.h"

#include <array>
#include <bit>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/rays.h"
#include "board/sliders.h"
#include "board/tables.h"

namespace {

constexpr int KingSteps[8] = {-8, -9, -7, 8, 9, 7, 1, -1};
constexpr int KnightSteps[8] = {-15, -17, 15, 17, -10, 6, 10, -6};

// A leaper's destinations from each square in the order of its steps; 64 ends a list.
using LeaperOrder = std::array<std::array<std::uint8_t, 8>, 64>;

// Candidates come in step order, and the attack table throws out steps that wrap round the board
// edge: from h1 (7) the king step +1 gives 8, which is a2 and not in KingAttacks[7]. Unused places
// are filled with 64, where leaperMoves stops.
constexpr LeaperOrder orderTargets(const int (&steps)[8], const tables_detail::Table& attacks) {
  LeaperOrder order{};
  for (int s = 0; s < 64; ++s) {
    int n = 0;
    for (int step : steps) {
      const int to = s + step;
      if (to >= 0 && to < 64 && (attacks[s] >> to & 1)) order[s][n++] = static_cast<std::uint8_t>(to);
    }
    for (; n < 8; ++n) order[s][n] = 64;
  }
  return order;
}

constexpr LeaperOrder KingOrder = orderTargets(KingSteps, KingAttacks);
constexpr LeaperOrder KnightOrder = orderTargets(KnightSteps, KnightAttacks);

// The codes lie 32 apart per piece type, as textToMove also builds them, and leave the low four
// bits for the pawn's slot: slot 8 with a queen gives 0xD8.
constexpr unsigned PromotionLows[4] = {0xD0, 0x90, 0xB0, 0x70};  // Q, N, R, B

struct Sides {
  int c, e;
  Bitboard own, enemy, all;
};

inline Sides sidesOf(const Position& p) {
  int c = static_cast<int>(p.side);
  return {c, c ^ 1, p.pieceBB[c][0], p.pieceBB[c ^ 1][0], occupied(p)};
}

// Moves from `from` onto `targets` (a subset of the leaper's attacks), in step order.
inline void leaperMoves(int from, unsigned slot, const LeaperOrder& order, Bitboard targets, Move* list, int& n) {
  if (!targets) return;
  if (!(targets & (targets - 1))) {
    list[n++] = moveCode(std::countr_zero(targets), slot);
    return;
  }
  for (std::uint8_t to : order[from]) {
    if (to == 64) break;
    // The move is written first and counted only if its target bit is set, which avoids a branch.
    // A rejected move can stay in list[n], so the list needs room for one entry beyond the moves
    // counted.
    list[n] = moveCode(to, slot);
    n += static_cast<int>(targets >> to & 1);
  }
}

// The capture along each direction in turn, from a slider's captures (at most one per ray).
template <Direction... Dirs>
inline void rayCaptures(Bitboard captures, int from, unsigned slot, Move* list, int& n) {
  if (!captures) return;
  (
      [&] {
        const Bitboard t = captures & Rays[Dirs][from];
        if (t) list[n++] = moveCode(std::countr_zero(t), slot);
      }(),
      ...);
}

// A slider's quiet moves along each direction in turn, from the piece outwards.
template <Direction... Dirs>
inline void rayQuiets(Bitboard quiets, int from, unsigned slot, Move* list, int& n) {
  (
      [&] {
        Bitboard empty = quiets & Rays[Dirs][from];
        // On a ray towards lower squares the nearest square is the highest bit: a rook on d4 (27)
        // going west takes 26, 25, 24. Towards higher squares the lowest bit is the nearest.
        if constexpr (towardsLower(Dirs)) {
          for (; empty; empty &= ~SquareBit[63 - std::countl_zero(empty)])
            list[n++] = moveCode(63 - std::countl_zero(empty), slot);
        } else {
          for (; empty; empty &= empty - 1) list[n++] = moveCode(std::countr_zero(empty), slot);
        }
      }(),
      ...);
}

// One knight, bishop, rook or queen of the side to move.
template <bool Captures>
[[gnu::always_inline]] inline void pieceMovesOf(const Sides& sd, unsigned t, int q, unsigned slot, Move* list, int& n) {
  if (t == Knight) {
    leaperMoves(q, slot, KnightOrder, KnightAttacks[q] & (Captures ? sd.enemy : ~sd.all), list, n);
    return;
  }
  // A queen passes through both blocks, so her straight moves precede the diagonal ones. The
  // direction lists fix the move order, on which the result of firstLegalMove depends; on the
  // diagonals they differ between captures and quiets.
  if (t == Rook || t == Queen) {
    if constexpr (Captures) {
      rayCaptures<W, E, S, N>(rookAttacks(sd.all, q) & sd.enemy, q, slot, list, n);
    } else {
      rayQuiets<W, E, S, N>(rookAttacks(sd.all, q) & ~sd.all, q, slot, list, n);
    }
  }
  if (t == Bishop || t == Queen) {
    if constexpr (Captures) {
      rayCaptures<SE, NW, SW, NE>(bishopAttacks(sd.all, q) & sd.enemy, q, slot, list, n);
    } else {
      rayQuiets<NW, SE, NE, SW>(bishopAttacks(sd.all, q) & ~sd.all, q, slot, list, n);
    }
  }
}

// Knights, bishops, rooks and queens in slot order: slots 1..7, then any
// promoted or surplus pieces among the pawn slots 8..15.
template <bool Captures>
void pieceMoves(const Position& p, const Sides& sd, Move* list, int& n) {
  const int c = sd.c;
  int seen = 0;
  for (int s = 1; s < 8; ++s) {
    const unsigned t = p.slotType[c][s];
    if (t >= EmptySlot) continue;
    ++seen;
    pieceMovesOf<Captures>(sd, t, static_cast<int>(p.slotSquare[c][s]), static_cast<unsigned>(s), list, n);
  }
  const Bitboard* own = p.pieceBB[c];
  // When the pieces seen in slots 1 to 7 account for the whole non-pawn, non-king occupancy, the
  // pawn slots hold no other piece and need no scan. With a queen, two rooks and a promoted queen
  // in slot 11, the count is 4 against 3 seen, so the scan runs.
  if (std::popcount(own[0] & ~own[Pawn] & ~own[King]) == seen) return;
  for (int s = 8; s < 16; ++s) {
    const unsigned t = p.slotType[c][s];
    if (t >= EmptySlot || t == Pawn) continue;
    pieceMovesOf<Captures>(sd, t, static_cast<int>(p.slotSquare[c][s]), static_cast<unsigned>(s), list, n);
  }
}

// The right must be held, the castleEmpty squares must be free, and no enemy may attack the
// squares tested below. Because the king's own square is among these, a king in check gets no
// castling move, so the evasion lists hold none either.
bool canCastle(const Position& p, int c, bool shortSide) {
  const int index = castleIndex(c, shortSide);
  if (!(p.castle & (1u << index)) || (occupied(p) & p.castleEmpty[index])) return false;
  // The king's square and those it crosses; its destination is the legality filter's.
  const Bitboard crossed = (p.castleKingPath[index] & ~SquareBit[CastleKingTo[index]]) | SquareBit[p.castleKingFrom[c]];
  for (Bitboard b = crossed; b; b &= b - 1)
    if (attackedBy(p, c ^ 1, std::countr_zero(b)) != 0) return false;
  return true;
}

// King steps pass whatever their target, and en passant passes when asked, because it may remove a
// checking pawn that does not stand on its destination. Other moves must land in the target set.
int filterEvasions(const Position& p, const Move* in, int count, Move* out, int code, bool keepEnPassant) {
  const Bitboard targets = evasionTargets(p, code);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (isKingStep(in[i]) || (keepEnPassant && isEnPassant(in[i])) || (targets & SquareBit[moveTo(in[i]) & 63])) out[n++] = in[i];
  }
  return n;
}

}  // namespace

int generateCaptures(const Position& p, Move* list) {
  const Sides sd = sidesOf(p);
  const int c = sd.c;
  int n = 0;
  const int forward = c == White ? 8 : -8;
  // Capture steps: White +7 then +9; Black -7 then -9. The file that forbids each step.
  const int capSteps[2] = {c == White ? 7 : -7, c == White ? 9 : -9};
  // A step from these files would wrap: +7 from a2 (8) gives 15, which is h2, and +9 from h2 (15)
  // gives 24, which is a4.
  const int forbiddenFile[2] = {c == White ? 0 : 7, c == White ? 7 : 0};
  // The pawns with something to take or a promotion ahead; the others have no move here.
  const Bitboard pawns = p.pieceBB[c][Pawn], enemy = sd.enemy;
  // Shifting the enemy back by a capture step marks the squares a pawn could take from: an enemy
  // on d5 (35) shifted right by 7 gives e4 (28). The file masks drop wrapped squares.
  Bitboard active = pawns & (c == White ? (Rank7 | ((enemy >> 7) & ~FileA) | ((enemy >> 9) & ~FileH))
                                        : (Rank2 | ((enemy << 7) & ~FileH) | ((enemy << 9) & ~FileA)));
  if (p.epSquare != 0) {
    const int e = static_cast<int>(p.epSquare);
    active |= pawns & ((fileOf(e) > 0 ? SquareBit[e - 1] : 0) | (fileOf(e) < 7 ? SquareBit[e + 1] : 0));
  }
  for (int s = 8; s < 16 && active; ++s) {
    if (p.slotType[c][s] != Pawn) continue;
    const int q = static_cast<int>(p.slotSquare[c][s]);
    if (!(active & SquareBit[q])) continue;
    active ^= SquareBit[q];
    const bool promoting = c == White ? rankOf(q) == 6 : rankOf(q) == 1;
    if (promoting) {
      // Pushes to the last rank belong to this list although they capture nothing; generateQuiets
      // skips pawns one step from promotion, so they are not produced twice.
      if (!(sd.all & SquareBit[q + forward]))
        for (unsigned low : PromotionLows) list[n++] = moveCode(q + forward, s + low);
      for (int i = 0; i < 2; ++i) {
        if (fileOf(q) == forbiddenFile[i]) continue;
        int to = q + capSteps[i];
        if (sd.enemy & SquareBit[to])
          for (unsigned low : PromotionLows) list[n++] = moveCode(to, s + low);
      }
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fileOf(q) == forbiddenFile[i]) continue;
      int to = q + capSteps[i];
      if (to >= 0 && to < 64 && (sd.enemy & SquareBit[to])) list[n++] = moveCode(to, static_cast<unsigned>(s));
    }
    if (p.epSquare != 0) {
      const int e = static_cast<int>(p.epSquare);
      // The capturer lands behind the pawn that stepped: with epSquare 35 (d5), a white pawn on e5
      // goes to 43 (d6). Without the file tests a pawn on h4 (31) would count as a neighbour of a5
      // (32).
      if (fileOf(q) < 7 && e == q + 1) list[n++] = moveCode(e + forward, s | EnPassantFlag);
      if (fileOf(q) > 0 && e == q - 1) list[n++] = moveCode(e + forward, s | EnPassantFlag);
    }
  }
  if (slotLive(p, c, 0)) {
    const int k = static_cast<int>(p.slotSquare[c][0]);
    leaperMoves(k, 0, KingOrder, KingAttacks[k] & sd.enemy, list, n);
  }
  pieceMoves<true>(p, sd, list, n);
  return n;
}

int generateQuiets(const Position& p, Move* list) {
  const Sides sd = sidesOf(p);
  const int c = sd.c;
  int n = 0;
  const int forward = c == White ? 8 : -8;
  for (int s = 8; s < 16; ++s) {
    if (p.slotType[c][s] != Pawn) continue;
    const int q = static_cast<int>(p.slotSquare[c][s]);
    const int rank = rankOf(q);
    if (c == White ? rank >= 6 : rank <= 1) continue;
    const int one = q + forward;
    if (sd.all & SquareBit[one]) continue;
    list[n++] = moveCode(one, static_cast<unsigned>(s));
    const bool home = c == White ? rank == 1 : rank == 6;
    if (home && !(sd.all & SquareBit[one + forward])) list[n++] = moveCode(one + forward, static_cast<unsigned>(s));
  }
  if (slotLive(p, c, 0) && p.slotSquare[c][0] == p.castleKingFrom[c]) {
    if (canCastle(p, c, true)) list[n++] = CastleShort;
    if (canCastle(p, c, false)) list[n++] = CastleLong;
  }
  pieceMoves<false>(p, sd, list, n);
  if (slotLive(p, c, 0)) {
    const int k = static_cast<int>(p.slotSquare[c][0]);
    leaperMoves(k, 0, KingOrder, KingAttacks[k] & ~sd.all, list, n);
  }
  return n;
}

// Gives a superset of the useful squares, looked up from the king. For codes 1 and 2 it holds just
// the checking pawn or knight; for codes 3 to 6 it is both full rays of a pair, including squares
// beyond the checker, so surviving moves still need keepsKingSafe. An unknown code gives no
// targets, which leaves king steps and, for captures, en passant.
Bitboard evasionTargets(const Position& p, int code) {
  const int c = static_cast<int>(p.side);
  const int k = static_cast<int>(p.slotSquare[c][0] & 63);
  const Bitboard* enemy = p.pieceBB[c ^ 1];
  switch (code) {
    case 1: return (c == White ? WhitePawnAttacks[k] : BlackPawnAttacks[k]) & enemy[Pawn];
    case 2: return KnightAttacks[k] & enemy[Knight];
    case 3: return RayS[k] | RayW[k];
    case 4: return RayN[k] | RayE[k];
    case 5: return RaySE[k] | RaySW[k];
    case 6: return RayNE[k] | RayNW[k];
    default: return 0;
  }
}

int generateCaptureEvasions(const Position& p, Move* list, int code) {
  Move all[MaxMoves];
  int count = generateCaptures(p, all);
  return filterEvasions(p, all, count, list, code, true);
}

int generateQuietEvasions(const Position& p, Move* list, int code) {
  Move all[MaxMoves];
  int count = generateQuiets(p, all);
  return filterEvasions(p, all, count, list, code, false);
}

bool keepsKingSafe(Position& p, Move move) {
  UndoRecord r;
  r.move = move;
  makeMove(p, r);
  // makeMove has passed the turn, so side ^ 1 is the mover.
  const bool safe = inCheck(p, static_cast<int>(p.side) ^ 1) == 0;
  unmakeMove(p, r);
  return safe;
}

Move firstLegalMove(Position& p) {
  Move list[MaxMoves];
  const int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
  for (int i = 0; i < n; ++i)
    if (keepsKingSafe(p, list[i])) return list[i];
  return NoMove;
}

int generateMoves(const Position& p, Move* list, int code) {
  if (code == 0) {
    int n = generateCaptures(p, list);
    return n + generateQuiets(p, list + n);
  }
  int n = generateCaptureEvasions(p, list, code);
  return n + generateQuietEvasions(p, list + n, code);
}

namespace {

// The slider on q reaches `to` when nothing stands between them.
bool reachesStraight(const Position& p, int q, int to) { return (rookAttacks(occupied(p), q) & SquareBit[to]) != 0; }
bool reachesDiagonally(const Position& p, int q, int to) { return (bishopAttacks(occupied(p), q) & SquareBit[to]) != 0; }

bool pawnOn(const Position& p, int c, unsigned slot, int q) {
  return p.slotType[c][slot] == Pawn && (p.pieceBB[c][Pawn] & SquareBit[q]);
}

}  // namespace

int isPseudoLegal(const Position& p, Move move) {
  const int to = moveTo(move);
  const int c = static_cast<int>(p.side);
  if (isNoMoveWord(move)) return 0;
  // Any code may arrive here (a damaged book, a stale table entry): every bit is checked.
  const unsigned lo = moveLow(move);
  // Castling is matched on the whole low part with destination 0, then left to canCastle, as in
  // generateQuiets.
  if (lo == CastleShort || lo == CastleLong) {
    if (to != 0 || !slotLive(p, c, 0) || p.slotSquare[c][0] != p.castleKingFrom[c]) return 0;
    return canCastle(p, c, lo == CastleShort) ? 1 : 0;
  }
  // textToMove writes 0xFF for a square off the board; it fails here, before SquareBit is indexed.
  if (to > 63) return 0;
  const unsigned slot = moveSlot(move);
  const int q = static_cast<int>(p.slotSquare[c][slot] & 63);
  const Bitboard own = p.pieceBB[c][0], enemy = p.pieceBB[c ^ 1][0], all = own | enemy;
  const Bitboard toBit = SquareBit[to];
  if (isPromotion(move)) {
    const unsigned promoted = promotionType(move);
    if (promoted < Bishop || promoted > Queen || !pawnOn(p, c, slot, q)) return 0;
    if (c == White) {
      if (q < 48) return 0;
      return ((enemy & toBit) && (WhitePawnAttacks[q] & toBit)) || (!(all & toBit) && to - q == 8);
    }
    if (q > 15) return 0;
    return ((enemy & toBit) && (BlackPawnAttacks[q] & toBit)) || (!(all & toBit) && q - to == 8);
  }
  if (isEnPassant(move)) {
    if ((lo & 0xC0) || !pawnOn(p, c, slot, q) || p.epSquare == 0) return 0;
    const int e = static_cast<int>(p.epSquare);
    const int behind = c == White ? e + 8 : e - 8;
    return ((e == q + 1 && fileOf(q) != 7) || (q == e + 1 && fileOf(q) != 0)) && to == behind;
  }
  if (!isOrdinary(move) || !slotLive(p, c, slot)) return 0;
  const unsigned t = p.slotType[c][slot];
  // An own piece on the target is refused here, so the slider cases below may treat the first
  // piece they hit as a capture.
  if (!(p.pieceBB[c][t] & SquareBit[q]) || (own & toBit)) return 0;
  switch (t) {
    case King: return (KingAttacks[q] & toBit) != 0;
    case Knight: return (KnightAttacks[q] & toBit) != 0;
    case Pawn:
      if (c == White) {
        // Ordinary pawn moves start no higher than square 47, since from the seventh rank the move
        // must carry a promotion. A double step, such as 12 to 28, also needs 20 empty.
        if (q <= 47 && (((enemy & toBit) && (WhitePawnAttacks[q] & toBit)) || (!(all & toBit) && to - q == 8)))
          return 1;
        return q <= 15 && to - q == 16 && !(all & toBit) && !(all & SquareBit[to - 8]);
      }
      if (q > 15 && (((enemy & toBit) && (BlackPawnAttacks[q] & toBit)) || (!(all & toBit) && q - to == 8)))
        return 1;
      return q >= 48 && q - to == 16 && !(all & toBit) && !(all & SquareBit[to + 8]);
    case Bishop: return reachesDiagonally(p, q, to);
    case Rook: return reachesStraight(p, q, to);
    case Queen: return reachesStraight(p, q, to) || reachesDiagonally(p, q, to);
    default: return 0;
  }
}
