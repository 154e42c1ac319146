/*
 * Checks whole evaluations against scores added up by hand, and against properties that need no
 * known score: swapping the colours negates the result, and using the pawn table leaves it
 * unchanged. Positions go from FEN through positionFrom into evaluate, whose second argument picks
 * the viewpoint, 1 for White and -1 for Black. The pawn table is a global pointer, so each test
 * sets it through a PawnTableScope that puts the old pointer back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/evaluation.h"
#include "eval/pawn_table.h"
#include "eval_fixture.h"
#include "board/test_positions.h"

namespace {

// The side to move in fen matters as well as the placement: the same bishop and a-pawn score 881
// with White to move and 581 with Black to move.
struct EvalCase {
  const char* fen;
  int expected;  // White's view
  const char* why;
};

// Whole evaluations, every term added up by hand.
const EvalCase EvalCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, "start position"},
    {"7k/8/8/8/3K4/8/8/2B5 w - -", 45, "lone minor: king centres 21 - (-24) only"},
    {"7k/8/8/8/3K4/8/8/2R4r w - -", 45, "rook against rook: king centres only"},
    {"7k/8/8/8/3K4/8/8/2R2b2 w - -", 396, "rook against bishop is evaluated"},
    {"7k/8/8/8/3K4/8/P7/2B5 w - -", 881, "bishop and pawn: trading down, unstoppable a-pawn"},
    {"7k/8/8/8/3K4/8/P7/2B5 b - -", 581, "the Black king to move catches the a-pawn"},
    {"4k3/4p3/8/8/8/8/4P3/3QK3 w - -", 1415, "queen up: (16 - 0) x 4 and TradeDown[1]"},
    {"2b1k3/7p/8/8/8/8/P2K4/2B5 w - -", 3, "opposite bishops: 15 >> 2"},
    {"2b5/p2k4/8/8/8/8/7P/2B1K3 b - -", -4, "opposite bishops: -15 >> 2 rounds down"},
    {"7k/8/8/8/8/p7/8/7K b - -", -545, "Black a-pawn outside the White king's square"},
    {"7k/8/8/1P6/8/p7/8/7K b - -", -90, "two unstoppable pawns; b5 does not guard a3's path"},
    {"7k/8/8/8/8/p7/3K4/8 w - -", -212, "the White king to move steps into the a-pawn's square"},
    {"7k/8/8/8/8/p7/3K4/8 b - -", -512, "Black to move: d2 is outside the square"},
    {"3bk3/7p/8/8/8/8/P2K4/2B5 w - -", 9, "bishops on squares of one colour: no division"},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 49, "1.e4: pawns 15, bishop 30, knight 4"},
    {"rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 459, "Black without the c8 bishop"},
};

TEST(Evaluate, HandComputedPositions) {
  PawnTable table(1);
  // Declared after the table, so it is destroyed first and the global pointer is restored before
  // the table goes away.
  PawnTableScope scope(&table);
  for (const EvalCase& c : EvalCases) {
    Position p = positionFrom(c.fen);
    EXPECT_EQ(evaluate(evaluator, 1, p), c.expected) << c.why << ": " << c.fen;
    // The viewpoint must change nothing but the sign; the side to move still comes from the FEN.
    EXPECT_EQ(evaluate(evaluator, -1, p), -c.expected) << c.why << ": " << c.fen;
  }
}

TEST(Evaluate, SetsTheEvaluatorForThePosition) {
  PawnTableScope scope(nullptr);
  Position p = positionFrom("rn1qkbnr/ppp2ppp/8/8/8/8/PPPPPPPP/R3K3 w Qkq -");
  Evaluation e;
  evaluate(e, 1, p);
  EXPECT_EQ(e.position, &p);
  EXPECT_EQ(e.phaseW, 0);  // 5 units
  EXPECT_EQ(e.phaseB, 3);  // 29 units
  EXPECT_EQ(e.pawnClass, 3);  // 14 pawns
  Evaluation f;
  // Preparation alone has to leave the same position, phases and pawn class as a full evaluation.
  prepareEvaluation(f, p);
  EXPECT_EQ(f.position, &p);
  EXPECT_EQ(f.phaseW, e.phaseW);
  EXPECT_EQ(f.phaseB, e.phaseB);
  EXPECT_EQ(f.pawnClass, e.pawnClass);
}

// Positions from play (both built-in lists), for the properties that must hold everywhere.
std::vector<const char*> playedPositions() {
  std::vector<const char*> list(ProfilePositions, ProfilePositions + ProfilePositionCount);
  list.insert(list.end(), TestEvalPositions, TestEvalPositions + TestEvalPositionCount);
  return list;
}

TEST(Evaluate, ColourMirrorNegatesTheScore) {
  PawnTable table(1);
  PawnTableScope scope(&table);
  auto check = [](const char* fen) {
    Position p = positionFrom(fen);
    Position m = positionFrom(mirrorFen(fen).c_str());
    // With one bishop each the shift right rounds down, so a mirror may differ by one.
    if (p.wmaterial == 3 && p.bmaterial == 3 && (p.pieceBB[White][Bishop] | p.pieceBB[Black][Bishop])) {
      // For example, 15 >> 2 is 3 but -15 >> 2 is -4, which sum to -1. A sum of 1 cannot come from
      // this, since both shifts round down.
      const int sum = evaluate(evaluator, 1, m) + evaluate(evaluator, 1, p);
      EXPECT_TRUE(sum == 0 || sum == -1) << fen;
      return;
    }
    EXPECT_EQ(evaluate(evaluator, 1, m), -evaluate(evaluator, 1, p)) << fen;
  };
  for (const char* fen : playedPositions()) check(fen);
  for (const EvalCase& c : EvalCases) check(c.fen);
}

TEST(Evaluate, PawnTableDoesNotChangeTheScore) {
  PawnTable table(1);
  // The table outlives both passes, so entries stored in the first can be read in the second, and
  // both computed and stored sums meet the score without a table.
  for (int pass = 0; pass < 2; ++pass)
    for (const char* fen : playedPositions()) {
      Position p = positionFrom(fen);
      int without, with;
      {
        PawnTableScope scope(nullptr);
        without = evaluate(evaluator, 1, p);
      }
      {
        PawnTableScope scope(&table);
        with = evaluate(evaluator, 1, p);
      }
      EXPECT_EQ(with, without) << "pass " << pass << ": " << fen;
    }
}

}  // namespace
