// The strong search with the network: every move it makes is taken back on the
// accumulator stack too, and helper threads evaluate with stacks of their own.

#include <gtest/gtest.h>

#include "eval/nnue_evaluate.h"
#include "search/iterate.h"
#include "search/search_helpers.h"
#include "search/trans_table.h"
#include "search_fixture.h"

namespace {

// Gives each test its own table, evaluation and limits. TearDown() runs before the members are
// destroyed, so the global transTable is cleared while the table it points to still exists.
class NnueSearch : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(builtinNetwork(), nullptr);
    testing::internal::CaptureStdout();
    table = std::make_unique<TransTable>(8);
    testing::internal::GetCapturedStdout();
    transTable = table.get();
    // The deleter does nothing because the fixture does not own the built-in network; the default
    // one would try to delete it when the last reference goes.
    useNetwork(evaluation, std::shared_ptr<const Network>(builtinNetwork(), [](const Network*) {}));
    limits.mode = SearchMode::Strong;
    limits.post = false;
    limits.analysis = true;
  }
  void TearDown() override { transTable = nullptr; }

  std::unique_ptr<TransTable> table;
  Evaluation evaluation;
  SearchLimits limits;
};

}  // namespace

// The second position offers promotions, castling and an en passant capture, so special moves are
// taken back as well as plain ones. A top of 0 after the search means that no accumulator entry
// was left behind.
TEST_F(NnueSearch, EveryMoveIsTakenBackOnTheStack) {
  const char* fens[] = {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 9",
                        "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1", "8/8/3k4/8/3PK3/8/8/8 w - - 0 1"};
  for (const char* fen : fens) {
    TreeOnPosition t(fen);
    limits.depthLimit = 8;
    prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
    t.tree->evaluation = &evaluation;
    iterate(*t.tree);
    EXPECT_TRUE(isPseudoLegal(t.position, t.tree->bestMove)) << fen;
    EXPECT_EQ(evaluation.nnue->top, 0) << fen;
    EXPECT_EQ(evaluation.nnue->overflow, 0) << fen;
  }
}

TEST_F(NnueSearch, ThreadsHelpersEvaluateWithTheirOwnAccumulators) {
  TreeOnPosition t("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -");
  limits.depthLimit = 9;
  limits.threads = 4;
  prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
  t.tree->evaluation = &evaluation;
  iterate(*t.tree);
  // Mate falls on the fifth ply, which is the third move of the side to move: MateScore - 5.
  EXPECT_EQ(t.tree->bestScore, MateScore - 5);
  ASSERT_TRUE(t.tree->helpers);
  // The main search counts as one of the four threads, which leaves three helpers.
  ASSERT_EQ(t.tree->helpers->running, 3);
  for (int i = 0; i < 3; ++i) {
    const Evaluation& e = t.tree->helpers->helpers[i]->evaluation;
    // The network is shared by pointer, while each helper's accumulator stack must be a separate
    // object.
    EXPECT_EQ(e.network, evaluation.network);
    ASSERT_TRUE(e.nnue);
    EXPECT_NE(e.nnue.get(), evaluation.nnue.get());
    EXPECT_EQ(e.nnue->top, 0);
  }
}
