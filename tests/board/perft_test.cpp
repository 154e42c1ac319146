#include <gtest/gtest.h>

#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "board/test_positions.h"
#include "support/random_walk.h"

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

// The counting shortcuts (pins, checks, castling and en passant judged from sets)
// against plain counting, along random games from positions full of them.
TEST(Perft, ShortcutsAgreeWithPlainCountingAlongRandomGames) {
  std::vector<const char*> fens(ProfilePositions, ProfilePositions + ProfilePositionCount);
  fens.insert(fens.end(), TestEvalPositions, TestEvalPositions + TestEvalPositionCount);
  for (const PerftCase* c : {&Start, &Kiwipete, &Rooks, &Promotions, &Pinned, &Middle}) fens.push_back(c->fen);
  for (const char* fen : {
           "8/8/8/KPp4r/8/8/8/4k3 w - c6",     // en passant would uncover the king along the rank
           "8/8/8/4k3/2pP4/8/8/4K3 b - d3",    // en passant takes the checking pawn
           "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",  // every castling
           "r3k2r/8/8/8/8/8/5n2/R3K2R w KQkq -",  // in check: no castling
           "r3k2r/8/8/8/8/8/8/R2nK2R w KQkq -",  // a knight on d1 guards c3, f2; the long path is blocked
           "1r2k2r/8/8/8/8/8/8/R3K2R w KQk -",   // b1 attacked: long castling still allowed
           "4k3/8/8/8/8/4r3/3B4/r3K2R w K -",   // double check: taking one rook is not enough
           "4k3/4r3/8/8/8/8/4B3/4K3 w - -",     // pinned bishop cannot move
           "4k3/8/8/8/1b6/8/3P4/4K3 w - -",     // pinned pawn
           "4k3/8/8/8/8/8/1p6/R3K3 b Q -",      // promotion onto a rook, capturing on a1
       }) {
    Position p;
    EXPECT_EQ(setFromFen(p, fen), 0) << fen;
    fens.push_back(fen);
  }
  walkRandomGames(fens.data(), static_cast<int>(fens.size()), 30, [](const Position& start) {
    if (::testing::Test::HasFailure()) return;
    Position p = start;
    for (int depth = 1; depth <= 2; ++depth) {
      const std::uint64_t plain = perftCountPlainly(p, depth);
      EXPECT_EQ(perftCount(p, depth), plain) << "depth " << depth;
    }
  });
}

}  // namespace
