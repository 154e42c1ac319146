// Building books from PGN text and walking them with the checker.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "book/book_build.h"
#include "book_files.h"

namespace {

// The result is written twice, in the tag and at the end of the moves, and the blank lines
// separate the tags from the moves and one game from the next.
std::string pgnGame(const char* moves, const char* result) {
  return std::string("[Event \"t\"]\n[Result \"") + result + "\"]\n\n" + moves + " " + result + "\n\n";
}

class BookBuild : public ::testing::Test {
 protected:
  // Builds from `pgn`; returns what was printed.
  std::string build(const std::string& pgn, int depth, int* rc = nullptr) {
    // The PGN file is written before the capture begins, and everything makeBook prints up to the
    // matching Get call ends up in the returned string.
    writeBytes(pgnPath, pgn);
    ::testing::internal::CaptureStdout();
    // On success b is left open on the new book, so check() can follow without another open.
    const int r = makeBook(b, pgnPath.c_str(), bookPath.c_str(), depth);
    if (rc) *rc = r;
    return ::testing::internal::GetCapturedStdout();
  }
  std::string check(int* rc = nullptr) {
    ::testing::internal::CaptureStdout();
    const int r = checkBook(b);
    if (rc) *rc = r;
    return ::testing::internal::GetCapturedStdout();
  }
  std::string checkFile(const std::string& bytes) {
    // Opens the bytes as they are, without going through the builder, so damaged books can be
    // tried.
    writeBytes(bookPath, bytes);
    EXPECT_EQ(open(b, bookPath.c_str()), 0);
    return check();
  }

  // Must stay ahead of the two paths: members are initialised in order of declaration, and both
  // paths are made from dir. It is also destroyed after b.
  TempDir dir;
  std::string pgnPath = dir.file("games.pgn");
  std::string bookPath = dir.file("book.bin");
  Book b;
};

TEST_F(BookBuild, TwoGamesShareTheirFirstMoveAtTheRoot) {
  const std::string pgn = pgnGame("1. e4 e5 2. Nf3 Nc6", "1-0") + pgnGame("1. e4 c5 2. Nf3 d6", "0-1");
  // Starts at a value other than the expected 0, so the test notices if nothing is stored.
  int rc = 1;
  EXPECT_EQ(build(pgn, 2, &rc), "Games processed 0 (errors=0)\nGames processed 2 (errors=0)\n");
  EXPECT_EQ(rc, 0);
  // Depth 2 keeps the first two plies, so 2. Nf3 is not stored. A record takes 97 bytes, a count
  // byte and eight entries of 12, which puts the second record at offset 97. White's win adds 3 to
  // the first weight and Black's win 3 to the second; the shared e2e4 collects both.
  const std::string expected = rawNode({{E2E4, 97, 3, 3}}) + rawNode({{E7E5, -1, 3, 0}, {C7C5, -1, 0, 3}});
  EXPECT_EQ(readBytes(bookPath), expected);
  // The root bytes, spelt out: one entry, e2e4 = 0x1C0C, child 97, weights 3 and 3.
  EXPECT_EQ(readBytes(bookPath).substr(0, 13), std::string("\x01\x0C\x1C\0\0\x61\0\0\0\x03\x03\0\0", 13));
  // The finished book is open and standing at the root, ready for use.
  EXPECT_EQ(b.following, 1);
  EXPECT_EQ(b.node.count, 1);
  EXPECT_EQ(check(&rc), "e2e4 e7e5 \ne2e4 c7c5 \nerrors=0 of lines=2\n");
  EXPECT_EQ(rc, 0);
  // Checking must not change the file.
  EXPECT_EQ(readBytes(bookPath), expected);
}

TEST_F(BookBuild, EmptyInputOrNoDepthLeavesOnlyTheRoot) {
  struct Case {
    std::string pgn;
    int depth;
    const char* output;
  };
  // A depth of 0 or below still reads and counts the game but stores none of its moves. The root
  // is written even then, as one record with a count of 0.
  const Case cases[] = {
      {"", 8, "Games processed 0 (errors=0)\n"},
      {pgnGame("1. e4 e5", "1-0"), 0, "Games processed 0 (errors=0)\nGames processed 1 (errors=0)\n"},
      {pgnGame("1. e4 e5", "1-0"), -5, "Games processed 0 (errors=0)\nGames processed 1 (errors=0)\n"},
  };
  for (const Case& c : cases) {
    writeBytes(bookPath, std::string(500, 'x'));  // an existing file is emptied
    EXPECT_EQ(build(c.pgn, c.depth), c.output);
    EXPECT_EQ(readBytes(bookPath), rawNode({}));
    EXPECT_EQ(check(), "errors=0 of lines=0\n");
  }
}

TEST_F(BookBuild, ProgressAndUnreadableGames) {
  std::string pgn;
  for (int g = 0; g < 12; ++g) {
    // Games are numbered from 0 in the messages, so indexes 3 and 5 reappear there: one has no
    // decided result, the other takes on an empty d5.
    if (g == 3)
      pgn += pgnGame("1. e4 e5", "*");
    else if (g == 5)
      pgn += pgnGame("1. e4 e5 2. exd5", "1-0");
    else
      pgn += pgnGame("1. d4 d5", g % 2 ? "1-0" : "1/2-1/2");
  }
  pgn += "[Event \"cut\"]\n\n1. e4 e5 2. Nf3";  // cut off by the end of the file: not counted
  // The unfinished game shows up only in the closing summary: it is among the 3 skipped, but not
  // in the 12 processed or the 2 errors.
  EXPECT_EQ(build(pgn, 4),
            "Games processed 0 (errors=0)\nError reading game 3\nError reading game 5\n"
            "Games processed 10 (errors=2)\nGames processed 12 (errors=2)\n"
            "Skipped 3 games: 1 without a result, 1 with a move that cannot be read, "
            "1 cut off by the end of the file\n");
  // Six draws and four White wins in the order played, each weight within its bounds.
  const std::vector<Move> d4 = lineCodes({"d2d4", "d7d5"});
  // Of the ten readable games, g = 1, 7, 9 and 11 are wins and the six even ones draws. They all
  // play the same two moves, so both entries carry equal weights.
  EXPECT_EQ(readBytes(bookPath), rawNode({{d4[0], 97, 10, 3}}) + rawNode({{d4[1], -1, 10, 3}}));
}

TEST_F(BookBuild, FilesThatCannotBeOpenedLeaveTheBookInUse) {
  const std::string inUse = rawNode({{E2E4, -1, 0, 0}});
  writeBytes(bookPath, inUse);
  // An ASSERT, since the rest only means something with a book in use.
  ASSERT_EQ(open(b, bookPath.c_str()), 0);
  ::testing::internal::CaptureStdout();
  const std::string missing = dir.file("missing.pgn");
  // The missing PGN file is noticed before the book file is touched: b goes on following and the
  // old bytes are still there.
  EXPECT_EQ(makeBook(b, missing.c_str(), bookPath.c_str(), 4), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't open pgn file " + missing + "\n");
  EXPECT_EQ(b.following, 1);
  EXPECT_EQ(readBytes(bookPath), inUse);

  writeBytes(pgnPath, pgnGame("1. e4 e5", "1-0"));
  const std::string unwritable = dir.file("no/such/dir/book.bin");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(makeBook(b, pgnPath.c_str(), unwritable.c_str(), 4), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't open book file " + unwritable + "\n");
  EXPECT_EQ(b.following, 1);
  // The old book is still walkable after both failures, not merely flagged as open.
  EXPECT_EQ(check(), "e2e4 \nerrors=0 of lines=1\n");

  close(b);
  int rc = 0;
  EXPECT_EQ(check(&rc), "Book not open!\n");
  EXPECT_EQ(rc, -1);
}

TEST_F(BookBuild, ReplacesTheBookInUseOnlyWhenComplete) {
  const std::string inUse = rawNode({{D2D4, -1, 0, 0}});
  writeBytes(bookPath, inUse);
  // EXPECT_EXIT runs its block in a child process, so the size limit ends with that child. The
  // limit of 97 bytes lets the root be written but not a second record, and exit code 0 reports
  // that makeBook returned -1 with the old book still followed.
  ASSERT_EQ(open(b, bookPath.c_str()), 0);
  // The build may not write more than the root: the insertion fails, and the book in use is kept.
  EXPECT_EXIT(
      {
        writeBytes(pgnPath, pgnGame("1. e4 e5 2. Nf3", "1-0"));
        limitFileSizeInChild(97);
        const int rc = makeBook(b, pgnPath.c_str(), bookPath.c_str(), 4);
        std::fflush(stdout);
        std::_Exit(rc == -1 && b.following == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Can't write in book file\n");
  EXPECT_EQ(readBytes(bookPath), inUse);
  // A failed build must not leave its temporary file behind.
  EXPECT_FALSE(std::filesystem::exists(bookPath + ".tmp"));
  // A complete build takes its place and is the book in use.
  EXPECT_EQ(build(pgnGame("1. e4 e5", "1-0"), 4), "Games processed 0 (errors=0)\nGames processed 1 (errors=0)\n");
  EXPECT_EQ(readBytes(bookPath), rawNode({{E2E4, 97, 3, 0}}) + rawNode({{E7E5, -1, 3, 0}}));
  EXPECT_FALSE(std::filesystem::exists(bookPath + ".tmp"));
  EXPECT_EQ(check(), "e2e4 e7e5 \nerrors=0 of lines=1\n");
}

TEST_F(BookBuild, UnplayableLinesArePrintedUpToTheBadMove) {
  const std::vector<Move> mate = lineCodes({"e2e4", "f7f5", "d1h5"});
  // Taken from a position where a7a6 can be played, because after d1h5 Black is in check. The code
  // holds just slot and target square, so it is the same in both lines.
  const Move a7a6 = lineCodes({"e2e4", "a7a6"})[1];
  const Move g7g6 = lineCodes({"e2e4", "g7g6"})[1];
  // e2e4 then e2e4 again (no Black piece can), and a Black move that ignores the check.
  const std::string bytes = rawNode({{E2E4, 97, 0, 0}}) + rawNode({{E2E4, -1, 0, 0}, {mate[1], 194, 0, 0}}) +
                            rawNode({{mate[2], 291, 0, 0}}) + rawNode({{a7a6, -1, 0, 0}, {g7g6, -1, 0, 0}});
  // The first line stops before the second e2e4 and the second before a7a6, giving two errors.
  // g7g6 blocks the queen on h5, so the third line is good.
  EXPECT_EQ(checkFile(bytes), "e2e4 \ne2e4 f7f5 d1h5 a7a6 \ne2e4 f7f5 d1h5 g7g6 \nerrors=2 of lines=3\n");
}

TEST_F(BookBuild, DamagedRecordsAreErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* output;
  };
  // Two records of 97 bytes: e2e4 leads to the second one and d2d4 is a leaf.
  const std::string tree = rawNode({{E2E4, 97, 0, 0}, {D2D4, -1, 0, 0}}) + rawNode({{E7E5, -1, 0, 0}});
  // The bad offset is made by changing byte 5, the lowest byte of the first entry's child (one
  // count byte and four for the move come before it). 0x61 = 97 becomes 0x62 = 98, one byte into
  // the second record. Cutting the file at 150 leaves that record 53 of its 97 bytes.
  const Case cases[] = {
      {"empty file", "", "\nerrors=1 of lines=1\n"},
      {"root count above eight", rawNode({{E2E4, -1, 0, 0}}, 9), "\nerrors=1 of lines=1\n"},
      {"inner count above eight", rawNode({{E2E4, 97, 0, 0}}) + rawNode({{E7E5, -1, 0, 0}}, 255),
       "e2e4 \nerrors=1 of lines=1\n"},
      {"child outside the file", rawNode({{E2E4, 97000, 0, 0}, {D2D4, -1, 0, 0}}),
       "e2e4 \nd2d4 \nerrors=1 of lines=2\n"},
      {"child inside a record", tree.substr(0, 5) + '\x62' + tree.substr(6), "e2e4 \nd2d4 \nerrors=1 of lines=2\n"},
      {"negative child other than -1", rawNode({{E2E4, -7, 0, 0}}), "e2e4 \nerrors=0 of lines=1\n"},
      {"child back to the root", rawNode({{E2E4, 0, 0, 0}}), "e2e4 \nerrors=1 of lines=1\n"},
      {"child back to itself", rawNode({{E2E4, 97, 0, 0}}) + rawNode({{E7E5, 97, 0, 0}, {C7C5, -1, 0, 0}}),
       "e2e4 e7e5 \ne2e4 c7c5 \nerrors=1 of lines=2\n"},
      {"truncated file", tree.substr(0, 150), "e2e4 \nd2d4 \nerrors=1 of lines=2\n"},
      {"whole file", tree, "e2e4 e7e5 \nd2d4 \nerrors=0 of lines=2\n"},
  };
  // After an error the other entries are still walked, so d2d4 is listed even when e2e4 has a bad
  // child. A child of -7 counts as a leaf like -1, while 0 is a real offset and leads back to the
  // root.
  for (const Case& c : cases) EXPECT_EQ(checkFile(c.bytes), c.output) << c.name;
}

TEST_F(BookBuild, SharedRecordIsATranspositionOnlyFromTheSamePosition) {
  const std::vector<Move> a = lineCodes({"g1f3", "g8f6", "b1c3", "e7e5"});
  const std::vector<Move> b2 = lineCodes({"b1c3", "g8f6", "g1f3"});
  // 1. Nf3 Nf6 2. Nc3 and 1. Nc3 Nf6 2. Nf3 share the record at 485; 1. d4 leads to 1. e4's reply.
  const std::string bytes = rawNode({{a[0], 97, 0, 0}, {b2[0], 291, 0, 0}, {D2D4, 194, 0, 0}, {E2E4, 194, 0, 0}}) +
                            rawNode({{a[1], 388, 0, 0}}) + rawNode({{E7E5, -1, 0, 0}}) +
                            rawNode({{b2[1], 582, 0, 0}}) + rawNode({{a[2], 485, 0, 0}}) +
                            rawNode({{a[3], -1, 0, 0}}) + rawNode({{b2[2], 485, 0, 0}});
  // The second arrival at 485 has the same position, so its line just ends there without an error.
  // The second arrival at 194 comes after e2e4 instead of d2d4, which is the one error.
  EXPECT_EQ(checkFile(bytes),
            "g1f3 g8f6 b1c3 e7e5 \nb1c3 g8f6 g1f3 \nd2d4 e7e5 \ne2e4 \nerrors=1 of lines=4\n");
}

TEST_F(BookBuild, SharedRecordsAreWalkedOnce) {
  // Twenty records whose eight entries all lead to the next one: 8^20 paths if walked naively.
  constexpr int Records = 20;
  std::string bytes;
  // Eight equal entries in each record lead to the next, at 97 * (n + 1); the last record has -1
  // and ends the chain.
  for (int n = 0; n < Records; ++n)
    bytes += rawNode(std::vector<RawEntry>(8, {G1F3, n == Records - 1 ? -1 : 97 * (n + 1), 0, 0}));
  const std::string output = checkFile(bytes);
  // Black cannot play g1f3, so every line stops after its first move: the eight leaves of the last record,
  // seven more arrivals at each record below the first, seven at the first from the same position.
  const int lines = 8 + 7 * (Records - 2) + 7;
  // With 20 records that is 8 + 126 + 7 = 141 lines. The seven repeated arrivals at the first
  // record come from the same position and are no errors, which leaves 134.
  const int errors = lines - 7;
  std::string expected;
  for (int i = 0; i < lines; ++i) expected += "g1f3 \n";
  EXPECT_EQ(output, expected + "errors=" + std::to_string(errors) + " of lines=" + std::to_string(lines) + "\n");
}

TEST_F(BookBuild, LinesDeeperThanThePathAreCheckedToItsEnd) {
  std::vector<Move> line = knightShuffle(200);
  // Marks the end of the line for insertLine.
  line.push_back(NoMove);
  writeBytes(bookPath, rawNode({}));
  ASSERT_EQ(open(b, bookPath.c_str()), 0);
  ASSERT_EQ(insertLine(b, line.data(), 1, 200), 0);
  std::string expected;
  const char* texts[4] = {"g1f3 ", "g8f6 ", "f3g1 ", "f6g8 "};
  // The knights go out and back in four plies, so the texts repeat with that period. Only the
  // first BookPathSize moves are printed, and stopping there counts as a normal end of line.
  for (int i = 0; i < BookPathSize; ++i) expected += texts[i % 4];
  EXPECT_EQ(check(), expected + "\nerrors=0 of lines=1\n");
}

}  // namespace
