/*
 * Checks Strong mode with four threads, first in process through iterate and then in a child
 * engine driven by xboard and UCI commands. The fixture's limits go through prepareSearch into the
 * tree, and iterate then searches on the calling thread alongside the helpers kept in the tree's
 * pool. The thread count has to be set before prepareSearch, and a later search on the same tree
 * may use a different one. Once iterate returns the helpers must be idle, which is what lets the
 * tests read their state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "search/iterate.h"
#include "search/search_helpers.h"
#include "search/trans_table.h"
#include "search_fixture.h"
#include "support/engine_process.h"

namespace {

class ThreadsStrong : public testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    // Each test gets its own table, so no test has to clear it.
    table = std::make_unique<TransTable>(8);
    testing::internal::GetCapturedStdout();
    transTable = table.get();
    limits.mode = SearchMode::Strong;
    limits.post = false;
    limits.analysis = true;
    limits.threads = 4;
  }
  // Runs before the fixture's members are destroyed, so the global never points at a freed table.
  void TearDown() override { transTable = nullptr; }

  std::unique_ptr<TransTable> table;
  SearchLimits limits;
};

TEST_F(ThreadsStrong, FourThreadsAgreeOnTheMateAndCountEveryThread) {
  TreeOnPosition t("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -");
  limits.depthLimit = 9;
  prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
  const std::uint64_t code = t.position.code;
  iterate(*t.tree);
  EXPECT_EQ(t.tree->bestScore, MateScore - 5);
  EXPECT_TRUE(forcesMate(t.position, t.tree->bestMove, 3)) << t.text(t.tree->bestMove);
  EXPECT_EQ(t.position.code, code);
  EXPECT_EQ(t.keys.count, 1);
  ASSERT_TRUE(t.tree->helpers);
  SearchHelpers& pool = *t.tree->helpers;
  // The thread that calls iterate is the fourth searcher, so only three helpers run.
  EXPECT_EQ(pool.running, 3);
  std::thread::id threads[3];
  for (int i = 0; i < 3; ++i) {
    const Helper& h = *pool.helpers[i];
    // Checked before the helper's position is read: a helper still at work would be changing it.
    EXPECT_FALSE(h.searching);
    EXPECT_EQ(h.position.code, code);
    threads[i] = h.thread.get_id();
  }
  // The helpers wait between searches: the next search runs on the same threads.
  prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
  iterate(*t.tree);
  EXPECT_EQ(t.tree->bestScore, MateScore - 5);
  // Equal ids show that the pool kept its threads and did not start new ones for the second
  // search.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.helpers[i]->thread.get_id(), threads[i]) << i;
}

TEST_F(ThreadsStrong, StopEndsTheMainSearchAndEveryHelper) {
  TreeOnPosition t("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 9");
  // Deep enough that the stop request, not the depth limit, ends the search.
  limits.depthLimit = 64;
  prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
  // iterate blocks until the search is over, so it needs a thread of its own while this one sends
  // the stop. The lambda refers to t, which must stay alive until the join.
  std::thread search([&] { iterate(*t.tree); });
  // Gives the helpers time to start and count some nodes, which the check on helperNodes relies
  // on.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  requestStop(*t.tree);
  // The tree may be read only after the join; before it the search thread could still be writing
  // the best move.
  search.join();
  EXPECT_TRUE(isPseudoLegal(t.position, t.tree->bestMove));
  EXPECT_GT(helperNodes(*t.tree), 0u);
  for (int i = 0; i < t.tree->helpers->running; ++i) EXPECT_FALSE(t.tree->helpers->helpers[i]->searching);
  // The next search with one thread starts no helper.
  limits.threads = 1;
  limits.depthLimit = 4;
  prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
  iterate(*t.tree);
  EXPECT_EQ(t.tree->helpers->running, 0);
}

TEST_F(ThreadsStrong, SeveralLinesWithFourThreads) {
  TreeOnPosition t("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 9");
  limits.depthLimit = 9;
  limits.multiPv = 3;
  limits.post = true;
  limits.minOutputDepth = 1;
  ReportLog log;
  limits.report = log.reporter();
  prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
  iterate(*t.tree);
  const auto lines = log.of(ReportKind::Line);
  // Three lines for each of the eight iterations below the depth limit of 9, 24 in all.
  ASSERT_EQ(lines.size(), 3u * 8);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].multiPv, static_cast<int>(i % 3) + 1) << i;
  // The last group of three starts at index 21 with the best line, whose first move must be the
  // one chosen.
  EXPECT_EQ(t.tree->bestMove, lines[lines.size() - 3].line[0]);
}

// The whole engine with four threads: play, pondering and analysis end as with one.
TEST(ThreadsStrongProtocol, PlayPonderAndAnalysisWithFourThreads) {
  EngineProcess engine("HASH_SIZE 8\nSEARCH_MODE strong\nTHREADS 4\n");
  engine.sendLine("xboard");
  engine.sendLine("protover 2");
  engine.sendLine("cores 4");
  engine.sendLine("new");
  // In the xboard protocol this turns pondering on, so the engine keeps thinking after its own
  // move.
  engine.sendLine("hard");
  engine.sendLine("post");
  engine.sendLine("st 1");
  engine.sendLine("e2e4");
  auto lines = engine.readUntil("move ");
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 tests only the start of the line, so it means "begins with".
  ASSERT_EQ(lines.back().rfind("move ", 0), 0u) << lines.back();
  // Pondering runs now; the next move stops it and the engine answers.
  engine.sendLine("d2d4");
  lines = engine.readUntil("move ");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("move ", 0), 0u) << lines.back();
  // Stops the engine from playing for either side, so the analysis that follows must not produce a
  // move.
  engine.sendLine("force");
  engine.sendLine("analyze");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  engine.sendLine("exit");
  engine.sendLine("quit");
  const std::string rest = engine.readAll();
  EXPECT_EQ(rest.find("move "), std::string::npos) << rest;
  EXPECT_EQ(engine.wait(), 0);
}

// UCI with four threads: the info lines read the shared table while helpers write it
// (run under ThreadSanitizer in CI, where any race fails the exit status).
TEST(ThreadsStrongProtocol, UciSearchesWithFourThreads) {
  EngineProcess engine("HASH_SIZE 8\n", {}, {"--uci"});
  engine.sendLine("setoption name SearchMode value strong");
  engine.sendLine("setoption name Threads value 4");
  engine.sendLine("position startpos moves e2e4 c7c5 g1f3");
  // The three searches end in different ways: by time, by depth and by an explicit stop.
  const char* searches[] = {"go movetime 1500", "go depth 9 searchmoves d7d6 b8c6", "go infinite"};
  for (const char* go : searches) {
    engine.sendLine(go);
    // An infinite search sends no bestmove until it is told to stop, so without this the read
    // below would only wait for its timeout.
    if (std::string(go) == "go infinite") {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      engine.sendLine("stop");
    }
    const auto lines = engine.readUntil("bestmove", 60000);
    ASSERT_FALSE(lines.empty()) << go;
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << go << ": " << lines.back();
    // At least one line of output has to come before the bestmove line.
    EXPECT_GE(lines.size(), 2u) << go;
    if (std::string(go).find("searchmoves") != std::string::npos) {
      EXPECT_TRUE(lines.back().rfind("bestmove d7d6", 0) == 0 || lines.back().rfind("bestmove b8c6", 0) == 0)
          << lines.back();
    }
  }
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(60000), 0);
}

}  // namespace
