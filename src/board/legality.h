#pragma once
// A legality test that needs no make/unmake for most moves: the enemy's
// attacks, the checkers and the pinned pieces of the side to move are found
// once per position.

#include <array>

#include "board/position.h"

namespace legality_detail {

using SquarePairs = std::array<std::array<Bitboard, 64>, 64>;

// The squares from a (left out) along the line through b, stepping towards b
// when `towards` and away from it otherwise, while `keep(square)` holds; none
// when the two share no line.
template <class Keep>
constexpr Bitboard walkLine(int a, int b, bool towards, Keep keep) {
  const int df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
  if (a == b || (df != 0 && dr != 0 && df != dr && df != -dr)) return 0;
  const int dir = towards ? 1 : -1;
  const int sf = dir * ((df > 0) - (df < 0)), sr = dir * ((dr > 0) - (dr < 0));
  Bitboard set = 0;
  for (int f = fileOf(a) + sf, r = rankOf(a) + sr; f >= 0 && f < 8 && r >= 0 && r < 8 && keep(r * 8 + f);
       f += sf, r += sr)
    set |= Bitboard{1} << (r * 8 + f);
  return set;
}

// [a][b]: the squares strictly between a and b when they share a line, else none.
constexpr SquarePairs makeBetween() {
  SquarePairs t{};
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) t[a][b] = walkLine(a, b, true, [b](int s) { return s != b; });
  return t;
}

// [a][b]: the whole line through a and b when they share one, else none.
constexpr SquarePairs makeLine() {
  SquarePairs t{};
  auto all = [](int) { return true; };
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      const Bitboard ahead = walkLine(a, b, true, all);  // holds b whenever the two share a line
      if (ahead) t[a][b] = ahead | walkLine(a, b, false, all) | Bitboard{1} << a;
    }
  return t;
}

}  // namespace legality_detail

inline constexpr legality_detail::SquarePairs Between = legality_detail::makeBetween();
inline constexpr legality_detail::SquarePairs LineThrough = legality_detail::makeLine();

struct LegalityContext {
  int king;            // square of the side to move's king
  Bitboard attacked;   // squares the enemy attacks, with that king taken off the board
  Bitboard checkers;   // enemy pieces giving check
  Bitboard evasions;   // with one checker: it and the squares between it and the king; with none: all
  Bitboard pinned;     // pieces of the side to move pinned to their king (along LineThrough[king][square])
};

void prepareLegality(const Position& position, LegalityContext& context);
bool isLegalSlow(Position& position, const LegalityContext& context, Move move);

// For a pseudo-legal move of the side to move: true when it does not leave its king attacked.
inline bool isLegal(Position& position, const LegalityContext& context, Move move) {
  // Most moves: no check, no pin, and neither the king nor an en-passant capture moving.
  if ((context.checkers | context.pinned) == 0 && isOrdinary(move) && !isKingStep(move)) return true;
  return isLegalSlow(position, context, move);
}
