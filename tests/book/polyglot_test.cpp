/*
 * Checks the Polyglot side of the book code: position keys, move encoding, probing, weighted
 * choice and telling book kinds apart by content. The tests state a book as text lines, which
 * helpers here turn into keyed entries, sort and encode into bytes, and the fixture writes these
 * to a temporary directory. From there the book code opens the file, and its answers are compared
 * as coordinate text or move codes. Moves are packed by the test's own arithmetic, but keys and
 * entry bytes come from the library, so the fixed key table is what ties the keys to an outside
 * source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book_choice.h"
#include "book_files.h"

namespace {

// Plays space-separated coordinate moves from the FEN, checking each for legality before it is
// made. The checks are EXPECT rather than ASSERT because ASSERT needs a function returning void.
Position played(const char* fen, bool chess960, const char* moves) {
  Position p;
  EXPECT_EQ(setFromFen(p, fen, chess960), 0) << fen;
  std::istringstream in(moves);
  for (std::string text; in >> text;) {
    UndoRecord r;
    textToMove(p, text.c_str(), r.move);
    EXPECT_TRUE(isPseudoLegal(p, r.move) && keepsKingSafe(p, r.move)) << text;
    makeMove(p, r);
  }
  return p;
}

// Keys from python-chess (tests/book/polyglot_keys.py prints this table); the
// first nine are the examples of the Polyglot format's description.
TEST(Polyglot, KeysAgreeWithPythonChess) {
  // The FEN with d6 has no white pawn beside d5, and in Polyglot an en passant square counts in
  // the key only when a pawn stands ready to take. After "e4e5 f7f5" one does stand ready. The
  // later rows cover partial castling rights, rights named by rook file, and a Chess960 castling
  // given as king takes rook.
  const struct {
    const char* fen;
    bool chess960;
    const char* moves;
    std::uint64_t key;
  } cases[] = {
      {StartFen, false, "", 0x463b96181691fc9cULL},
      {StartFen, false, "e2e4", 0x823c9b50fd114196ULL},
      {StartFen, false, "e2e4 d7d5", 0x0756b94461c50fb0ULL},
      {StartFen, false, "e2e4 d7d5 e4e5", 0x662fafb965db29d4ULL},
      {StartFen, false, "e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ULL},
      {StartFen, false, "e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ULL},
      {StartFen, false, "e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ULL},
      {StartFen, false, "a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ULL},
      {StartFen, false, "a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ULL},
      {"rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq d6 0 2", false, "", 0x3b8792a6256237b3ULL},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", false, "", 0xa9b9ef726b8f1263ULL},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, "", 0x3909bc29b6a9552eULL},
      {"1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1", true, "f1b1", 0x0ecae70d6270eb39ULL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(polyglotKey(played(c.fen, c.chess960, c.moves)), c.key) << c.fen << " " << c.moves;
}

// Lines with the same FEN share a key and so form one run in the file. The FEN is read without the
// Chess960 flag, so such positions need their entry built by hand.
struct BookLine {
  const char* fen;
  const char* move;  // coordinate text in the position (king takes rook for castling)
  unsigned weight;
};

// Packs promotion, from and to as 3, 6 and 6 bits, with a1 = 0 and h8 = 63. For "a7a8q" that is 4
// << 12 | 48 << 6 | 56 = 19512. The leading space in the promotion string makes the knight 1,
// leaving 0 for none; a fifth letter must be one of n, b, r, q, since strchr gives null for
// others.
std::uint16_t rawMove(const char* text) {
  const int from = (text[0] - 'a') + 8 * (text[1] - '1'), to = (text[2] - 'a') + 8 * (text[3] - '1');
  const char* promotions = " nbrq";
  const unsigned promotion = text[4] ? static_cast<unsigned>(std::strchr(promotions, text[4]) - promotions) : 0;
  return static_cast<std::uint16_t>(promotion << 12 | from << 6 | to);
}

// A Polyglot book of the lines, sorted by key as Polyglot writes it.
std::string polyglotBytes(const std::vector<BookLine>& lines) {
  std::vector<PolyglotEntry> entries;
  for (const BookLine& line : lines) {
    Position p;
    EXPECT_EQ(setFromFen(p, line.fen), 0) << line.fen;
    entries.push_back({polyglotKey(p), rawMove(line.move), static_cast<std::uint16_t>(line.weight), 0});
  }
  // Stability matters: entries of one key stay in the order the lines were given, which the tests
  // of file order and of the long run depend on.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  std::string bytes(entries.size() * PolyglotEntrySize, '\0');
  for (std::size_t i = 0; i < entries.size(); ++i)
    encodePolyglotEntry(entries[i], reinterpret_cast<unsigned char*>(&bytes[i * PolyglotEntrySize]));
  return bytes;
}

constexpr const char* Castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* Promotes = "8/P7/8/8/8/8/8/k6K w - - 0 1";

// The playable weights of the initial position add up to 3 + 1 + 0 = 4. The 9 of the impossible
// e2e5 must stay out of that total, or the draws expected below would shift.
const std::vector<BookLine> Lines = {
    {StartFen, "e2e4", 3}, {StartFen, "e2e5", 9},  // no move: left out
    {StartFen, "d2d4", 1}, {StartFen, "g1f3", 0},  // weight 0: shown, never chosen
    {Castles, "e1h1", 5},  {Castles, "e1g1", 1},   // castling as Polyglot writes it, and as some tools do
    {Castles, "e1a1", 2},  {Promotes, "a7a8q", 4}, {Promotes, "a7a8n", 1},
};

// Each test gets a fresh book.bin, and the directory goes away after it. The process id in the
// name keeps test processes running at the same time out of each other's files.
class PolyglotBookFile : public testing::Test {
 protected:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() / ("vendrake-polyglot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    writeBytes(path("book.bin"), polyglotBytes(Lines));
  }
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::string path(const char* name) const { return (directory / name).string(); }

  std::filesystem::path directory;
};

// Gives what probe returns, in its order, as "move:weight" texts such as "e2e4:3".
std::vector<std::string> probed(const PolyglotBook& book, const char* fen) {
  Position p;
  EXPECT_EQ(setFromFen(p, fen), 0);
  PolyglotMove moves[PolyglotMaxMoves];
  const int n = probe(book, p, moves, PolyglotMaxMoves);
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) {
    char text[8] = "";
    moveToText(p, moves[i].move, text);
    texts.push_back(std::string(text) + ":" + std::to_string(moves[i].weight));
  }
  return texts;
}

TEST_F(PolyglotBookFile, ProbeFindsTheLegalMovesInFileOrder) {
  PolyglotBook book;
  ASSERT_EQ(open(book, path("book.bin").c_str()), 0);
  EXPECT_EQ(probed(book, StartFen), (std::vector<std::string>{"e2e4:3", "d2d4:1", "g1f3:0"}));
  // Both spellings of short castling decode to the same move but stay separate entries with their
  // own weights, 5 and 1.
  EXPECT_EQ(probed(book, Castles), (std::vector<std::string>{"e1g1:5", "e1g1:1", "e1c1:2"}));
  EXPECT_EQ(probed(book, Promotes), (std::vector<std::string>{"a7a8q:4", "a7a8n:1"}));
  EXPECT_TRUE(probed(book, "4k3/8/8/8/8/8/8/4K3 w - - 0 1").empty());
}

// Each move is drawn with the share of its weight: over every value of the
// random number modulo the total, exactly weight times.
TEST_F(PolyglotBookFile, WeightedChoiceFollowsTheWeights) {
  PolyglotBook book;
  ASSERT_EQ(open(book, path("book.bin").c_str()), 0);
  Position p;
  std::vector<int> drawn(3);
  // With a total of 4, the values 0 to 3 meet each remainder once, so the counts equal the
  // weights. p is left as constructed, which has to be the initial position.
  for (std::uint32_t r = 0; r < 4; ++r) {
    Move m = NoMove;
    ASSERT_TRUE(pickMove(book, p, r, m));
    // Slot 2 collects whatever is neither e2e4 nor d2d4, so its expected 0 also rules out moves
    // that are not in the book.
    drawn[m == codeOf("e2e4") ? 0 : m == codeOf("d2d4") ? 1 : 2]++;
  }
  EXPECT_EQ(drawn, (std::vector<int>{3, 1, 0}));
  // Only weights of 0, or no entry: no book move.
  writeBytes(path("zero.bin"), polyglotBytes({{StartFen, "g1f3", 0}, {StartFen, "b1c3", 0}}));
  ASSERT_EQ(open(book, path("zero.bin").c_str()), 0);
  Move m = NoMove;
  EXPECT_FALSE(pickMove(book, p, 7, m));
  Position bare;
  ASSERT_EQ(setFromFen(bare, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 0);
  EXPECT_FALSE(pickMove(book, bare, 7, m));
}

// Chess960 castling is king takes rook in the book as on the board.
TEST_F(PolyglotBookFile, Chess960CastlingIsTheKingTakingItsRook) {
  constexpr const char* Fen = "1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1";
  Position p;
  ASSERT_EQ(setFromFen(p, Fen, true), 0);
  // The king stands on f1 with rooks on b1 and g1. Long castling must name b1, the rook's square,
  // and not c1, where the king ends up.
  EXPECT_EQ(polyglotMove(p, CastleLong), rawMove("f1b1"));
  EXPECT_EQ(polyglotMove(p, CastleShort), rawMove("f1g1"));
  std::string bytes(PolyglotEntrySize, '\0');
  encodePolyglotEntry({polyglotKey(p), rawMove("f1b1"), 1, 0}, reinterpret_cast<unsigned char*>(bytes.data()));
  writeBytes(path("960.bin"), bytes);
  PolyglotBook book;
  ASSERT_EQ(open(book, path("960.bin").c_str()), 0);
  Move m = NoMove;
  ASSERT_TRUE(pickMove(book, p, 0, m));
  EXPECT_EQ(m, CastleLong);
}

// A long run of one key (a damaged file) is read only as far as a position can have moves.
TEST_F(PolyglotBookFile, ARunOfOneKeyIsBounded) {
  // The stable sort leaves e2e4 behind 3000 copies of b1c3, beyond the limit on entries read.
  // Repeats are not merged, so they fill the whole array, and any random number must then draw
  // b1c3.
  std::vector<BookLine> lines(3000, BookLine{StartFen, "b1c3", 1});
  lines.push_back({StartFen, "e2e4", 1});
  writeBytes(path("run.bin"), polyglotBytes(lines));
  PolyglotBook book;
  ASSERT_EQ(open(book, path("run.bin").c_str()), 0);
  Position p;
  PolyglotMove moves[PolyglotMaxMoves];
  EXPECT_EQ(probe(book, p, moves, PolyglotMaxMoves), PolyglotMaxMoves);
  Move m = NoMove;
  EXPECT_TRUE(pickMove(book, p, 12345, m));
  EXPECT_EQ(m, codeOf("b1c3"));
}

TEST_F(PolyglotBookFile, FormatsAreToldByContent) {
  const std::string polyglot = polyglotBytes(Lines);
  // Moving the first entry, which has the smallest key, to the end breaks the ascending order
  // while the length stays valid.
  std::string unsorted = polyglot.substr(PolyglotEntrySize) + polyglot.substr(0, PolyglotEntrySize);
  // Entries of one key whose move fields are no moves (from = to).
  std::string noMoves(64 * PolyglotEntrySize, '\0');
  // The extensions are mixed on purpose, as only content may decide. In own.bin the child 97 is
  // the byte where the second 97-byte record begins; short-own.bin has only 20 bytes of that
  // record. cut.bin is no whole number of entries, and count9.bin claims nine entries where a
  // record has room for eight.
  const struct {
    const char* name;
    std::string bytes;
    BookFormat format;
  } cases[] = {
      {"polyglot.book", polyglot, BookFormat::Polyglot},
      {"own.bin", rawNode({{codeOf("e2e4"), 97, 3, 0}}) + rawNode({}), BookFormat::Vendrake},
      {"empty-own.bin", rawNode({}), BookFormat::Vendrake},
      // Cut short after the root: still ours, opened with a warning.
      {"short-own.bin", rawNode({{codeOf("e2e4"), 97, 3, 0}}) + std::string(20, '\0'), BookFormat::Vendrake},
      {"empty.bin", "", BookFormat::Neither},
      {"text.bin", "1. e4 e5 2. Nf3 Nc6 *\n", BookFormat::Neither},
      {"unsorted.bin", unsorted, BookFormat::Neither},
      {"cut.bin", polyglot.substr(0, polyglot.size() - 3), BookFormat::Neither},
      {"zeros.bin", noMoves, BookFormat::Neither},
      {"count9.bin", rawNode({}, 9), BookFormat::Neither},
  };
  for (const auto& c : cases) {
    writeBytes(path(c.name), c.bytes);
    EXPECT_EQ(detectBookFormat(path(c.name).c_str()), c.format) << c.name;
  }
  EXPECT_EQ(detectBookFormat(path("missing.bin").c_str()), BookFormat::Unreadable);
}

// The one book the engine has open, of either kind, and the message for a file that is neither.
TEST_F(PolyglotBookFile, OpenBookPicksTheKindAndNamesAForeignFile) {
  // The same two books serve every openBook call below, so each call must also close whatever the
  // previous one left open, of either kind.
  Book own;
  PolyglotBook polyglot;
  std::string message;
  ASSERT_EQ(openBook(own, polyglot, path("book.bin").c_str(), message), BookFormat::Polyglot);
  EXPECT_TRUE(message.empty());
  EXPECT_FALSE(own.file);
  seedRandom(own, 1);
  Position p;
  Move m = NoMove;
  ASSERT_TRUE(bookMove(own, polyglot, p, m));
  // Either move may come from the seeded draw; the weight of 0 and the illegal e2e5 exclude the
  // other two entries.
  EXPECT_TRUE(m == codeOf("e2e4") || m == codeOf("d2d4"));

  writeBytes(path("own.bin"), rawNode({{codeOf("e2e4"), -1, 3, 0}}));
  ASSERT_EQ(openBook(own, polyglot, path("own.bin").c_str(), message), BookFormat::Vendrake);
  EXPECT_FALSE(polyglot.file);
  ASSERT_TRUE(bookMove(own, polyglot, p, m));
  EXPECT_EQ(m, codeOf("e2e4"));

  // A move the position does not allow ends following instead of being played.
  writeBytes(path("bad.bin"), rawNode({{moveCode(36, 12), -1, 3, 0}}));
  // The file is still accepted, since the impossible move comes to light only when a move is asked
  // for in a position.
  ASSERT_EQ(openBook(own, polyglot, path("bad.bin").c_str(), message), BookFormat::Vendrake);
  EXPECT_FALSE(bookMove(own, polyglot, p, m));
  EXPECT_FALSE(own.following);

  writeBytes(path("notes.txt"), "not a book at all, just some words in a file\n");
  EXPECT_EQ(openBook(own, polyglot, path("notes.txt").c_str(), message), BookFormat::Neither);
  EXPECT_EQ(message, notABookMessage(path("notes.txt").c_str()));
  EXPECT_NE(message.find("notes.txt"), std::string::npos);
  // After a failed open no earlier book stays in use, so the bookMove call that follows finds
  // nothing to play.
  EXPECT_FALSE(own.file || polyglot.file);
  EXPECT_FALSE(bookMove(own, polyglot, p, m));
  EXPECT_EQ(openBook(own, polyglot, path("missing.bin").c_str(), message), BookFormat::Unreadable);
  EXPECT_FALSE(message.empty());
}

}  // namespace
