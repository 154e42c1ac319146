#include "board/movegen.h"

#include "board/attack.h"
#include "board/make_move.h"
#include "board/rays.h"
#include "board/tables.h"

namespace {

constexpr int KingSteps[8] = {-8, -9, -7, 8, 9, 7, 1, -1};
constexpr int KnightSteps[8] = {-15, -17, 15, 17, -10, 6, 10, -6};

// True when some live slot 8..15 holds a piece that is not a pawn.
bool extraPieces(const Position& p, int c) {
  for (int s = 8; s < 16; ++s)
    if (slotLive(p, c, s) && p.slotType[c][s] != Pawn) return true;
  return false;
}

constexpr unsigned PromotionLows[4] = {0xD0, 0x90, 0xB0, 0x70};  // Q, N, R, B

struct Sides {
  int c, e;
  Bitboard own, enemy, all;
};

inline Sides sidesOf(const Position& p) {
  int c = static_cast<int>(p.side);
  return {c, c ^ 1, p.pieceBB[c][0], p.pieceBB[c ^ 1][0], occupied(p)};
}

void slidingCaptures(const Sides& sd, int from, unsigned slot, const Direction* dirs, Move* list, int& n) {
  for (int i = 0; i < 4; ++i) {
    int b = firstBlocker(sd.all, from, dirs[i]);
    if (b >= 0 && (sd.enemy & SquareBit[b])) list[n++] = moveCode(b, slot);
  }
}

void slidingQuiets(const Sides& sd, int from, unsigned slot, const Direction* dirs, Move* list, int& n) {
  for (int i = 0; i < 4; ++i) {
    const Direction d = dirs[i];
    const int b = firstBlocker(sd.all, from, d);
    // The empty squares before the first blocker, emitted from the piece outwards.
    Bitboard empty = (*DirRay[d])[from] & ~(b >= 0 ? (*DirRay[d])[b] | SquareBit[b] : 0);
    if (DirStep[d] < 0) {
      for (; empty; empty &= ~SquareBit[63 - std::countl_zero(empty)])
        list[n++] = moveCode(63 - std::countl_zero(empty), slot);
    } else {
      for (; empty; empty &= empty - 1) list[n++] = moveCode(std::countr_zero(empty), slot);
    }
  }
}

constexpr Direction RookDirs[4] = {W, E, S, N};
constexpr Direction BishopCaptureDirs[4] = {SE, NW, SW, NE};
constexpr Direction BishopQuietDirs[4] = {NW, SE, NE, SW};

// Knight or king moves from `from` onto `targets`, in the order of `steps`.
template <std::size_t N>
void leaperMoves(int from, unsigned slot, const int (&steps)[N], Bitboard attacks, Bitboard targets, Move* list,
                 int& n) {
  for (int step : steps) {
    int to = from + step;
    if (to >= 0 && to < 64 && (attacks & targets & SquareBit[to])) list[n++] = moveCode(to, slot);
  }
}

// Knights, bishops, rooks and queens: slots 1..7, or 1..15 when extra pieces live among the pawn slots.
void pieceMoves(const Position& p, const Sides& sd, bool captures, Move* list, int& n) {
  const int c = sd.c;
  const int lastSlot = extraPieces(p, c) ? 15 : 7;
  for (int s = 1; s <= lastSlot; ++s) {
    if (!slotLive(p, c, s)) continue;
    const unsigned t = p.slotType[c][s];
    const int q = static_cast<int>(p.slotSquare[c][s]);
    const unsigned slot = static_cast<unsigned>(s);
    if (t == Knight) leaperMoves(q, slot, KnightSteps, KnightAttacks[q], captures ? sd.enemy : ~sd.all, list, n);
    if (t == Rook || t == Queen) {
      if (captures) slidingCaptures(sd, q, slot, RookDirs, list, n);
      else slidingQuiets(sd, q, slot, RookDirs, list, n);
    }
    if (t == Bishop || t == Queen) {
      if (captures) slidingCaptures(sd, q, slot, BishopCaptureDirs, list, n);
      else slidingQuiets(sd, q, slot, BishopQuietDirs, list, n);
    }
  }
}

bool canCastle(const Position& p, int c, bool shortSide) {
  constexpr unsigned Rights[2][2] = {{WhiteShort, WhiteLong}, {BlackShort, BlackLong}};
  const Bitboard paths[2][2] = {{WhiteShortPath, WhiteLongPath}, {BlackShortPath, BlackLongPath}};
  constexpr int King0[2] = {4, 60};
  int side = shortSide ? 0 : 1;
  if (!(p.castle & Rights[c][side]) || (occupied(p) & paths[c][side])) return false;
  int k = King0[c];
  int crossed = shortSide ? k + 1 : k - 1;
  return attackedBy(p, c ^ 1, k) == 0 && attackedBy(p, c ^ 1, crossed) == 0;
}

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
  const int forbiddenFile[2] = {c == White ? 0 : 7, c == White ? 7 : 0};
  for (int s = 8; s < 16; ++s) {
    if (p.slotType[c][s] != Pawn) continue;
    const int q = static_cast<int>(p.slotSquare[c][s]);
    const bool promoting = c == White ? rankOf(q) == 6 : rankOf(q) == 1;
    if (promoting) {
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
      if (fileOf(q) < 7 && e == q + 1) list[n++] = moveCode(e + forward, s | EnPassantFlag);
      if (fileOf(q) > 0 && e == q - 1) list[n++] = moveCode(e + forward, s | EnPassantFlag);
    }
  }
  if (slotLive(p, c, 0)) {
    const int k = static_cast<int>(p.slotSquare[c][0]);
    leaperMoves(k, 0, KingSteps, KingAttacks[k], sd.enemy, list, n);
  }
  pieceMoves(p, sd, true, list, n);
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
  if (slotLive(p, c, 0) && p.slotSquare[c][0] == (c == White ? 4u : 60u)) {
    if (canCastle(p, c, true)) list[n++] = CastleShort;
    if (canCastle(p, c, false)) list[n++] = CastleLong;
  }
  pieceMoves(p, sd, false, list, n);
  if (slotLive(p, c, 0)) {
    const int k = static_cast<int>(p.slotSquare[c][0]);
    leaperMoves(k, 0, KingSteps, KingAttacks[k], ~sd.all, list, n);
  }
  return n;
}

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

// True when the piece on q is the nearest piece to `to` along the ray (lower-square rays
// on normal sets, upper ones on reversed sets).
bool reaches(const Position& p, int q, int to, const Direction* dirs) {
  const Bitboard others = occupied(p) & ~SquareBit[q];
  const Bitboard othersRev = occupiedReversed(p) & ~ReversedBit[q];
  const int m = 63 - to;
  for (int i = 0; i < 4; ++i) {
    Direction d = dirs[i];
    bool hit = DirStep[d] < 0 ? nearestIs(SquareBit[q], others, (*DirRay[d])[to])
                              : nearestIs(ReversedBit[q], othersRev, (*DirRay[d == N ? S : d == E ? W : d == NE ? SW : SE])[m]);
    if (hit) return true;
  }
  return false;
}

constexpr Direction BishopTestDirs[4] = {SW, SE, NE, NW};
constexpr Direction RookTestDirs[4] = {S, W, N, E};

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
  if (lo == CastleShort || lo == CastleLong) {
    if (to != 0 || !slotLive(p, c, 0) || p.slotSquare[c][0] != (c == White ? 4u : 60u)) return 0;
    return canCastle(p, c, lo == CastleShort) ? 1 : 0;
  }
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
  if (!(p.pieceBB[c][t] & SquareBit[q]) || (own & toBit)) return 0;
  switch (t) {
    case King: return (KingAttacks[q] & toBit) != 0;
    case Knight: return (KnightAttacks[q] & toBit) != 0;
    case Pawn:
      if (c == White) {
        if (q <= 47 && (((enemy & toBit) && (WhitePawnAttacks[q] & toBit)) || (!(all & toBit) && to - q == 8)))
          return 1;
        return q <= 15 && to - q == 16 && !(all & toBit) && !(all & SquareBit[to - 8]);
      }
      if (q > 15 && (((enemy & toBit) && (BlackPawnAttacks[q] & toBit)) || (!(all & toBit) && q - to == 8)))
        return 1;
      return q >= 48 && q - to == 16 && !(all & toBit) && !(all & SquareBit[to + 8]);
    case Bishop: return (BishopRays[q] & toBit) && reaches(p, q, to, BishopTestDirs);
    case Rook: return (RookRays[q] & toBit) && reaches(p, q, to, RookTestDirs);
    case Queen:
      if ((RookRays[q] & toBit) && reaches(p, q, to, RookTestDirs)) return 1;
      return (BishopRays[q] & toBit) && reaches(p, q, to, BishopTestDirs);
    default: return 0;
  }
}
