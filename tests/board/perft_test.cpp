#include <gtest/gtest.h>

#include "board/movegen.h"
#include "board/position.h"

namespace {

struct PerftCase {
  const char* fen;
  int depth;
  std::uint64_t nodes;
};

// Standard reference counts; they exercise castling, en passant, promotions and pins.
const PerftCase Cases[] = {
    {StartFen, 1, 20},
    {StartFen, 2, 400},
    {StartFen, 3, 8902},
    {StartFen, 4, 197281},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 1, 48},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 2, 2039},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
};

TEST(Perft, ReferenceCounts) {
  for (const PerftCase& c : Cases) {
    Position p;
    ASSERT_EQ(setFromFen(p, c.fen), 0) << c.fen;
    EXPECT_EQ(perftCount(p, c.depth), c.nodes) << c.fen << " depth " << c.depth;
  }
}

TEST(Perft, SlowKiwipeteDepth4) {
  Position p;
  setFromFen(p, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  EXPECT_EQ(perftCount(p, 4), 4085603u);
}

}  // namespace
