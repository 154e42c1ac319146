// Play, pondering and analysis through the real binary. The suites are named
// Threads* so that CI also runs them under ThreadSanitizer.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"

namespace {

struct Engine : EngineProcess {
  explicit Engine(const char* ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\n") : EngineProcess(ini) {
    readUntil("feature done=1");
  }
};

bool isThinkingLine(const std::string& l) { return l.size() > 30 && l.rfind("  ", 0) == 0; }

TEST(ThreadsPlay, AnswersAMoveAndAnnouncesTheEnd) {
  Engine e;
  e.sendLine("new");
  e.sendLine("sd 3");
  e.sendLine("nopost");
  e.sendLine("e2e4");
  std::string move = e.readLine();
  EXPECT_EQ(move.rfind("move ", 0), 0u) << move;
  EXPECT_EQ(move.size(), 9u) << move;
  // A mate in one for the engine: it plays it and announces the end.
  e.sendLine("force");  // no colour: go plays the side to move
  e.sendLine("setboard 7k/8/6K1/8/8/8/8/1Q6 w - -");
  e.sendLine("go");
  EXPECT_EQ(e.readLine(), "move b1b8");
  EXPECT_EQ(e.readLine(), "1-0 { black checkmated }");
  EXPECT_EQ(e.readLine(), "computer mates");
  // Nothing to play in a finished position: the end is said again, no move.
  e.sendLine("force");
  e.sendLine("setboard 7k/6Q1/6K1/8/8/8/8/8 b - -");
  e.sendLine("go");
  EXPECT_EQ(e.readLine(), "1-0 { black checkmated }");
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

// The engine's only move repeats the position a third time: the move comes first, then the
// draw claim, which xboard checks against the position after the move.
TEST(ThreadsPlay, RepeatingMoveIsPrintedBeforeTheClaim) {
  Engine e;
  e.sendLine("sd 3");
  e.sendLine("nopost");
  e.sendLine("setboard k1K5/8/7R/8/8/8/8/8 w - -");
  e.sendLine("force");
  for (const char* m : {"h6g6", "a8a7", "g6h6", "a7a8", "h6g6", "a8a7", "g6h6"}) e.sendLine(m);
  e.sendLine("go");
  EXPECT_EQ(e.readLine(), "move a7a8");
  EXPECT_EQ(e.readLine(), "1/2-1/2 { triple repeat }");
  EXPECT_EQ(e.readLine(), "game is a draw");
  e.sendLine("xboard");
  EXPECT_EQ(e.readLine().rfind("feature ", 0), 0u);
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

TEST(ThreadsPlay, MinoutSetsTheFirstPrintedDepth) {
  struct Case {
    const char* ini;
    const char* firstDepth;  // nullptr: no thinking line before the move
  } cases[] = {
      {"HASH_SIZE 4\nPAWN_HASH_SIZE 1\nMINOUT 2\n", " 2"},
      {"HASH_SIZE 4\nPAWN_HASH_SIZE 1\n", nullptr},
  };
  for (const Case& c : cases) {
    Engine e(c.ini);
    e.sendLine("sd 3");
    e.sendLine("white");
    e.sendLine("go");
    std::vector<std::string> lines = e.readUntil("move ");
    ASSERT_FALSE(lines.empty());
    if (c.firstDepth) {
      ASSERT_TRUE(isThinkingLine(lines.front())) << lines.front();
      EXPECT_EQ(lines.front().substr(2, 2), c.firstDepth) << lines.front();
    } else {
      EXPECT_EQ(lines.size(), 1u) << lines.front();
    }
    e.sendLine("quit");
    EXPECT_EQ(e.wait(), 0);
  }
}

TEST(ThreadsPlay, DepthLimitOfOneStillPlaysALegalMove) {
  Engine e;
  e.sendLine("sd 0");
  e.sendLine("nopost");
  e.sendLine("e2e4");
  std::string move = e.readLine();
  EXPECT_EQ(move.rfind("move ", 0), 0u) << move;
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

TEST(ThreadsPonder, HintThenThinkingUntilTheNextMove) {
  Engine e;
  e.sendLine("new");
  e.sendLine("hard");
  e.sendLine("post");
  e.sendLine("st 1");
  e.sendLine("e2e4");
  std::vector<std::string> lines = e.readUntil("move ");
  ASSERT_EQ(lines.back().rfind("move ", 0), 0u);
  std::string hint = e.readLine();
  EXPECT_EQ(hint.rfind("Hint: ", 0), 0u) << hint;
  EXPECT_TRUE(isThinkingLine(e.readLine()));
  // The hint is the predicted reply; whatever arrives, the engine answers it.
  e.sendLine("d2d4");
  std::vector<std::string> after = e.readUntil("move ");
  EXPECT_EQ(after.back().rfind("move ", 0), 0u);
  e.sendLine("easy");
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

// Still in the book after the engine's move: the book line instead of a hint, and no ponder thread.
TEST(ThreadsPonder, BookPositionGivesNoHint) {
  Engine e;
  writeFile(e.dir + "/games.pgn", "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n");
  e.sendLine("mkbook games.pgn book.bin 4");
  e.readUntil("Games processed 1");
  e.sendLine("new");
  e.sendLine("hard");
  e.sendLine("post");
  e.sendLine("e2e4");
  std::vector<std::string> lines = e.readUntil("move ");
  EXPECT_NE(lines.front().find("(e7e5 100%)"), std::string::npos) << lines.front();
  EXPECT_EQ(lines.back(), "move e7e5");
  std::string book = e.readLine();
  EXPECT_NE(book.find("(g1f3 100%)"), std::string::npos) << book;
  e.sendLine("xboard");
  EXPECT_EQ(e.readLine().rfind("feature ", 0), 0u);
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

TEST(ThreadsAnalysis, RunsUntilExitWithoutAMove) {
  Engine e;
  e.sendLine("analyze");
  EXPECT_TRUE(isThinkingLine(e.readLine()));
  e.sendLine("e2e4");  // a new position restarts the analysis
  EXPECT_TRUE(isThinkingLine(e.readLine()));
  e.sendLine("exit");
  e.sendLine("xboard");
  std::string l;
  do {
    l = e.readLine();
    EXPECT_EQ(l.rfind("move", 0), std::string::npos) << l;
  } while (l.rfind("feature", 0) != 0 && l != "<timeout>" && l != "<eof>");
  EXPECT_EQ(l.rfind("feature", 0), 0u);
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

TEST(ThreadsAnalysis, QuitAndEndOfInputStopTheThread) {
  Engine e;
  e.sendLine("analyze");
  EXPECT_TRUE(isThinkingLine(e.readLine()));
  e.closeInput();
  e.readAll();
  EXPECT_EQ(e.wait(), 0);
}

}  // namespace
