/*
 * Searches four positions in both search modes with several lines per depth and checks the reports
 * that come back. Each run collects its Line reports through a ReportLog, groups them by depth,
 * and tests each group for count, numbering, falling or equal scores and distinct first moves. The
 * deepest group's first line must then agree with the bestMove and bestScore left in the tree. All
 * runs use one table through the global transTable, so it has to be set before the first search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/iterate.h"
#include "search/trans_table.h"
#include "search_fixture.h"

namespace {

// Several lines per depth, in both modes: each depth reports its lines together, best
// first, each starting with another move, as many as the root (and searchmoves) allow.
TEST(MultiPv, EachDepthReportsItsLinesBestFirst) {
  // Whatever the table's constructor prints is captured and dropped, which keeps it out of the
  // test output.
  testing::internal::CaptureStdout();
  TransTable table(8);
  testing::internal::GetCapturedStdout();
  transTable = &table;
  constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const struct {
    const char* fen;
    int multiPv;
    std::vector<const char*> searchMoves;
    int lines;
    const char* best;  // nullptr: any
  } cases[] = {
      {Start, 3, {}, 3, nullptr},
      {Start, 5, {"a2a3", "h2h3", "g1f3"}, 3, nullptr},
      {"4k3/8/8/8/8/8/r7/4K3 w - -", 4, {}, 2, nullptr},  // only Kd1 and Kf1
      {"6k1/5ppp/8/8/8/8/8/3QK2R w K -", 2, {}, 2, "d1d8"},  // the back-rank mate first
  };
  for (SearchMode mode : {SearchMode::Classic, SearchMode::Strong}) {
    for (const auto& c : cases) {
      // The table is shared by all eight runs, so it is emptied to keep entries of an earlier
      // position or mode from answering this one.
      clear(table);
      TreeOnPosition t(c.fen);
      SearchLimits limits;
      limits.mode = mode;
      limits.analysis = true;
      limits.minOutputDepth = 1;
      limits.depthLimit = 7;
      limits.multiPv = c.multiPv;
      // The move list caps the line count: the second case asks for 5 lines but names three moves,
      // so 3 are expected.
      for (const char* m : c.searchMoves) limits.rootMoves[limits.rootMoveCount++] = t.move(m);
      ReportLog log;
      limits.report = log.reporter();
      prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
      iterate(*t.tree);
      const std::string label = std::string(mode == SearchMode::Strong ? "strong " : "classic ") + c.fen;
      std::map<int, std::vector<SearchReport>> byDepth;
      // Appending keeps the order of reporting within a depth, so lines[i] below is the i-th line
      // reported, not one sorted by the test.
      for (const SearchReport& r : log.of(ReportKind::Line)) byDepth[r.depth].push_back(r);
      ASSERT_FALSE(byDepth.empty()) << label;
      for (const auto& [depth, lines] : byDepth) {
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << label << " depth " << depth;
        std::set<Move> firsts;
        for (int i = 0; i < c.lines; ++i) {
          EXPECT_EQ(lines[i].multiPv, i + 1) << label;
          EXPECT_EQ(lines[i].lines, c.lines) << label;
          // Equal scores are allowed; only a line that scores better than the one before it fails.
          if (i > 0) {
            EXPECT_LE(lines[i].score, lines[i - 1].score) << label << " depth " << depth;
          }
          firsts.insert(lines[i].line[0]);
          if (!c.searchMoves.empty()) {
            const std::string first = t.text(lines[i].line[0]);
            EXPECT_NE(std::find(c.searchMoves.begin(), c.searchMoves.end(), first), c.searchMoves.end()) << label;
          }
        }
        // The set drops duplicates, so it reaches c.lines entries only if no two lines start with
        // the same move.
        EXPECT_EQ(static_cast<int>(firsts.size()), c.lines) << label << " depth " << depth;
      }
      // The map is sorted by depth, so its last element is the deepest one reported.
      const SearchReport& best = byDepth.rbegin()->second[0];
      EXPECT_EQ(t.tree->bestMove, best.line[0]) << label;
      EXPECT_EQ(t.tree->bestScore, best.score) << label;
      if (c.best) {
        EXPECT_EQ(t.text(best.line[0]), c.best) << label;
        // A mate delivered by the first move is one ply from the root, hence MateScore - 1.
        EXPECT_EQ(best.score, MateScore - 1) << label;
      }
    }
  }
  transTable = nullptr;
}

}  // namespace
