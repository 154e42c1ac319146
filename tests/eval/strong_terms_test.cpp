#include "eval/strong_terms.h"

#include <gtest/gtest.h>

#include "board/test_positions.h"
#include "eval_fixture.h"

namespace {

int termsOf(const char* fen) {
  Position p = positionFrom(fen);
  Evaluation e;
  evaluate(e, 1, p);
  return strongTerms(e);
}

TEST(StrongTerms, ColourMirrorNegatesTheTerms) {
  for (int i = 0; i < ProfilePositionCount; ++i) {
    const char* fen = ProfilePositions[i];
    EXPECT_EQ(termsOf(mirrorFen(fen).c_str()), -termsOf(fen)) << fen;
  }
}

TEST(StrongTerms, PassedPawnsByTheirWayAhead) {
  // The same passed pawn on the sixth rank: free, with an enemy piece watching its way,
  // and blocked; then free with the kings as pieces come off.
  const int free = termsOf("4k3/8/2P5/8/8/8/8/4K3 w - -");
  const int watched = termsOf("4k3/8/2P5/b7/8/8/8/4K3 w - -") - termsOf("4k3/8/8/b7/8/8/8/4K3 w - -");
  const int blocked = termsOf("4k3/2n5/2P5/8/8/8/8/4K3 w - -") - termsOf("4k3/2n5/8/8/8/8/8/4K3 w - -");
  EXPECT_GT(free, watched);
  EXPECT_GT(watched, blocked);
  // The own king near the pawn, the enemy's far from it.
  EXPECT_GT(termsOf("k7/8/2P5/2K5/8/8/8/8 w - -"), termsOf("2k5/8/2P5/8/8/8/8/7K w - -"));
}

TEST(StrongTerms, ThreatsOnPieces) {
  // Each pair differs in one white man's square: attacking the black piece, or not.
  struct Case {
    const char* threat;
    const char* none;
  } cases[] = {
      {"4k3/8/8/4n3/3P4/8/8/4K3 w - -", "4k3/8/8/4n3/8/3P4/8/4K3 w - -"},   // a pawn on a knight
      {"4k3/8/8/4r3/8/3N4/8/4K3 w - -", "4k3/8/8/4r3/8/2N5/8/4K3 w - -"},   // a knight on a rook
      {"4k3/8/8/1q6/8/8/1R6/4K3 w - -", "4k3/8/8/1q6/8/8/2R5/4K3 w - -"},   // a rook on the queen
      {"7k/8/8/1b6/8/8/1R6/4K3 w - -", "7k/8/8/1b6/8/8/2R5/4K3 w - -"},     // a rook on a loose bishop
  };
  for (const Case& c : cases) EXPECT_GT(termsOf(c.threat) - termsOf(c.none), 20) << c.threat;
}

TEST(StrongTerms, NothingWhereTheKingsDecide) {
  // The evaluation maps no attacks there, so the terms must not read them.
  EXPECT_EQ(termsOf("4k3/8/8/3b4/8/8/2N5/4K3 w - -"), 0);
  EXPECT_EQ(termsOf("4k3/r7/8/8/8/8/7R/4K3 b - -"), 0);
}

}  // namespace
