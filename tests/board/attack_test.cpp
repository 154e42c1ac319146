/*
 * Checks the fast attack functions against slow walks that move over the board one square at a
 * time. Squares are numbered rank * 8 + file, so a1 is 0 and h8 is 63. One test plays random games
 * from many positions and compares the attack word and the attacked-or-not answer for every square
 * and colour. The other compares rook and bishop attack sets on pseudo-random occupancies, with no
 * position involved.
 */
#include <gtest/gtest.h>

#include <vector>

#include "board/attack.h"
#include "board/exchange.h"
#include "board/sliders.h"
#include "board/test_positions.h"
#include "support/random_walk.h"

namespace {

// Square-by-square walks, written from the rules and not from the code under test.
struct Step {
  int df, dr;
};
constexpr Step Straight[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Step Diagonal[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
constexpr Step KnightJumps[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

// File and rank are stepped apart so that a walk cannot wrap round the edge: from h1 (7) one step
// right gives file 8 and so -1, where plain 7 + 1 would land on a2.
int stepFrom(int s, Step st) {
  const int f = s % 8 + st.df, r = s / 8 + st.dr;
  return f >= 0 && f < 8 && r >= 0 && r < 8 ? r * 8 + f : -1;
}

// Takes the -1 of stepFrom and firstPiece as "no", which spares callers a test and avoids a
// negative shift.
bool has(Bitboard set, int s) { return s >= 0 && ((set >> s) & 1); }

// The first square along the step from s that holds a piece not in `transparent`, or -1.
int firstPiece(Bitboard occ, Bitboard transparent, int s, Step st) {
  for (int t = stepFrom(s, st); t >= 0; t = stepFrom(t, st))
    if (has(occ & ~transparent, t)) return t;
  return -1;
}

Bitboard walkedAttacks(Bitboard occ, int s, const Step (&dirs)[4]) {
  Bitboard set = 0;
  for (Step st : dirs)
    for (int t = stepFrom(s, st); t >= 0; t = stepFrom(t, st)) {
      // Added before the test for a piece, so the blocking square belongs to the set whatever its
      // colour.
      set |= Bitboard{1} << t;
      if (has(occ, t)) break;
    }
  return set;
}

// Pawns 0x4000, knights and bishop lines 0x200, rook lines 0x20, queen lines 2
// (a queen seen through its own rooks or bishops), the king 1.
unsigned walkedWord(const Position& p, int s, int c) {
  const Bitboard* own = p.pieceBB[c];
  const Bitboard occ = occupied(p);
  unsigned word = 0;
  // Looks from the target back to the pawn: White's attackers of e4 (28) stand a rank lower, on d3
  // (19) and f3 (21).
  const int back = c == White ? -1 : 1;
  for (int df : {-1, 1})
    if (has(own[Pawn], stepFrom(s, {df, back}))) word += 0x4000;
  for (Step st : KnightJumps)
    if (has(own[Knight], stepFrom(s, st))) word += 0x200;
  for (int df = -1; df <= 1; ++df)
    for (int dr = -1; dr <= 1; ++dr)
      if ((df || dr) && has(own[King], stepFrom(s, {df, dr}))) word |= 1;
  for (Step st : Straight) {
    // Only the queen's line looks through the rooks. A rook with a queen behind it gives 0x20 + 2
    // = 0x22; with the queen in front the rook is hidden and the line gives 2.
    if (has(own[Rook], firstPiece(occ, 0, s, st))) word += 0x20;
    if (has(own[Queen], firstPiece(occ, own[Rook], s, st))) word += 2;
  }
  for (Step st : Diagonal) {
    if (has(own[Bishop], firstPiece(occ, 0, s, st))) word += 0x200;
    if (has(own[Queen], firstPiece(occ, own[Bishop], s, st))) word += 2;
  }
  return word;
}

// Sliders are judged by the first piece on each line, without looking through anything. The mask
// 0x1E drops the queen count from the word, leaving pawns, knights, bishops, rooks and the king.
bool walkedAttacked(const Position& p, int s, int c) {
  const Bitboard* own = p.pieceBB[c];
  const Bitboard occ = occupied(p);
  const unsigned word = walkedWord(p, s, c);
  bool slider = false;
  for (Step st : Straight) slider |= has(own[Rook] | own[Queen], firstPiece(occ, 0, s, st));
  for (Step st : Diagonal) slider |= has(own[Bishop] | own[Queen], firstPiece(occ, 0, s, st));
  return slider || (word & ~0x1Eu) != 0;
}

std::vector<const char*> playedPositions() {
  std::vector<const char*> fens(ProfilePositions, ProfilePositions + ProfilePositionCount);
  fens.insert(fens.end(), TestEvalPositions, TestEvalPositions + TestEvalPositionCount);
  // Batteries, x-rays and promoted pieces.
  for (const char* fen : {"4k3/8/8/8/8/8/Q7/R3K3 w - -", "4k3/8/8/8/3q4/8/1b6/b3K3 b - -",
                          "4k3/8/8/3N4/1N3N2/8/1N1N4/4K3 w - -", "3rk3/3r4/8/3q4/8/8/8/4K3 b - -",
                          "4k3/8/8/8/8/2Q5/1Q6/Q3K3 w - -"})
    fens.push_back(fen);
  return fens;
}

TEST(Attack, WordAndTestAgreeWithWalksAlongRandomGames) {
  const std::vector<const char*> fens = playedPositions();
  walkRandomGames(fens.data(), static_cast<int>(fens.size()), 40, [](const Position& p) {
    for (int c = White; c <= Black; ++c)
      for (int s = 0; s < 64; ++s) {
        // Once a comparison has failed, the remaining squares and positions are passed over, which
        // keeps the report short.
        if (::testing::Test::HasFailure()) return;
        EXPECT_EQ(attackWord(p, s, c), walkedWord(p, s, c)) << "square " << s << " colour " << c;
        // attackedBy takes the colour before the square, the reverse of attackWord; both are plain
        // ints here, so a swap would compile.
        EXPECT_EQ(attackedBy(p, c, s) != 0, walkedAttacked(p, s, c)) << "square " << s << " colour " << c;
      }
  });
}

TEST(Attack, SliderSetsAgreeWithWalks) {
  // The fixed seed gives the same occupancies in every run, so a failure can be repeated.
  std::uint64_t seed = 99;
  for (int round = 0; round < 200; ++round) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const Bitboard occ = seed & (seed >> 7) & (seed >> 19);  // about one square in eight
    for (int s = 0; s < 64; ++s) {
      ASSERT_EQ(rookAttacks(occ, s), walkedAttacks(occ, s, Straight)) << "square " << s << " occupancy " << occ;
      ASSERT_EQ(bishopAttacks(occ, s), walkedAttacks(occ, s, Diagonal)) << "square " << s << " occupancy " << occ;
    }
  }
}

}  // namespace
