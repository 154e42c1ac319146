#include <gtest/gtest.h>

#include <string>

#include "eval/evaluation.h"
#include "eval/pawn_table.h"
#include "eval_fixture.h"

namespace {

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
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 49, "1.e4: pawns 15, bishop 30, knight 4"},
    {"rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 459, "Black without the c8 bishop"},
};

TEST(Evaluate, HandComputedPositions) {
  PawnTable table(1);
  PawnTableScope scope(&table);
  for (const EvalCase& c : EvalCases) {
    Position p = positionFrom(c.fen);
    EXPECT_EQ(evaluate(evaluator, 1, p), c.expected) << c.why << ": " << c.fen;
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
  prepareEvaluation(f, p);
  EXPECT_EQ(f.position, &p);
  EXPECT_EQ(f.phaseW, e.phaseW);
  EXPECT_EQ(f.phaseB, e.phaseB);
  EXPECT_EQ(f.pawnClass, e.pawnClass);
}

// Positions from play, for the properties that must hold everywhere.
const char* const PlayedPositions[] = {
    "2rq1rk1/R2n1ppp/4p3/2pb4/5B2/6P1/1Q2PPBP/3R2K1 w - - 0 21",
    "3r4/pkp2Ppp/1pb5/3N4/2P1R3/1P6/P2b1PPP/6K1 w - - 0 25",
    "3r4/p4k1p/b2B1p2/6p1/3N2P1/4Pp1P/P2n1P2/R5K1 w - - 3 35",
    "2br1r2/1pR1Rp2/1p3k2/1B1p1Pp1/P2P2p1/6KP/1P6/8 w - - 0 37",
    "8/p1r2pk1/1p4pp/3r4/n2p1P2/P2B1KP1/1PPR3P/1R6 w - - 11 32",
    "r3rb2/2pn2pk/4p3/p5R1/2N2n2/1P4P1/2P2PNP/5RK1 w - - 0 29",
    "1qb2bk1/2r2p1p/pB1p1Pp1/3P1N2/2P1B2Q/1P6/P6P/4n1K1 w - - 1 30",
    "r1bq1rk1/pp3ppp/2n1pn2/2Pp4/1bP5/2NBPN2/PPQ2PPP/R1B1K2R w KQ - 2 9",
    "1r4k1/6p1/1p1r3p/BRpn1p2/8/4PPP1/1R1PK2P/8 w - f6 0 32",
    "2r2rk1/1bq1bppp/pp1ppn2/4n3/2PNP3/1PN1Q1PP/PB3PB1/R2R2K1 b - - 4 16",
    "5k2/pp3p2/8/2p5/6Q1/5PP1/P2q3P/5K2 b - - 5 36",
    "r2qr1k1/pp3pp1/1npbb2p/4N2Q/3P1B2/2P3P1/P4PBP/R3R1K1 b - - 4 15",
    "2k5/2p2N2/1p1b3r/p1pP1p2/P4P1P/1P2RKP1/8/8 b - - 18 49",
    "8/p7/1pB5/8/3k4/P6r/1PK5/8 b - - 14 63",
    "3rk2r/p3bp1p/1n1q1p1B/2pb4/2p3QN/8/P3BPPP/3R1RK1 b k - 17 22",
    "8/5p2/4p1p1/R2k2P1/7K/7P/p7/r7 b - - 5 70",
    "1k6/8/8/R3K3/4B3/8/3r4/8 b - - 96 150",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "4k3/8/8/8/8/8/8/4K3 w - -",
};

TEST(Evaluate, ColourMirrorNegatesTheScore) {
  PawnTable table(1);
  PawnTableScope scope(&table);
  auto check = [](const char* fen) {
    Position p = positionFrom(fen);
    Position m = positionFrom(mirrorFen(fen).c_str());
    EXPECT_EQ(evaluate(evaluator, 1, m), -evaluate(evaluator, 1, p)) << fen;
  };
  for (const char* fen : PlayedPositions) check(fen);
  // The opposite-bishop shift rounds down, so those two are mirrors only up to one.
  for (const EvalCase& c : EvalCases)
    if (std::string(c.why).find("opposite") == std::string::npos) check(c.fen);
}

TEST(Evaluate, PawnTableDoesNotChangeTheScore) {
  PawnTable table(1);
  for (int pass = 0; pass < 2; ++pass)
    for (const char* fen : PlayedPositions) {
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
