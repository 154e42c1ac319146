/*
 * Runs the engine as a separate process and checks the text it prints for move ordering and for
 * thinking output. Each test sends commands line by line, reads until a known line prefix arrives,
 * and then picks lines by their distance from the end of what was read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/engine_process.h"

namespace {

int indexOf(const std::vector<std::string>& lines, const std::string& line) {
  auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

TEST(SearchProtocol, OrdPrintsThePickerOrderWithStages) {
  EngineProcess engine("HASH_SIZE 4\n");
  engine.sendLine("xboard");
  engine.sendLine("setboard 4k3/8/4p3/1r1p1p2/4n3/2N5/8/3QK3 w - -");
  engine.sendLine("ord");
  // The qeval answer marks the end of the list, so the last move stands at n - 2.
  engine.sendLine("qeval");
  auto lines = engine.readUntil("qeval=");
  ASSERT_FALSE(lines.empty());
  int first = indexOf(lines, "c3b5 (2)");
  ASSERT_GE(first, 0);
  EXPECT_EQ(lines[first + 1], "c3e4 (5)");
  int n = static_cast<int>(lines.size());
  ASSERT_GE(n, 3);
  EXPECT_EQ(lines[n - 3], "c3d5 (10)");
  EXPECT_EQ(lines[n - 2], "d1d5 (10)");
  for (int i = first + 2; i < n - 3; ++i) EXPECT_NE(lines[i].find(" (9)"), std::string::npos) << lines[i];
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(), 0);
}

TEST(SearchProtocol, ThinkingLinesOfAMateForBlack) {
  EngineProcess engine("HASH_SIZE 4\n");
  engine.sendLine("xboard");
  engine.sendLine("setboard 1r4k1/r7/8/8/8/8/8/7K b - -");
  engine.sendLine("st 5");
  engine.sendLine("go");
  auto lines = engine.readUntil("move ");
  ASSERT_GE(lines.size(), 2u);
  const std::regex layout(R"(  [ 0-9]{2} [ 0-9-]{7} [ 0-9]{6} [ 0-9]{8}  ([a-h][1-8][a-h][1-8][qrbn]? )+#)");
  // The final line is the move itself; the one before it is the last thinking line.
  const std::string& last = lines[lines.size() - 2];
  EXPECT_TRUE(std::regex_match(last, layout)) << last;
  // White's view: Black mates with its third move from here.
  EXPECT_EQ(last.substr(4, 9), "  -99996 ") << last;
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(), 0);
}

}  // namespace
