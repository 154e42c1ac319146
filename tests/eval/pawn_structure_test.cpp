#include <gtest/gtest.h>

#include "eval/evaluation.h"
#include "eval/pawn_table.h"
#include "eval_fixture.h"

namespace {

struct PawnCase {
  const char* fen;
  int phaseW, phaseB;
  int expected;
  const char* why;
};

// Hand-computed sums: White's pawn values minus Black's.
const PawnCase PawnCases[] = {
    // e5: isolated and open -36/-33/-27/-18, centre 9 per class; d6 the same shape, centre 2.
    {"4k3/8/3p4/4P3/8/8/8/4K3 w - -", 0, 0, 0, "isolated open pair, class 0"},
    {"4k3/8/3p4/4P3/8/8/8/4K3 w - -", 0, 1, 12, "isolated open, Black class 1"},
    {"4k3/8/3p4/4P3/8/8/8/4K3 w - -", 0, 2, 27, "isolated open, Black class 2"},
    {"4k3/8/3p4/4P3/8/8/8/4K3 w - -", 0, 3, 45, "isolated open, Black class 3"},
    // a7: passed 6 * 48 = 288, isolated and open -36.
    {"4k3/P7/8/8/8/8/8/4K3 w - -", 0, 0, 252, "a7 passer, class 0"},
    {"4k3/P7/8/8/8/8/8/4K3 w - -", 0, 3, 78, "a7 passer, class 3"},
    // c4 passed (c-file 6), d3 backward against e5, e5 isolated, open and backward against d3.
    {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - -", 0, 0, 72, "backward pawns, class 0"},
    {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - -", 3, 3, 27, "backward pawns, class 3"},
    {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - -", 2, 1, 42, "backward pawns, mixed classes"},
    // d3 and d6 are backward but not open, so only the centre counts: c4 3 x 3, d3 2 x 3.
    {"4k3/8/3p4/4p3/2P5/3P4/8/4K3 w - -", 0, 3, 15, "backward on a closed file costs nothing"},
    // e4-f4 duo (2 each), e3 doubled behind e4, e5 isolated and closed.
    {"4k3/8/8/4p3/4PP2/4P3/8/4K3 w - -", 0, 0, 4, "duo and doubled, class 0"},
    {"4k3/8/8/4p3/4PP2/4P3/8/4K3 w - -", 1, 2, 19, "duo and doubled, mixed classes"},
    // e2 doubled, isolated and open behind e4; both passed on the e-file (1 and 3), centre 1 and 6.
    {"4k3/8/8/8/4P3/8/4P3/4K3 w - -", 0, 0, -60, "doubled isolated open, class 0"},
    {"4k3/8/8/8/4P3/8/4P3/4K3 w - -", 0, 2, -34, "doubled isolated open, class 2"},
    {"4k3/PP6/8/8/8/8/8/4K3 w - -", 0, 3, 256, "seventh-rank duo: 2 x 48 + 32 each"},
    // A White pawn blocked on its third rank costs 9, on its second 18; Black's blocked pawns cost nothing there.
    {"4k3/8/8/8/1p6/1P6/8/4K3 w - -", 0, 0, -9, "blocked on the third rank"},
    {"4k3/8/8/8/1p6/1P6/8/4K3 w - -", 3, 1, -17, "blocked on the third rank, mixed classes"},
    {"4k3/8/8/8/8/1p6/1P6/4K3 w - -", 2, 2, -18, "blocked on the second rank"},
    // Black c5: passed 2 * PassedRank[f4] = 12, centre 3 per class (not the f-file's 1).
    {"4k3/8/8/2p5/8/8/8/4K3 w - -", 3, 0, -3, "Black centre pawn off the middle files"},
};

TEST(PawnStructure, HandComputedSums) {
  for (const PawnCase& c : PawnCases) {
    Position p = positionFrom(c.fen);
    Evaluation e;
    e.position = &p;
    e.phaseW = c.phaseW;
    e.phaseB = c.phaseB;
    EXPECT_EQ(pawnStructure(e), c.expected) << c.why << ": " << c.fen;
    PawnTableScope none(nullptr);
    EXPECT_EQ(pawnEvaluate(e), c.expected) << c.why << ": " << c.fen;
    EXPECT_EQ(e.pawnEntry, nullptr);
  }
}

TEST(PawnStructure, MirroredStructureNegates) {
  for (const PawnCase& c : PawnCases) {
    Position p = positionFrom(c.fen);
    Position m = positionFrom(mirrorFen(c.fen).c_str());
    Evaluation e, f;
    e.position = &p;
    e.phaseW = c.phaseW;
    e.phaseB = c.phaseB;
    f.position = &m;
    f.phaseW = c.phaseB;
    f.phaseB = c.phaseW;
    EXPECT_EQ(pawnStructure(f), -pawnStructure(e)) << c.fen;
  }
}

class PawnHash : public ::testing::Test {
 protected:
  PawnTable table{1};
  PawnTableScope scope{&table};
  Evaluation e;

  int probe(Position& p, int phaseW, int phaseB) {
    e.position = &p;
    e.phaseW = phaseW;
    e.phaseB = phaseB;
    return pawnEvaluate(e);
  }
};

TEST_F(PawnHash, HitReturnsTheStoredScore) {
  Position p = positionFrom("4k3/8/8/4p3/2P5/3P4/8/4K3 w - -");
  EXPECT_EQ(probe(p, 0, 0), 72);
  ASSERT_NE(e.pawnEntry, nullptr);
  EXPECT_EQ(e.pawnEntry->white, p.pieceBB[White][Pawn]);
  EXPECT_EQ(e.pawnEntry->black, p.pieceBB[Black][Pawn]);
  EXPECT_EQ(e.pawnEntry->whiteSums[0] - e.pawnEntry->blackSums[0], 72);
  // A planted sum proves the second call reads the entry instead of recomputing.
  e.pawnEntry->whiteSums[0] += 1000;
  EXPECT_EQ(probe(p, 0, 0), 1072);
}

// One entry holds the structure for every pair of classes: a trade of pieces
// that leaves the pawns alone needs no new computation.
TEST_F(PawnHash, OtherPhasesReadTheSameEntry) {
  Position p = positionFrom("4k3/8/8/4p3/2P5/3P4/8/4K3 w - -");
  EXPECT_EQ(probe(p, 0, 0), 72);
  PawnEntry* first = e.pawnEntry;
  first->whiteSums[1] += 1000;  // White's pawns against Black's class 1
  EXPECT_EQ(probe(p, 2, 1), 1042);
  EXPECT_EQ(e.pawnEntry, first);
  EXPECT_EQ(probe(p, 3, 3), 27);
}

TEST_F(PawnHash, ColourSwappedStructureSharesTheSlotButNotTheScore) {
  Position a = positionFrom("4k3/8/8/4p3/2P5/3P4/8/4K3 w - -");
  Position b = positionFrom("4k3/8/8/4P3/2p5/3p4/8/4K3 w - -");
  ASSERT_EQ(a.pawnCode, b.pawnCode);
  const int scoreA = probe(a, 0, 0);
  PawnEntry* slotA = e.pawnEntry;
  EXPECT_EQ(scoreA, 72);
  // e5 passed 18; c4 passed 72 and d3 passed 96 for Black.
  EXPECT_EQ(probe(b, 0, 0), -150);
  EXPECT_EQ(e.pawnEntry, slotA);
  EXPECT_EQ(probe(a, 0, 0), scoreA);
}

TEST_F(PawnHash, NoPawnsLeavesNoEntry) {
  Position p = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - -");
  e.pawnEntry = table.entries;
  EXPECT_EQ(probe(p, 0, 0), 0);
  EXPECT_EQ(e.pawnEntry, nullptr);
}

TEST(PawnHashIndex, MaskForFourMegabytesRemainderOtherwise) {
  Position p = positionFrom("4k3/8/8/4p3/2P5/3P4/8/4K3 w - -");
  for (unsigned megabytes : {4u, 3u}) {
    PawnTable table(megabytes);
    ASSERT_GT(table.count, 0u);
    PawnTableScope scope(&table);
    Evaluation e;
    e.position = &p;
    EXPECT_EQ(pawnEvaluate(e), 72);
    const std::uint32_t index = table.count == 0x40000 ? (p.pawnCode & 0x3FFFF) : p.pawnCode % table.count;
    EXPECT_EQ(e.pawnEntry, table.entries + index) << megabytes << " MB";
  }
}

TEST(PawnHashIndex, EmptyTableIsNeverIndexed) {
  Position p = positionFrom("4k3/8/8/4p3/2P5/3P4/8/4K3 w - -");
  PawnTable empty(0);
  EXPECT_EQ(empty.count, 0u);
  for (PawnTable* table : {&empty, static_cast<PawnTable*>(nullptr)}) {
    PawnTableScope scope(table);
    Evaluation e;
    e.position = &p;
    EXPECT_EQ(pawnEvaluate(e), 72);
    EXPECT_EQ(pawnEvaluate(e), 72);
    EXPECT_EQ(e.pawnEntry, nullptr);
  }
}

}  // namespace
