#include <gtest/gtest.h>

#include <string>

#include "search/iterate.h"
#include "search/shared_table.h"
#include "search/time_manager.h"
#include "search/trans_table.h"
#include "search_fixture.h"

namespace {

class StrongSearch : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStdout();
    table = new TransTable(16);
    testing::internal::GetCapturedStdout();
  }
  static void TearDownTestSuite() {
    delete table;
    table = nullptr;
  }
  void SetUp() override {
    clear(*table);
    transTable = table;
    limits.mode = SearchMode::Strong;
    limits.post = false;
    limits.analysis = true;
  }
  void TearDown() override { transTable = nullptr; }

  // A fixed-depth search on an empty table: deterministic with one thread.
  void run(TreeOnPosition& t, int depth) {
    limits.depthLimit = depth + 1;
    prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
    iterate(*t.tree);
  }

  static TransTable* table;
  SearchLimits limits;
};
TransTable* StrongSearch::table = nullptr;

// Distances as stockfish gives them; the move is checked by brute force up to three moves.
TEST_F(StrongSearch, ForcedMatesWithExactDistances) {
  const struct {
    const char* fen;
    int moves;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", 1},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -", 1},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq -", 2},
      {"8/8/8/8/8/4k3/4q3/2K5 b - -", 2},
      {"1k6/8/2K5/8/8/8/8/Q7 w - -", 2},
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", 3},
      {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - -", 3},
  };
  for (const auto& c : cases) {
    TreeOnPosition t(c.fen);
    run(t, 10);
    EXPECT_EQ(t.tree->bestScore, MateScore - (2 * c.moves - 1)) << c.fen;
    EXPECT_TRUE(forcesMate(t.position, t.tree->bestMove, c.moves)) << c.fen << " " << t.text(t.tree->bestMove);
    EXPECT_EQ(t.keys.count, 1);
  }
}

TEST_F(StrongSearch, WinsOfMaterial) {
  const struct {
    const char* fen;
    const char* move;
    int atLeast;  // centipawns for the side to move after the search
  } cases[] = {
      {"6k1/3q4/8/8/4N3/8/PPP5/4K3 w - -", "e4f6", 500},  // a knight fork of king and queen
      {"k7/8/8/3q4/8/8/8/3RK3 w - -", "d1d5", 500},       // an undefended queen
      {"r1bqk2r/pppp1ppp/2n5/2b1p3/2B1n3/2N2N2/PPPP1PPP/R1BQK2R w KQkq -", "c3e4", 150},  // fork trick
  };
  for (const auto& c : cases) {
    TreeOnPosition t(c.fen);
    run(t, 8);
    EXPECT_EQ(t.text(t.tree->bestMove), c.move) << c.fen;
    EXPECT_GE(t.tree->bestScore, c.atLeast) << c.fen;
  }
}

// The classic search announces a mate in 4 with e5d6 here, a mate that takes 6;
// f3d4 mates in 4.
TEST_F(StrongSearch, MateDistanceThroughTheTable) {
  TreeOnPosition t("rnbq1bnr/pp1p1p1p/3pk3/3NP1p1/5p2/5N2/PPP1Q1PP/R1B1KB1R w - -");
  limits.post = true;
  limits.minOutputDepth = 1;
  ReportLog log;
  limits.report = log.reporter();
  run(t, 18);
  EXPECT_EQ(t.text(t.tree->bestMove), "f3d4");
  EXPECT_EQ(t.tree->bestScore, MateScore - 7);
  bool mateInFourShown = false;
  for (const SearchReport& r : log.of(ReportKind::Line)) {
    // Every mate reported for e5d6 takes at least six moves (eleven plies).
    if (t.text(r.line[0]) == "e5d6" && r.score > MateBound) {
      EXPECT_LE(r.score, MateScore - 11) << r.depth;
    }
    mateInFourShown |= r.score == MateScore - 7;
  }
  EXPECT_TRUE(mateInFourShown);
}

TEST(StrongTable, MateScoresCountFromTheNode) {
  const int mateIn3AtRoot = MateScore - 5;
  // Stored at ply 4 the entry holds the distance from that node; found again at ply 2
  // it reads as a mate two plies nearer the root.
  EXPECT_EQ(scoreToTable(mateIn3AtRoot, 4), MateScore - 1);
  EXPECT_EQ(scoreFromTable(scoreToTable(mateIn3AtRoot, 4), 2), MateScore - 3);
  EXPECT_EQ(scoreFromTable(scoreToTable(-mateIn3AtRoot, 4), 2), -(MateScore - 3));
  EXPECT_EQ(scoreFromTable(scoreToTable(123, 9), 1), 123);
}

TEST(StrongTable, BucketsKeepDeepAndCurrentEntries) {
  testing::internal::CaptureStdout();
  TransTable t(4);
  testing::internal::GetCapturedStdout();
  // Five positions for one bucket (equal low words): the shallowest goes.
  std::uint64_t codes[6];
  for (int i = 0; i < 6; ++i) codes[i] = 0x1234567800000011ull + (static_cast<std::uint64_t>(i) << 40);
  for (int i = 0; i < 4; ++i) storeShared(t, codes[i], 10 + i, 50 + i, 7, NoMove, BoundExact, 0, 3);
  storeShared(t, codes[4], 5, 99, 7, NoMove, BoundLower, 0, 3);
  TableHit hit;
  EXPECT_FALSE(probeShared(t, codes[0], 0, hit));
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(probeShared(t, codes[i], 0, hit)) << i;
  ASSERT_TRUE(probeShared(t, codes[3], 0, hit));
  EXPECT_EQ(hit.depth, 13);
  EXPECT_EQ(hit.score, 53);
  EXPECT_EQ(hit.eval, 7);
  EXPECT_EQ(hit.bound, BoundExact);
  // The next search's entry comes in; the deepest old one stays.
  storeShared(t, codes[5], 2, 1, 0, NoMove, BoundUpper, 0, 4);
  EXPECT_TRUE(probeShared(t, codes[5], 0, hit));
  EXPECT_TRUE(probeShared(t, codes[3], 0, hit));
  // A shallower result of the same search does not replace a much deeper one.
  storeShared(t, codes[3], 1, -5, 0, NoMove, BoundUpper, 0, 3);
  ASSERT_TRUE(probeShared(t, codes[3], 0, hit));
  EXPECT_EQ(hit.depth, 13);
}

TEST(StrongTable, TornEntryIsNotFound) {
  testing::internal::CaptureStdout();
  TransTable t(4);
  testing::internal::GetCapturedStdout();
  const std::uint64_t code = 0xDEADBEEF00000042ull;
  storeShared(t, code, 8, 77, 0, 0x1234, BoundExact, 0, 1);
  TableHit hit;
  ASSERT_TRUE(probeShared(t, code, 0, hit));
  EXPECT_EQ(hit.move, 0x1234);
  // Half of another write landed: the check word no longer matches.
  for (std::uint32_t i = 0; i < t.entryCount; ++i)
    if (t.entries[i].info) t.entries[i].score ^= 1 << 20;
  EXPECT_FALSE(probeShared(t, code, 0, hit));
}

TEST(StrongTime, PlansStayInsideTheClock) {
  const struct {
    ClockState clock;
  } cases[] = {
      {{60000, 0, 40, 0, 0}},   {{60000, 0, 40, 39, 0}}, {{1500, 0, 40, 39, 0}}, {{10000, 100, 0, 0, 0}},
      {{150, 100, 0, 60, 0}},   {{30, 0, 0, 10, 0}},     {{0, 0, 0, 10, 0}},     {{-500, 0, 40, 3, 0}},
      {{300000, 12000, 0, 5, 0}},
  };
  for (const auto& c : cases) {
    const TimePlan plan = planTime(c.clock);
    EXPECT_GE(plan.softMs, 1);
    EXPECT_LE(plan.softMs, plan.hardMs);
    if (c.clock.timeMs > 100) {
      EXPECT_LT(plan.hardMs, c.clock.timeMs) << c.clock.timeMs;
    }
  }
  // The last move before the control may use most of what is left; the first of 40 far less.
  EXPECT_GT(planTime({60000, 0, 40, 39, 0}).hardMs, 40000);
  EXPECT_LT(planTime({60000, 0, 40, 0, 0}).softMs, 2000);
  // st: the whole time per move, less a small reserve.
  const TimePlan st = planTime({5000, 0, 0, 0, 2000});
  EXPECT_EQ(st.hardMs, st.softMs);
  EXPECT_GE(st.hardMs, 1900);
  EXPECT_LT(st.hardMs, 2000);
}

}  // namespace
