// Reading, following, drawing from and learning into book files built byte by byte.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "book/book.h"
#include "book_files.h"

namespace {

// Tests the book against files whose bytes are laid out by hand, so a mistake shared by the book's
// reader and writer cannot hide. A test usually builds records with rawNode, passes them to
// openWith, and then follows, draws, prints or inserts on the same Book. Reading tests look at
// `following`, the current node and the drawn move; insertion tests read the file back and compare
// it byte for byte. Many tests loop over a table of cases and reopen the book for each, so no case
// depends on the one before.
class BookFile : public ::testing::Test {
 protected:

  // Writes `bytes` as the book file and opens it.
  int openWith(const std::string& bytes) {
    writeBytes(path, bytes);
    return open(b, path.c_str());
  }

  // Declared before `path` because members are initialized in this order and `path` asks it for a
  // file name.
  TempDir dir;
  std::string path = dir.file("book.bin");
  Book b;
};

TEST_F(BookFile, MoveCodesAreStoredLittleEndian) {
  ASSERT_EQ(E2E4, 0x1C0C);
  const std::string root = rawNode({{E2E4, 0x01020304, 7, 9}});
  // Count, move low byte first (0C 1C), two zero bytes, child low byte first (04 03 02 01), then
  // White's and Black's weight. The length 11 is given because the text contains zero bytes that
  // would otherwise end it.
  EXPECT_EQ(root.substr(0, 11), std::string("\x01\x0C\x1C\0\0\x04\x03\x02\x01\x07\x09", 11));
  ASSERT_EQ(openWith(root), 0);
  EXPECT_EQ(b.following, 1);
  ASSERT_EQ(b.node.count, 1);
  EXPECT_EQ(b.node.entries[0].move, E2E4);
  EXPECT_EQ(b.node.entries[0].child, 0x01020304);
  EXPECT_EQ(b.node.entries[0].whiteWeight, 7);
  EXPECT_EQ(b.node.entries[0].blackWeight, 9);
  // Slots past the count are read too and keep the marks of an unused entry.
  EXPECT_EQ(b.node.entries[1].move, NoMove);
  EXPECT_EQ(b.node.entries[1].child, -1);
}

TEST_F(BookFile, FollowingTracksTheTreeUntilRewound) {
  // root: e2e4 -> node 97, d2d4 without child; node 97: e7e5 without child.
  ASSERT_EQ(openWith(rawNode({{E2E4, 97, 0, 0}, {D2D4, -1, 0, 0}}) + rawNode({{E7E5, -1, 0, 0}})), 0);
  struct Case {
    std::vector<Move> played;
    int following;
    // -1 means the node's count is not checked, as the book has been left by then.
    int count;
  };
  const Case cases[] = {
      {{}, 1, 2},
      {{E2E4}, 1, 1},
      {{E2E4, E7E5}, 0, -1},
      {{D2D4}, 0, -1},
      {{G1F3}, 0, -1},
      {{G1F3, E2E4}, 0, -1},
      {{E2E4, E7E5, G1F3}, 0, -1},
  };
  for (const Case& c : cases) {
    // Following does not come back by itself: after g1f3 leaves the book, e2e4 does not re-enter
    // it. Each case therefore has to return to the root first.
    rewind(b);
    for (Move m : c.played) followMove(b, m);
    EXPECT_EQ(b.following, c.following) << "after " << c.played.size() << " moves";
    if (c.count >= 0) {
      EXPECT_EQ(b.node.count, c.count);
    }
  }
}

TEST_F(BookFile, MissingShortOrDamagedFilesOfferNothing) {
  EXPECT_EQ(open(b, dir.file("absent.bin").c_str()), -1);
  EXPECT_EQ(b.file, nullptr);
  Move move = NoMove;
  EXPECT_FALSE(pickMove(b, White, move));

  struct Case {
    const char* name;
    std::string bytes;
    int followingAfterOpen;
    int followingAfterE2E4;
  };
  // The first four have no usable root, so following is off at once. In the last two the root is
  // fine and the fault shows only when e2e4 leads to its child: offset 5000 lies past the end, and
  // the other file has 193 bytes where two records need 194.
  const Case cases[] = {
      {"empty file", "", 0, 0},
      {"truncated root", rawNode({{E2E4, 97, 0, 0}}).substr(0, 50), 0, 0},
      {"count above eight", rawNode({{E2E4, -1, 0, 0}}, 9), 0, 0},
      {"count of 255", rawNode({{E2E4, -1, 0, 0}}, 255), 0, 0},
      {"child outside the file", rawNode({{E2E4, 5000, 0, 0}}), 1, 0},
      {"child cut short", rawNode({{E2E4, 97, 0, 0}}) + rawNode({}).substr(0, 96), 1, 0},
  };
  for (const Case& c : cases) {
    // Opening still returns 0 for a damaged file; only a file that cannot be opened gives -1.
    ASSERT_EQ(openWith(c.bytes), 0) << c.name;
    EXPECT_EQ(b.following, c.followingAfterOpen) << c.name;
    // Even a stored count of 9 or 255 must not leave a count above the number of slots, or loops
    // over the entries would run past them.
    EXPECT_LE(b.node.count, BookSlots) << c.name;
    followMove(b, E2E4);
    EXPECT_EQ(b.following, c.followingAfterE2E4) << c.name;
    EXPECT_FALSE(pickMove(b, White, move)) << c.name;
  }
}

TEST_F(BookFile, DamagedFilesAreNamedOnStandardError) {
  struct Case {
    std::string bytes;
    std::string warning;
  };
  const std::string tree = rawNode({{E2E4, 97, 0, 0}}) + rawNode({{E7E5, -1, 0, 0}});
  // A root without entries is a valid book and gives no warning. The 150-byte file has a whole
  // root and 53 bytes of a second record, so it gets the message about its length and not the one
  // about the root.
  const Case cases[] = {
      {tree, ""},
      {rawNode({}), ""},
      {"", "Warning: book " + path + " has no readable root record: no book moves\n"},
      {rawNode({{E2E4, -1, 0, 0}}, 9), "Warning: book " + path + " has no readable root record: no book moves\n"},
      {tree.substr(0, 150), "Warning: book " + path + " is cut short or damaged (150 bytes, not whole records)\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(openWith(c.bytes), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning) << c.bytes.size() << " bytes";
  }
}

TEST_F(BookFile, NodeWithoutEntriesOffersNoMove) {
  ASSERT_EQ(openWith(rawNode({})), 0);
  ASSERT_EQ(b.following, 1);
  // An arbitrary value that shows whether a failed pick writes to its output; it must still be
  // there after both calls.
  Move move = 0x1234;
  EXPECT_FALSE(pickMove(b, White, move));
  EXPECT_FALSE(pickMove(b, Black, move));
  EXPECT_EQ(move, 0x1234);
}

TEST_F(BookFile, WeightedDrawFollowsWeightsPlusOne) {
  struct Case {
    int side;
    std::vector<int> weights;
  };
  // An entry's chance is (weight + 1) / sum of (weight + 1), so a weight of 0 can still be drawn.
  // With 250 and 0 the chances are 251/252 and 1/252, which is about 238 of the 60000 draws for
  // the second move.
  const Case cases[] = {
      {White, {250, 0}},
      {White, {9, 9}},
      {Black, {0, 0, 0, 0, 0, 0, 0, 0}},
      {Black, {10, 0, 252}},
      {White, {0}},
  };
  const Move moves[8] = {E2E4, D2D4, G1F3, codeOf("c2c4"), codeOf("b1c3"), codeOf("f2f4"), codeOf("g2g3"),
                         codeOf("b2b3")};
  constexpr int Draws = 60000;
  for (const Case& c : cases) {
    std::string root = rawNode({});
    root[0] = static_cast<char>(c.weights.size());
    for (std::size_t j = 0; j < c.weights.size(); ++j) {
      char* p = &root[1 + 12 * j];
      p[0] = static_cast<char>(moves[j] & 0xFF);
      p[1] = static_cast<char>(moves[j] >> 8);
      p[4] = 97;  // a child, so that following goes on
      p[5] = p[6] = p[7] = 0;
      p[c.side == White ? 8 : 9] = static_cast<char>(c.weights[j]);
      // The mirrored value makes a mix-up of the two sides visible: 250 and 0 for one side become
      // 5 and 255 for the other, which would turn the preference round.
      p[c.side == White ? 9 : 8] = static_cast<char>(255 - c.weights[j]);  // the other side's weight is ignored
    }
    ASSERT_EQ(openWith(root), 0);
    // A fixed seed makes the draws repeat from run to run, so the statistical check below does not
    // fail now and then by chance.
    seedRandom(b, 20261222);
    std::vector<int> seen(c.weights.size(), 0);
    for (int n = 0; n < Draws; ++n) {
      Move move = NoMove;
      // Drawing does not step into the child, so the loop can keep drawing from the root without a
      // rewind.
      ASSERT_TRUE(pickMove(b, c.side, move));
      std::size_t j = 0;
      while (j < c.weights.size() && moves[j] != move) ++j;
      ASSERT_LT(j, c.weights.size()) << "drew a move that is not in the node";
      ++seen[j];
    }
    EXPECT_EQ(b.following, 1);
    int sum = 0;
    for (int w : c.weights) sum += w + 1;
    for (std::size_t j = 0; j < c.weights.size(); ++j) {
      const double p = (c.weights[j] + 1.0) / sum;
      // Standard deviation of a binomial count. For weights 9 and 9 it is about 122, so roughly
      // 613 draws either way are accepted. The extra 1 leaves room for rounding when a lone entry
      // has chance 1 and deviation 0.
      const double sigma = std::sqrt(Draws * p * (1 - p));
      EXPECT_NEAR(seen[j], Draws * p, 5 * sigma + 1) << "entry " << j << " of " << c.weights.size();
    }
  }
}

TEST_F(BookFile, SameSeedGivesSameDraws) {
  ASSERT_EQ(openWith(rawNode({{E2E4, 97, 1, 0}, {D2D4, 97, 1, 0}, {G1F3, 97, 1, 0}})), 0);
  std::vector<Move> first, second;
  for (std::vector<Move>* run : {&first, &second}) {
    // Seeding again is the only thing reset between the runs; the book stays open at the same
    // node.
    seedRandom(b, 99);
    for (int n = 0; n < 50; ++n) {
      Move move = NoMove;
      ASSERT_TRUE(pickMove(b, White, move));
      run->push_back(move);
    }
  }
  EXPECT_EQ(first, second);
}

TEST_F(BookFile, DrawnMoveWithoutChildEndsFollowing) {
  ASSERT_EQ(openWith(rawNode({{E2E4, -1, 0, 0}})), 0);
  Move move = NoMove;
  EXPECT_TRUE(pickMove(b, White, move));
  EXPECT_EQ(move, E2E4);
  // The move is still handed out, but with no child to go on to the book is left, so the second
  // pick finds nothing.
  EXPECT_EQ(b.following, 0);
  EXPECT_FALSE(pickMove(b, White, move));
}

TEST_F(BookFile, UnusedSlotInsideTheCountIsNeverOffered) {
  std::string root = rawNode({{E2E4, 97, 0, 0}}, 2);  // slot 1 still holds NoMove
  ASSERT_EQ(openWith(root), 0);
  seedRandom(b, 1);
  // A draw may land on the empty slot and fail, which is accepted; what must not happen is a
  // successful pick that returns NoMove. The loop also ends if the book stops following.
  for (int n = 0; n < 40 && b.following; ++n) {
    Move move = NoMove;
    if (pickMove(b, White, move)) {
      EXPECT_EQ(move, E2E4);
    }
  }
}

TEST_F(BookFile, BookLineShowsShares) {
  Position start;
  setFromFen(start, StartFen);
  Position afterE4;
  setFromFen(afterE4, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  struct Case {
    std::string bytes;
    const Position* position;
    const char* expected;
  };
  // Shares use weight + 1 and are cut down, not rounded: 251/252 prints as 99% and 1/252 as 0%.
  // With Black to move only Black's weights count, so 3 and 0 give 4/5 and 1/5, and White's 200 is
  // ignored.
  const Case cases[] = {
      {rawNode({{E2E4, -1, 9, 0}, {D2D4, -1, 9, 0}}), &start, "   0       0      0        0 (e2e4 50%,d2d4 50%)\n"},
      {rawNode({{E2E4, -1, 250, 0}, {D2D4, -1, 0, 0}}), &start, "   0       0      0        0 (e2e4 99%,d2d4 0%)\n"},
      {rawNode({{E7E5, -1, 0, 3}, {C7C5, -1, 200, 0}}), &afterE4, "   0       0      0        0 (e7e5 80%,c7c5 20%)\n"},
      {rawNode({{G1F3, -1, 0, 0}}), &start, "   0       0      0        0 (g1f3 100%)\n"},
      {rawNode({}), &start, "   0       0      0        0 ()\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(openWith(c.bytes), 0);
    ::testing::internal::CaptureStdout();
    printLine(b, *c.position);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
  }
  // The last case left an empty root open, so any move leaves the book, after which no line at all
  // is printed.
  followMove(b, D2D4);
  ::testing::internal::CaptureStdout();
  printLine(b, start);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(BookFile, InsertingAWinWritesExpectedBytes) {
  ASSERT_EQ(openWith(rawNode({})), 0);
  const std::vector<Move> line = lineCodes({"e2e4", "e7e5"});
  EXPECT_EQ(insertLine(b, line.data(), 1, 24), 0);
  EXPECT_EQ(readBytes(path), rawNode({{E2E4, 97, 3, 0}}) + rawNode({{E7E5, -1, 3, 0}}));
  // The same line again goes through the same entries and appends nothing; 3 is below the floor.
  EXPECT_EQ(insertLine(b, line.data(), -1, 24), 0);
  EXPECT_EQ(readBytes(path), rawNode({{E2E4, 97, 3, 3}}) + rawNode({{E7E5, -1, 3, 3}}));
  // A branch at the root takes the next slot and a new node at the end.
  const std::vector<Move> other = lineCodes({"d2d4", "d7d5"});
  EXPECT_EQ(insertLine(b, other.data(), 0, 24), 0);
  // The new node lands at 194, the end of the two records already there. A draw adds 1 for Black
  // and takes 1 from White, whose 0 is too low to fall.
  EXPECT_EQ(readBytes(path), rawNode({{E2E4, 97, 3, 3}, {D2D4, 194, 0, 1}}) + rawNode({{E7E5, -1, 3, 3}}) +
                                rawNode({{other[1], -1, 0, 1}}));
}

TEST_F(BookFile, NewMoveTakesItsSlotAsTheFileHoldsIt) {
  // Slot 0 lies outside the count but still holds a child and weights: they are kept and used.
  ASSERT_EQ(openWith(rawNode({{G1F3, 97, 10, 10}}, 0) + rawNode({{E7E5, -1, 0, 0}})), 0);
  EXPECT_EQ(insertLine(b, lineCodes({"e2e4", "e7e5"}).data(), 1, 24), 0);
  // The count goes from 0 to 1 and the move is replaced, while the win turns the old 10/10 into
  // 13/7. The kept child 97 leads e7e5 into the existing second record, so nothing is appended.
  EXPECT_EQ(readBytes(path), rawNode({{E2E4, 97, 13, 7}}) + rawNode({{E7E5, -1, 3, 0}}));
}

TEST_F(BookFile, WeightsMoveWithinTheirBounds) {
  struct Case {
    int white, black, result;
    int expectedWhite, expectedBlack;
  };
  // Weights rise only below 250 and fall only above 5, each side on its own: 249/6 with a win
  // gives 252/3, but 250/5 stays. A draw counts as +1 for Black and -1 for White. Results outside
  // -1 to 1 change nothing.
  const Case cases[] = {
      {0, 0, 1, 3, 0},        {0, 0, -1, 0, 3},         {0, 0, 0, 0, 1},         {249, 6, 1, 252, 3},
      {250, 5, 1, 250, 5},    {6, 249, -1, 3, 252},     {5, 250, -1, 5, 250},    {6, 249, 0, 5, 250},
      {5, 250, 0, 5, 250},    {252, 252, -1, 249, 252}, {10, 10, 2, 10, 10},     {10, 10, -2, 10, 10},
  };
  const std::vector<Move> line = lineCodes({"e2e4"});
  for (const Case& c : cases) {
    ASSERT_EQ(openWith(rawNode({{E2E4, -1, c.white, c.black}})), 0);
    EXPECT_EQ(insertLine(b, line.data(), c.result, 24), 0);
    EXPECT_EQ(readBytes(path), rawNode({{E2E4, -1, c.expectedWhite, c.expectedBlack}}))
        << c.white << "/" << c.black << " result " << c.result;
  }
}

TEST_F(BookFile, LineLengthAndPlyLimit) {
  const std::vector<Move> line = knightShuffle(40);
  struct Case {
    int plies, maxPlies, nodes;
  };
  // The smaller of line length and ply limit decides the number of records, but the root is always
  // there. An empty line or a limit of 0 or less therefore leaves one record.
  const Case cases[] = {{10, 24, 10}, {30, 24, 24}, {1, 24, 1}, {0, 24, 1}, {5, 0, 1}, {5, -3, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(openWith(rawNode({})), 0);
    std::vector<Move> moves(line.begin(), line.begin() + c.plies);
    // insertLine gets no length, so the line has to end with NoMove; knightShuffle does not add
    // it.
    moves.push_back(NoMove);
    EXPECT_EQ(insertLine(b, moves.data(), 1, c.maxPlies), 0);
    const std::string file = readBytes(path);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(97 * c.nodes)) << c.plies << " plies";
    if (c.nodes > 1) {
      const std::string last = file.substr(file.size() - 97);
      // The last stored ply has no child even when the line was cut at the limit, so no empty node
      // trails at the end of the file.
      EXPECT_EQ(last, rawNode({{line[c.nodes - 1], -1, 3, 0}})) << c.plies << " plies";
    }
  }
}

TEST_F(BookFile, FullNodeDropsTheRestOfTheLine) {
  const char* firsts[8] = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3"};
  std::string root = rawNode({});
  root[0] = 8;
  for (int j = 0; j < 8; ++j) {
    const Move m = codeOf(firsts[j]);
    // Only the two move bytes are overwritten; the children stay -1 and the weights 0 as rawNode
    // wrote them.
    root[1 + 12 * j] = static_cast<char>(m & 0xFF);
    root[2 + 12 * j] = static_cast<char>(m >> 8);
  }
  ASSERT_EQ(openWith(root), 0);
  const std::vector<Move> line = lineCodes({"e2e4", "e7e5"});
  // A full node is not an error: the result is 0, and since e2e4 is not among the eight moves the
  // file stays as it was.
  EXPECT_EQ(insertLine(b, line.data(), 1, 24), 0);
  EXPECT_EQ(readBytes(path), root);
}

TEST_F(BookFile, UnreadableNodesStopInsertionWithAMessage) {
  const std::vector<Move> line = lineCodes({"e2e4", "e7e5"});
  struct Case {
    const char* name;
    std::string bytes;
    std::string after;
  };
  const std::string damagedCount = rawNode({{E2E4, -1, 0, 0}}, 200);
  const std::string pastTheEnd = rawNode({{E2E4, 4850, 0, 0}});
  const Case cases[] = {
      {"empty file", "", ""},
      {"count above eight", damagedCount, damagedCount},
      {"child outside the file", pastTheEnd, rawNode({{E2E4, 4850, 3, 0}})},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(openWith(c.bytes), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(insertLine(b, line.data(), 1, 24), -1) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't read from book file\n") << c.name;
    EXPECT_EQ(readBytes(path), c.after) << c.name;
  }
  close(b);
  // With the book closed there is no file to insert into, which gives the same -1 as a failed
  // read.
  EXPECT_EQ(insertLine(b, line.data(), 1, 24), -1);
}

TEST_F(BookFile, FailedAppendLeavesTheNodeAsItWas) {
  // The file may not grow: the new move's node cannot be appended, so the move is not entered either.
  const std::string root = rawNode({{E2E4, -1, 0, 0}});
  ASSERT_EQ(openWith(root), 0);
  const std::vector<Move> line = lineCodes({"d2d4", "d7d5"});
  // Runs in a child process because the size limit holds for the whole process and would hit the
  // later tests. At 97 bytes the file is already at the limit, so the append fails. Output has to
  // be flushed by hand, as _Exit does not do it and the message would be lost.
  EXPECT_EXIT(
      {
        limitFileSizeInChild(97);
        const int rc = insertLine(b, line.data(), 1, 24);
        std::fflush(stdout);
        std::_Exit(rc == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Can't write in book file\n");
  EXPECT_EQ(readBytes(path), root);
}

TEST_F(BookFile, WriteFailureIsReported) {
  writeBytes(path, rawNode({}));
  b.file = std::fopen(path.c_str(), "rb");  // reads work, writes fail
  ASSERT_NE(b.file, nullptr);
  const std::vector<Move> line = lineCodes({"e2e4", "e7e5"});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(insertLine(b, line.data(), 1, 24), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't write in book file\n");
  // Appending a node directly reports the failed write by its return value as well.
  EXPECT_EQ(appendNode(b), -1);
}

}  // namespace
