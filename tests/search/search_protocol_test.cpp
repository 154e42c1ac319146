/*
 * Drives the engine as a child process through its text protocols and checks the lines it prints.
 * The first two tests use the xboard commands, the third uses UCI in both search modes. Each sends
 * its commands, reads up to a known closing line, and ends with quit and an exit code of 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

// Matches whole lines only and gives -1 when there is none.
int indexOf(const std::vector<std::string>& lines, const std::string& line) {
  auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

TEST(SearchProtocol, OrdPrintsThePickerOrderWithStages) {
  EngineProcess engine("HASH_SIZE 4\n");
  engine.sendLine("xboard");
  engine.sendLine("setboard 4k3/8/4p3/1r1p1p2/4n3/2N5/8/3QK3 w - -");
  engine.sendLine("ord");
  // The reply to qeval marks the end of the ord list. It is the last line read, so the last two
  // moves stand at n - 3 and n - 2.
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
  // Between the two leading captures and the two trailing ones, only moves of stage 9 may appear.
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
  // The move line comes last, so the one before it is the final thinking line.
  const std::string& last = lines[lines.size() - 2];
  EXPECT_TRUE(std::regex_match(last, layout)) << last;
  // White's view: Black mates with its third move from here.
  EXPECT_EQ(last.substr(4, 9), "  -99996 ") << last;
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(), 0);
}

// Clients take a UCI search's score and line from its info lines: each search prints
// one, within its searchmoves, also when the table or a single legal move answers.
TEST(SearchProtocol, EveryUciSearchPrintsAScoredLine) {
  // `best` is a regex fragment placed inside a group, so a|b accepts either move. In the last two
  // positions h1g1 is the only legal move, because the b2 rook covers g2 and h2.
  const struct {
    const char* mode;
    std::vector<std::string> lines;  // the last is the go under test; earlier gos fill the table
    const char* best;
  } cases[] = {
      {"classic", {"position startpos", "go depth 6", "go depth 6 searchmoves a2a3 h2h3"}, "a2a3|h2h3"},
      {"strong", {"position startpos", "go depth 6", "go depth 6 searchmoves a2a3 h2h3"}, "a2a3|h2h3"},
      {"classic", {"position startpos moves d2d4", "go depth 5", "go depth 5"}, "[a-h][1-8][a-h][1-8]"},
      {"strong", {"position startpos moves d2d4", "go depth 5", "go depth 5"}, "[a-h][1-8][a-h][1-8]"},
      {"classic", {"position fen r5k1/8/8/8/8/8/1r6/7K w - - 0 1", "go wtime 60000 btime 60000"}, "h1g1"},
      {"strong", {"position fen r5k1/8/8/8/8/8/1r6/7K w - - 0 1", "go wtime 60000 btime 60000"}, "h1g1"},
  };
  const std::regex scored(R"(info depth \d+ .*score (cp|mate) -?\d+ .* pv ([a-h][1-8][a-h][1-8][qrbn]?)( .*)?)");
  for (const auto& c : cases) {
    EngineProcess engine("HASH_SIZE 4\n", {}, {"--uci"});
    engine.sendLine(std::string("setoption name SearchMode value ") + c.mode);
    std::vector<std::string> out;
    for (const std::string& line : c.lines) {
      engine.sendLine(line);
      // Each go is read through to its bestmove before the next command is sent. `out` is
      // overwritten each time, so only the last search's lines are checked.
      if (line.rfind("go", 0) == 0) out = engine.readUntil("bestmove");
    }
    ASSERT_FALSE(out.empty()) << c.mode << " " << c.lines.back();
    const std::string& answer = out.back();
    EXPECT_TRUE(std::regex_match(answer, std::regex(std::string("bestmove (") + c.best + ")( ponder .*)?")))
        << c.mode << " " << c.lines.back() << ": " << answer;
    std::string lastFirstMove;
    std::smatch m;
    // Later matches replace earlier ones, which leaves the first pv move of the last scored line;
    // group 1 is the score kind.
    for (const std::string& line : out)
      if (std::regex_match(line, m, scored)) lastFirstMove = m[2];
    // Without a ponder part, find() gives npos and substr() keeps the whole answer.
    EXPECT_EQ("bestmove " + lastFirstMove, answer.substr(0, answer.find(" ponder"))) << c.mode << " "
                                                                                     << c.lines.back();
    engine.sendLine("quit");
    EXPECT_EQ(engine.wait(), 0);
  }
}

}  // namespace
