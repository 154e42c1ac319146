// The book through the real engine: start-up, book moves, learning, mkbook and chkbook.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <csignal>

#include "book/book_build.h"
#include "book_files.h"
#include "generated_games.h"
#include "support/engine_process.h"

namespace {

// Shared by all the tests below. The path is relative, and each test puts the files it needs into
// the engine's own directory.
const std::string Ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\nBOOK_PATH book.bin\nBOOKLEARNING 1\n";

// Swallows the greeting, so that later reads see only the answers to the commands a test sends.
std::vector<std::string> startUp(EngineProcess& e) { return e.readUntil("feature done=1"); }

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

TEST(BookEngine, StartUpReportsTheBook) {
  {
    EngineProcess e(Ini.c_str(), {{"book.bin", rawNode({})}});
    EXPECT_TRUE(contains(startUp(e), "Book book.bin opened"));
    e.sendLine("quit");
    EXPECT_EQ(e.wait(), 0);
  }
  {
    EngineProcess e(Ini.c_str());
    // Without a book file the engine still starts. The commands after this must print nothing and
    // the engine must leave normally.
    EXPECT_TRUE(contains(startUp(e), "Can't open book file book.bin"));
    e.sendLine("book");
    e.sendLine("new");
    e.sendLine("quit");
    EXPECT_EQ(e.readAll(), "");
    EXPECT_EQ(e.wait(), 0);
  }
}

TEST(BookEngine, PlaysAndShowsTheBookMove) {
  EngineProcess e(Ini.c_str(), {{"book.bin", rawNode({{E2E4, 97, 7, 0}}) + rawNode({{E7E5, -1, 0, 0}})}});
  startUp(e);
  e.sendLine("new");
  e.sendLine("book");
  // The root has a single entry, so its share is 100% and the engine's choice below is certain.
  EXPECT_EQ(e.readLine(), "   0       0      0        0 (e2e4 100%)");
  e.sendLine("white");
  e.sendLine("go");
  EXPECT_EQ(e.readUntil("move "), (std::vector<std::string>{"   0       0      0        0 (e2e4 100%)", "move e2e4"}));
  e.sendLine("book");
  // Playing e2e4 moved the book on to the record at 97, so the replies to it are shown now.
  EXPECT_EQ(e.readLine(), "   0       0      0        0 (e7e5 100%)");
  e.sendLine("quit");
  EXPECT_EQ(e.readAll(), "");
  EXPECT_EQ(e.wait(), 0);
}

TEST(BookEngine, SetUpPositionLeavesTheBookUntilNew) {
  EngineProcess e(Ini.c_str(), {{"book.bin", rawNode({{E2E4, -1, 0, 0}})}});
  startUp(e);
  e.sendLine("force");
  // This is the initial position, but setting it up still leaves the book: the first "book"
  // command prints nothing, and the single line expected below comes from the one after "new".
  e.sendLine("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  e.sendLine("book");
  e.sendLine("new");
  e.sendLine("force");
  e.sendLine("book");
  e.sendLine("quit");
  EXPECT_EQ(e.readAll(), "   0       0      0        0 (e2e4 100%)\n");
  EXPECT_EQ(e.wait(), 0);
}

TEST(BookEngine, LearnsOnlyFromGamesFromTheInitialPosition) {
  const std::string e4 = rawNode({{E2E4, -1, 0, 0}});
  struct Case {
    const char* start;
    std::string expected;
  };
  const Case cases[] = {
      {"new", rawNode({{E2E4, 97, 3, 0}}) + rawNode({{E7E5, -1, 3, 0}})},
      {"setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", e4},
  };
  for (const Case& c : cases) {
    EngineProcess e(Ini.c_str(), {{"book.bin", e4}});
    startUp(e);
    e.sendLine(c.start);
    e.sendLine("force");
    e.sendLine("e2e4");
    e.sendLine("e7e5");
    e.sendLine("result 1-0 {White wins}");
    e.sendLine("quit");
    e.readAll();
    EXPECT_EQ(e.wait(), 0);
    // Read after the engine has exited, when its writes are complete.
    EXPECT_EQ(readBytes(e.dir + "/book.bin"), c.expected) << c.start;
  }
}

TEST(BookEngine, BuildsAndChecksABook) {
  const std::string pgn =
      "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n[Event \"b\"]\n\n1. e4 c5 2. Nf3 d6 0-1\n";
  EngineProcess e(Ini.c_str(), {{"games.pgn", pgn}});
  startUp(e);
  // There is no book.bin here, so the built book is the one that chkbook and the game below use.
  e.sendLine("mkbook games.pgn built.bin 2");
  EXPECT_EQ(e.readLine(), "Games processed 0 (errors=0)");
  EXPECT_EQ(e.readLine(), "Games processed 2 (errors=0)");
  e.sendLine("chkbook");
  EXPECT_EQ(e.readUntil("errors="), (std::vector<std::string>{"e2e4 e7e5 ", "e2e4 c7c5 ", "errors=0 of lines=2"}));
  // With arguments missing only the usage line appears, and the built book stays in use, as the
  // move e2e4 shows.
  e.sendLine("mkbook games.pgn");
  EXPECT_EQ(e.readLine(), "Use: mkbook <pgnfile> <bookfile> <depth>");
  e.sendLine("new");
  e.sendLine("white");
  e.sendLine("go");
  EXPECT_EQ(e.readUntil("move ").back(), "move e2e4");
  e.sendLine("quit");
  e.readAll();
  EXPECT_EQ(e.wait(), 0);
  const std::string expected = rawNode({{E2E4, 97, 3, 3}}) + rawNode({{E7E5, -1, 3, 0}, {C7C5, -1, 0, 3}});
  // Playing from the book without a reported result leaves its weights as they were built.
  EXPECT_EQ(readBytes(e.dir + "/built.bin"), expected);
}

TEST(BookEngine, TerminatedDuringABuildKeepsTheBookItReplaces) {
  const std::string inUse = rawNode({{E2E4, -1, 0, 0}});
  // Six thousand games keep the build busy long enough for the signal to arrive in the middle of
  // it.
  EngineProcess e(Ini.c_str(), {{"games.pgn", generateGames(6000, 30, 11).pgn}, {"book.bin", inUse}});
  startUp(e);
  e.sendLine("mkbook games.pgn book.bin 20");
  // This first progress line shows that the build has begun, so the signal cannot come too early.
  EXPECT_EQ(e.readLine(), "Games processed 0 (errors=0)");
  e.signal(SIGTERM);
  // The usual exit status for ending on a signal: 128 + 15 = 143.
  EXPECT_EQ(e.wait(), 128 + SIGTERM);
  // Guards the test itself: had the build finished first, the comparison of book.bin would prove
  // nothing about an interrupted one.
  EXPECT_EQ(e.readAll().find("Games processed 6000"), std::string::npos) << "the build ended before the signal";
  EXPECT_EQ(readBytes(e.dir + "/book.bin"), inUse);
}

}  // namespace
