#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pgn_test_util.h"

namespace {

std::string dataFile(const char* name) {
  std::ifstream in(std::string(VENDRAKE_SOURCE_DIR) + "/tests/pgn/data/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct FileCase {
  const char* file;
  std::vector<int> codes;
  std::vector<int> plies;  // of each game read, 0 for rejected ones
};

const FileCase Files[] = {
    // Clean exports: castling long and short, disambiguation, checks and mates, two-digit move numbers.
    {"miniatures.pgn", {1, 1, 2, 1, 1, 3}, {33, 13, 4, 7, 47, 10}},
    // Comments after Black's moves and NAGs between pairs are read; a comment, NAG, glyph or variation
    // after White's move, a "*" result and a game cut off by the end of the file are not.
    {"commented.pgn", {1, -5, -5, 2, -5, -5, 2, -5}, {33, 0, 0, 6, 0, 0, 4, 0}},
    // Clock comments after every move reject the game once, and the '[' inside its later comments
    // starts no game. With the comments after Black's moves only, the game reads.
    {"clock_comments.pgn", {-5, 1}, {0, 7}},
    // Six of the shipped master games as they stand: move numbers glued to moves, bare move numbers at line
    // ends, a Latin-1 byte in a tag, a promotion; the first and fourth leave out a disambiguation that a pin
    // makes unnecessary (4.Ne2, 5.Ne2); the last ends in "*".
    {"master_excerpt.pgn", {1, 3, 2, 1, 1, -5}, {49, 114, 96, 67, 109, 0}},
};

TEST(PgnFiles, EachGameReadsWithItsResultCodeAndLength) {
  for (const FileCase& c : Files) {
    SCOPED_TRACE(c.file);
    std::string pgn = dataFile(c.file);
    ASSERT_FALSE(pgn.empty());
    std::vector<GameRead> games = readAllGames(pgn);
    EXPECT_EQ(codesOf(games), c.codes);
    std::vector<int> plies;
    for (const GameRead& g : games) plies.push_back(g.plies);
    EXPECT_EQ(plies, c.plies);
  }
}

TEST(PgnFiles, ShippedMasterGamesAreReadAllButTheUnfinished) {
  const std::string command = "xz -dc '" + std::string(VENDRAKE_SOURCE_DIR) + "/data/master-games.pgn.xz'";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  Move moves[PgnMaxMoves];
  int counts[static_cast<int>(PgnSkip::Count)] = {};
  PgnSkip skip = PgnSkip::None;
  while (readPgnGame(pipe, moves, skip) != PgnEndOfFile) ++counts[static_cast<int>(skip)];
  EXPECT_EQ(skip, PgnSkip::None);
  EXPECT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(counts[static_cast<int>(PgnSkip::None)], 28842);
  EXPECT_EQ(counts[static_cast<int>(PgnSkip::NoResult)], 301);
  for (int k = static_cast<int>(PgnSkip::UnreadableMove); k < static_cast<int>(PgnSkip::Count); ++k)
    EXPECT_EQ(counts[k], 0) << k;
}

TEST(PgnFiles, LineEndsDoNotChangeTheGames) {
  for (const FileCase& c : Files) {
    SCOPED_TRACE(c.file);
    std::string lf = dataFile(c.file);
    std::string crlf, cr;
    for (char ch : lf) {
      crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      cr += ch == '\n' ? '\r' : ch;
    }
    std::vector<GameRead> expected = readAllGames(lf);
    for (const std::string& variant : {crlf, cr, "\xEF\xBB\xBF" + lf}) {
      std::vector<GameRead> games = readAllGames(variant);
      ASSERT_EQ(codesOf(games), codesOf(expected));
      for (size_t k = 0; k < games.size(); ++k) EXPECT_EQ(games[k].moves, expected[k].moves);
    }
  }
}

TEST(PgnFiles, OperaGameEndsWithTheMateOnD8) {
  std::vector<GameRead> games = readAllGames(dataFile("miniatures.pgn"));
  ASSERT_FALSE(games.empty());
  const std::string& moves = games[0].moves;
  EXPECT_EQ(moves.substr(0, 9), "e2e4 e7e5");
  // 12. O-O-O is e1c1; 11... Nbd7 takes the b8 knight although f6 could go there too.
  EXPECT_NE(moves.find("c4b5 b8d7 e1c1"), std::string::npos) << moves;
  EXPECT_EQ(moves.substr(moves.size() - 4), "d1d8");
}

}  // namespace
