#include <gtest/gtest.h>

#include <vector>

#include "board/attack.h"
#include "board/exchange.h"
#include "board/test_positions.h"
#include "eval/attack_maps.h"
#include "eval_fixture.h"
#include "support/random_walk.h"

namespace {

// The maps must give, for every square and colour, what the attack test and the
// thresholds of the attack word give.
void expectMapsAgree(const Position& p, const char* where) {
  AttackMaps m;
  mapAttacks(p, m);
  for (int c = White; c <= Black; ++c)
    for (int s = 0; s < 64; ++s) {
      const unsigned word = attackWord(p, s, c);
      const auto has = [&](Bitboard set) { return ((set >> s) & 1) != 0; };
      ASSERT_EQ(has(m.any[c]), attackedBy(p, c, s) != 0) << where << " colour " << c << " square " << s;
      ASSERT_EQ(has(beyondMinor(m, c)), word > 512) << where << " colour " << c << " square " << s << " word " << word;
      ASSERT_EQ(has(beyondRook(m, c)), word > 32) << where << " colour " << c << " square " << s << " word " << word;
      ASSERT_EQ(has(beyondQueen(m, c)), word > 2) << where << " colour " << c << " square " << s << " word " << word;
    }
}

// Batteries, x-rays and promoted pieces: where counting attackers differs from testing for one.
const char* const Crafted[] = {
    "4k3/8/8/8/8/8/Q7/R3K3 w - -",             // queen in front of a rook on the a-file
    "4k3/8/8/8/8/8/R7/Q3K3 w - -",             // queen behind a rook
    "4k3/8/8/8/3q4/8/1b6/b3K3 b - -",          // queen behind two bishops on the long diagonal
    "4k3/8/8/8/8/2Q5/1Q6/Q3K3 w - -",          // three queens on one diagonal
    "4k3/8/8/3N4/1N3N2/8/1N1N4/4K3 w - -",     // five knights (promoted)
    "3rk3/3r4/8/3q4/8/8/8/4K3 b - -",          // rook, rook, queen on the d-file
    "8/8/8/3Kk3/8/8/8/8 w - -",                 // kings side by side
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
};

TEST(AttackMaps, AgreeWithTheAttackTestAndTheAttackWord) {
  for (const char* fen : Crafted) {
    Position p = positionFrom(fen);
    expectMapsAgree(p, fen);
  }
}

// Every position of both built-in lists and the positions of a random game from each.
TEST(AttackMaps, AgreeAlongRandomGames) {
  std::vector<const char*> fens(ProfilePositions, ProfilePositions + ProfilePositionCount);
  fens.insert(fens.end(), TestEvalPositions, TestEvalPositions + TestEvalPositionCount);
  walkRandomGames(fens.data(), static_cast<int>(fens.size()), 40, [](const Position& p) {
    if (!::testing::Test::HasFatalFailure()) expectMapsAgree(p, "random game");
  });
}

}  // namespace
