// Learning from finished games, and a termination request during a book write.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/book_build.h"
#include "book_files.h"

namespace {

// Checks what learning writes to disk, mostly by comparing the whole file with records built by
// rawNode. The fixture begins with a book holding one empty root; play() only remembers a game,
// and learn() hands it to learnFromGame. One test replaces the book's file with an in-memory one
// to stop an insertion after every possible number of writes. The last test raises SIGTERM in
// forked children, using the global openingBook because the signal handler can reach nothing else.
class Learning : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(path, rawNode({}));
    ASSERT_EQ(open(b, path.c_str()), 0);
  }
  void play(const std::vector<Move>& moves, bool fromInitialPosition) {
    played = moves;
    initial = fromInitialPosition;
  }
  void learn(Book& book, int result) {
    learnFromGame(book, played.data(), static_cast<int>(played.size()), initial, result);
  }

  // Must stay declared before `path`, whose initializer calls dir.file(). Being first, it is also
  // destroyed last, after the book.
  TempDir dir;
  std::string path = dir.file("learn.bin");
  Book b;
  std::vector<Move> played;
  bool initial = true;
};

TEST_F(Learning, FirstTwentyFourPliesAreLearnt) {
  const std::vector<Move> moves = knightShuffle(30);
  struct Case {
    int plies, nodes, white, black;
  };
  // A 10-ply game gets nodes for plies 1 to 9 only; longer games stop at 24 plies.
  const Case cases[] = {{10, 10, 3, 0}, {24, 24, 3, 0}, {30, 24, 3, 0}, {1, 1, 3, 0}};
  for (const Case& c : cases) {
    // Called by hand to put the file back to a single empty root; otherwise the weights and nodes
    // of the previous case would carry over.
    SetUp();
    play({moves.begin(), moves.begin() + c.plies}, true);
    learn(b, 1);
    const std::string file = readBytes(path);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(97 * c.nodes)) << c.plies;
    std::string expected;
    for (int n = 0; n < c.nodes; ++n) {
      const bool last = n + 1 == c.nodes;
      // Ply n sits alone in record n and points to the next record, so the children run 97, 194
      // and so on until the last entry, which has -1.
      expected += rawNode({{moves[n], last ? -1 : 97 * (n + 1), c.white, c.black}});
    }
    EXPECT_EQ(file, expected) << c.plies;
  }
}

TEST_F(Learning, ResultsShiftTheWeightsOfBothSides) {
  const std::vector<Move> moves = knightShuffle(2);
  play(moves, true);
  learn(b, -1);
  learn(b, -1);
  learn(b, 0);
  // White stays at 0 because weights of 5 or less are not lowered. Black goes 0, 3, 6 with the two
  // losses and then 7 with the draw.
  EXPECT_EQ(readBytes(path), rawNode({{moves[0], 97, 0, 7}}) + rawNode({{moves[1], -1, 0, 7}}));
}

TEST_F(Learning, GameFromSetUpPositionIsNotLearnt) {
  play(knightShuffle(8), false);
  learn(b, 1);
  EXPECT_EQ(readBytes(path), rawNode({}));
  close(b);
  play(knightShuffle(8), true);
  learn(b, 1);  // no book: nothing happens
  EXPECT_EQ(readBytes(path), rawNode({}));
}

TEST_F(Learning, GameStillInTheBookLeavesItAfterLearning) {
  const std::vector<Move> moves = knightShuffle(6);
  play(moves, true);
  learn(b, 1);
  rewind(b);
  // Two plies into a six-ply line the current node still offers the third move, so without the
  // learning below pickMove would succeed.
  for (int i = 0; i < 2; ++i) followMove(b, moves[i]);
  ASSERT_EQ(b.following, 1);
  play({moves.begin(), moves.begin() + 2}, true);
  learn(b, 0);
  // The node in memory was replaced by the learnt one; it must not be offered for the game's position.
  Move move = NoMove;
  EXPECT_FALSE(pickMove(b, White, move));
}

TEST_F(Learning, EndedAfterAnyWriteLeavesABookThatChecksClean) {
  // New moves at the root and at an inner node, after their slot 0 is taken.
  const std::vector<Move> first = lineCodes({"e2e4", "e7e5", "g1f3"});
  const std::vector<std::vector<Move>> lines = {lineCodes({"e2e4", "c7c5", "g1f3"}), lineCodes({"d2d4", "d7d5"}),
                                                lineCodes({"e2e4", "e7e5", "b1c3"})};
  // The base book is a single line of three records; each line tried below branches off it at a
  // different depth.
  ASSERT_EQ(insertLine(b, first.data(), 1, 24), 0);
  close(b);
  const std::string base = readBytes(path);
  for (const std::vector<Move>& line : lines) {
    // A run without a limit counts the writes a full insertion needs, which sets the range of cut
    // points for the loop below.
    CutShortFile whole{base};
    b.file = openCutShort(whole);
    ASSERT_EQ(insertLine(b, line.data(), 1, 24), 0);
    close(b);
    for (int writes = 0; writes <= whole.writes; ++writes) {
      CutShortFile cut{base};
      cut.writesLeft = writes;
      b.file = openCutShort(cut);
      ::testing::internal::CaptureStdout();
      // The result is ignored because a cut insertion may well fail; what matters is the bytes it
      // leaves behind.
      insertLine(b, line.data(), 1, 24);
      ::testing::internal::GetCapturedStdout();
      // The stream refers to `cut`, so it has to be closed before `cut` goes out of scope and
      // before its bytes are copied to disk.
      close(b);
      writeBytes(path, cut.bytes);
      ASSERT_EQ(open(b, path.c_str()), 0);
      ::testing::internal::CaptureStdout();
      checkBook(b);
      const std::string check = ::testing::internal::GetCapturedStdout();
      // Only the uncut run must show both lines, the base one and the new branch. Earlier cuts may
      // show fewer but still no errors.
      const char* lastLine = writes == whole.writes ? "errors=0 of lines=2\n" : nullptr;
      EXPECT_NE(check.find("errors=0 of lines="), std::string::npos) << writes << " writes:\n" << check;
      if (lastLine) {
        EXPECT_NE(check.find(lastLine), std::string::npos) << check;
      }
      close(b);
    }
    // With fewer writes there would be no point between two of them to cut at, and the loop would
    // prove little.
    EXPECT_GE(whole.writes, 2);
  }
}

// Returning lets the interrupted write go on. _Exit is used because it may be called from a signal
// handler, and code 3 tells this path from a normal end.
void deferOrExit(int) {
  if (!deferExitForBookWrite(openingBook)) std::_Exit(3);
}

TEST_F(Learning, TerminationWaitsForTheBookWrite) {
  const std::vector<Move> moves = knightShuffle(4);
  play(moves, true);
  close(b);
  // In a forked child: the signal arrives inside the write, which still completes.
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, deferOrExit);
        open(openingBook, path.c_str());
        {
          BookWriteGuard guard(openingBook);
          std::raise(SIGTERM);
          EXPECT_TRUE(bookWriteInProgress(openingBook));
          learn(openingBook, 1);
        }
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  // The child must die of SIGTERM and not reach its _Exit(0), yet all four plies must be in the
  // file: children 97, 194, 291 and -1.
  std::string expected;
  for (int n = 0; n < 4; ++n) expected += rawNode({{moves[n], n == 3 ? -1 : 97 * (n + 1), 3, 0}});
  EXPECT_EQ(readBytes(path), expected);
  // Outside a write the handler ends the process itself.
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, deferOrExit);
        EXPECT_FALSE(bookWriteInProgress(openingBook));
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
