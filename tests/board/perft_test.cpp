#include <gtest/gtest.h>

#include <vector>

#include "board/movegen.h"
#include "board/position.h"

namespace {

struct PerftCase {
  const char* fen;
  std::vector<std::uint64_t> nodes;  // depth 1, 2, ...
};

// Reference counts; together they exercise castling, en passant, promotions, pins and checks.
const PerftCase Start{StartFen, {20, 400, 8902, 197281, 4865609, 119060324}};
const PerftCase Kiwipete{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                         {48, 2039, 97862, 4085603, 193690690}};
const PerftCase Rooks{"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624, 11030083}};
const PerftCase Promotions{"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
                           {6, 264, 9467, 422333, 15833292}};
const PerftCase Pinned{"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", {44, 1486, 62379, 2103487, 89941194}};
const PerftCase Middle{"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - -", {47, 1845, 81467, 3065277}};

// Checks depths first..last of a case.
void expectCounts(const PerftCase& c, std::size_t first, std::size_t last) {
  Position p;
  ASSERT_EQ(setFromFen(p, c.fen), 0) << c.fen;
  for (std::size_t depth = first; depth <= last && depth <= c.nodes.size(); ++depth)
    EXPECT_EQ(perftCount(p, static_cast<int>(depth)), c.nodes[depth - 1]) << c.fen << " depth " << depth;
}

TEST(Perft, ShallowReferenceCounts) {
  expectCounts(Start, 1, 4);
  expectCounts(Kiwipete, 1, 3);
  expectCounts(Rooks, 1, 5);
  expectCounts(Promotions, 1, 4);
  expectCounts(Pinned, 1, 3);
  expectCounts(Middle, 1, 3);
}

// The deep counts: slower, and run by CI in every build.
TEST(Perft, SlowStartPosition) { expectCounts(Start, 5, 6); }
TEST(Perft, SlowKiwipete) { expectCounts(Kiwipete, 4, 5); }
TEST(Perft, SlowRooksPromotionsMiddle) {
  expectCounts(Rooks, 6, 6);
  expectCounts(Promotions, 5, 5);
  expectCounts(Middle, 4, 4);
}
TEST(Perft, SlowPinned) { expectCounts(Pinned, 4, 5); }

}  // namespace
