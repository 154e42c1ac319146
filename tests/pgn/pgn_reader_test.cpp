/*
 * Feeds PGN text, both handwritten and generated, to readPgnGame and checks the result codes, the
 * moves, the skip reasons and where the next game starts. Most tests go through readAllGames,
 * which writes the text to a temporary file, calls the reader until PgnEndOfFile and replays each
 * accepted game into coordinate text. The tests of skip reasons and of the list's last entries
 * call the reader directly, because that path drops both. Codes 1, 2 and 3 stand for a white win,
 * a black win and a draw, and negative codes reject a game. Random input uses fixed seeds, so each
 * run sees the same bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pgn/pgn_reader.h"
#include "pgn_test_util.h"

namespace {

using Codes = std::vector<int>;

// Movetext without any tag yields no game, so cases need a header like this one. Its Result tag
// stays "1-0" even in cases that end in a draw or a black win, which shows that the code comes
// from the movetext and not from the tag.
constexpr const char* Tags = "[Event \"Test\"]\n[Result \"1-0\"]\n\n";

// One text and what reading it to the end must give.
struct ReaderCase {
  const char* name;
  std::string pgn;
  // One code per game in file order, without the final PgnEndOfFile. An empty list means that the
  // first call already returned it, as for "1. e4 e5 2.", where the text stops before a move or
  // result.
  Codes codes;
  // With nullptr the moves are not compared. An empty string is a real expectation: the game was
  // accepted with no moves.
  const char* firstMoves;  // coordinate text of the first game, when it was read
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<ReaderCase>& readerCases() {
  // Two kinds of row depend on exact lengths. The row with a zero byte passes its size, 33,
  // because a string built from a plain literal would stop at that byte and lose the second game.
  // The token rows count from the move: "Nc6" plus 28 plus signs is 31 characters and is read, one
  // more makes 32 and the game is rejected.
  static const std::vector<ReaderCase> cases = {
      {"white wins", std::string(Tags) + "1. e4 e5 2. Nf3 Nc6 1-0\n", {1}, "e2e4 e7e5 g1f3 b8c6"},
      {"draw after white's move", std::string(Tags) + "1. e4 e5 2. Nf3 1/2-1/2\n", {3}, "e2e4 e7e5 g1f3"},
      {"black wins after white's move", std::string(Tags) + "1. e4 e5 2. Nf3 0-1\n", {2}, "e2e4 e7e5 g1f3"},
      {"result between pairs", "[E \"\"]\n1. e4 e5\n2. Nf3 Nc6 0-1", {2}, "e2e4 e7e5 g1f3 b8c6"},
      {"draw between pairs", "[E \"\"]\n1. e4 e5 1/2-1/2", {3}, "e2e4 e7e5"},
      {"draw cut short by the end", "[E \"\"]\n1. e4 e5 1/2", {3}, "e2e4 e7e5"},
      {"no moves", "[E \"\"]\n1-0\n", {1}, ""},
      {"FEN tag is not set up", "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n1. e4 e5 1-0", {1}, "e2e4 e7e5"},
      // Tags after moves end a game that has no result; the next game is read from them.
      {"game without a result before the next", "[E \"\"]\n1. e4 e5\n\n[E \"\"]\n1. Nf3 Nc6 0-1", {-5, 2}, nullptr},
      {"tags without moves run on into the game", "[E \"\"]\n\n[E \"\"]\n1. Nf3 Nc6 0-1", {2}, "g1f3 b8c6"},
      {"star result", std::string(Tags) + "1. e4 e5 *\n", {-5}, nullptr},
      {"star between pairs", std::string(Tags) + "1. e4 e5 2. Nf3 Nc6 *\n", {-5}, nullptr},
      {"pawn capture of nothing", std::string(Tags) + "1. e4 e5 2. exd5 1-0\n", {-5}, nullptr},
      {"promotion to a king", "[E \"\"]\n1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=K 1-0", {-5}, nullptr},
      {"white leaves its king in check", "[E \"\"]\n1. e4 e5 2. d4 Bb4+ 3. a3 1-0", {-6}, nullptr},
      {"black leaves its king in check", "[E \"\"]\n1. e4 f5 2. Qh5+ a6 1-0", {-6}, nullptr},
      // Ne2 is the g1 knight's (the c3 knight is pinned), although c3 comes first in slot order.
      {"pinned knight first in slot order",
       "[E \"\"]\n1. d4 e6 2. e4 Bb4+ 3. Nc3 Nf6 4. Ne2 1-0\n[E \"\"]\n1. d4 e6 2. e4 Bb4+ 3. Nc3 Nf6 4. Nge2 1-0",
       {1, 1}, "d2d4 e7e6 e2e4 f8b4 b1c3 g8f6 g1e2"},
      {"pinned knight in a master game", "[E \"\"]\n1.d4 Nf6 2.c4 e6 3.Nc3 Bb4 4.e3 b6 5.Ne2 Ne4 1-0", {1},
       "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 e2e3 b7b6 g1e2 f6e4"},
      // A comment whose '}' is missing ends at the next game's tags; a '[' line that is no tag pair stays in it.
      {"unclosed comment before the next game",
       "[E \"\"]\n1. e4 e5 {unclosed\n2. Nf3 Nc6 1-0\n\n[Event \"b\"]\n[Site \"s\"]\n1. d4 d5 0-1\n", {-5, 2}, nullptr},
      {"unclosed comment before a game of one tag", "[E \"\"]\n1. e4 e5 {x\n[E \"\"]\n1. d4 d5 0-1", {-5, 2}, nullptr},
      {"unclosed comment opened by a token", "[E \"\"]\n1. e4 {x e5\n[E \"\"]\n1. d4 d5 0-1", {-5, 2}, nullptr},
      {"unclosed comment after a result", "[E \"\"]\n1. e4 e5 1-0 {x\n[E \"\"]\n1. d4 d5 0-1", {1, 2}, "e2e4 e7e5"},
      {"unclosed comment before the first game", "{x\n[E \"\"]\n1. d4 d5 0-1", {2}, "d2d4 d7d5"},
      {"unclosed comment at the end of the file", "[E \"\"]\n1. e4 e5 {x\n2. Nf3 1-0", {}, nullptr},
      {"lines of a comment starting with brackets",
       "[E \"\"]\n1. e4 e5 {see\n[1] and\n[%clk 0:01]\n[a]\n[Event]} 2. Nf3 Nc6 1-0", {1}, "e2e4 e7e5 g1f3 b8c6"},
      {"promotions in three spellings",
       "[E \"\"]\n1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=Q 1-0\n"
       "[E \"\"]\n1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8Q 1-0\n"
       "[E \"\"]\n1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=N 1-0\n",
       {1, 1, 1}, "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8q"},
      {"castling in three spellings",
       "[E \"\"]\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O 1-0\n"
       "[E \"\"]\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0 1-0\n"
       "[E \"\"]\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. o-o Nf6 5. d3 o-o 1-0\n",
       {1, 1, 1}, "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3 e8g8"},
      {"en passant", "[E \"\"]\n1. e4 Nf6 2. e5 d5 3. exd6 1-0", {1}, "e2e4 g8f6 e4e5 d7d5 e5d6"},
      {"two games then the end", std::string(Tags) + "1. e4 e5 1-0\n\n" + Tags + "1. d4 d5 1/2-1/2\n", {1, 3},
       "e2e4 e7e5"},
      {"game cut off by the end of the file", std::string(Tags) + "1. e4 e5 1-0\n" + Tags + "1. d4 d5 2. c4", {1},
       "e2e4 e7e5"},
      {"cut off inside a tag", "[Event \"x", {}, nullptr},
      {"cut off inside a comment", "[E \"\"]\n1. e4 e5 {good", {}, nullptr},
      {"cut off after a result digit", "[E \"\"]\n1. e4 e5 1", {-5}, nullptr},
      {"cut off inside a result", "[E \"\"]\n1. e4 e5 1-", {-5}, nullptr},
      {"cut off after a move number", "[E \"\"]\n1. e4 e5 2.", {}, nullptr},
      {"cut off after a move number and blanks", "[E \"\"]\n1. e4 e5 2.   \n", {}, nullptr},
      {"empty file", "", {}, nullptr},
      {"no tag at all", "1. e4 e5 2. Nf3 Nc6 1-0\n", {}, nullptr},
      {"result inside tags and comments is skipped", "[Result \"0-1\"]\n{1-0 *} 1. e4 e5 {0-1} 2. d4 d5 1/2-1/2", {3},
       "e2e4 e7e5 d2d4 d7d5"},
      {"comment after the second move", "[E \"\"]\n1. e4 e5 {main line} 2. Nf3 Nc6 {end} 1/2-1/2", {3},
       "e2e4 e7e5 g1f3 b8c6"},
      {"comment between the moves of a pair", "[E \"\"]\n1. e4 {best} e5 2. Nf3 1-0", {-5}, nullptr},
      // A '[' inside a comment of a rejected game does not start a game of its own.
      {"bracket in a comment that rejects the game",
       "[E \"\"]\n1. e4 {see [1] and [2]} e5 1-0\n[E \"\"]\n1. d4 d5 0-1", {-5, 2}, nullptr},
      {"bracket in a comment after the rejected move",
       "[E \"\"]\n1. e4 e5 2. exd5 {[%eval 0.3]} 3. Nf3 {[%clk 1]} 1-0\n[E \"\"]\n1. d4 d5 0-1", {-5, 2}, nullptr},
      {"bracket in a comment after the result", "[E \"\"]\n1. e4 e5 1-0 {Final [x]}\n[E \"\"]\n1. d4 d5 0-1", {1, 2},
       "e2e4 e7e5"},
      {"three dots after a comment", "[E \"\"]\n1. e4 e5 2. Nf3 {c} 2... Nc6 1-0", {-5}, nullptr},
      {"black move numbered with dots", "[E \"\"]\n1. e4 e5 2. Nf3\n2... Nc6 1-0", {-5}, nullptr},
      {"glyph on a move", "[E \"\"]\n1. e4! e5 1-0", {-5}, nullptr},
      {"numeric glyph between moves", "[E \"\"]\n1. e4 $1 e5 1-0", {-5}, nullptr},
      {"numeric glyph after the pair", "[E \"\"]\n1. e4 e5 $1 2. Nf3 1-0", {1}, "e2e4 e7e5 g1f3"},
      {"variation", "[E \"\"]\n1. e4 e5 (1... c5 2. Nf3) 2. Nf3 1-0", {-5}, nullptr},
      {"moves glued to numbers", "[E \"\"]\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 1-0", {1},
       "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
      {"result glued to a comment", "[E \"\"]\n1. e4 e5 {Black resigns}1-0", {1}, "e2e4 e7e5"},
      {"result glued to a move", "[E \"\"]\n1. f3 e5 2. g4 Qh4#0-1", {-5}, nullptr},
      {"move numbers of two and three digits",
       "[E \"\"]\n1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 5. Nf3 Nf6 6. Ng1 Ng8 7. Nf3 Nf6 8. Ng1 Ng8 9. Nf3 Nf6 "
       "10. Ng1 Ng8 11. Nf3 Nf6 100. Ng1 Ng8 101. Nf3 1-0",
       {1}, nullptr},
      {"line ends CRLF", "[E \"\"]\r\n[R \"\"]\r\n\r\n1. e4 e5\r\n2. Nf3 Nc6\r\n1-0\r\n", {1}, "e2e4 e7e5 g1f3 b8c6"},
      {"line ends CR", "[E \"\"]\r[R \"\"]\r\r1. e4 e5\r2. Nf3\rNc6\r1-0\r", {1}, "e2e4 e7e5 g1f3 b8c6"},
      {"tabs", "[E \"\"]\n1.\te4\te5\t2.\tNf3\t\tNc6\t1-0", {1}, "e2e4 e7e5 g1f3 b8c6"},
      {"byte-order mark", "\xEF\xBB\xBF[E \"\"]\n1. e4 e5 1-0\n", {1}, "e2e4 e7e5"},
      // Read whole: the '[' inside the long token does not start a game.
      {"token longer than the buffer",
       std::string(Tags) + "1. e4 e5 2. " + std::string(35, 'N') + "[E] Nc6 1-0\n" + Tags + "1. d4 d5 0-1\n",
       {-5, 2}, nullptr},
      {"zero byte inside a token", std::string("[E]\n1. e4\0e5 1-0\n[E]\n1. d4 d5 0-1", 33), {-5, 2}, nullptr},
      {"token of exactly 31 characters", std::string(Tags) + "1. e4 Nc6" + std::string(28, '+') + " 1-0\n", {1},
       "e2e4 b8c6"},
      {"token of 32 characters", std::string(Tags) + "1. e4 Nc6" + std::string(29, '+') + " 1-0\n", {-5}, nullptr},
  };
  return cases;
}

TEST(ReadPgnGame, DamagedAndUnusualTextGiveTheirErrorCodes) {
  for (const ReaderCase& c : readerCases()) {
    SCOPED_TRACE(c.name);
    std::vector<GameRead> games = readAllGames(c.pgn);
    EXPECT_EQ(codesOf(games), c.codes);
    // A wrong code list does not stop the test, so the list may be empty here even when the row
    // expects a game.
    if (c.firstMoves != nullptr && !games.empty()) {
      EXPECT_EQ(games[0].moves, c.firstMoves);
    }
  }
}

// Knight shuffles: `plies` half-moves that return to the initial position every four.
std::string shuffleGame(int plies) {
  static constexpr const char* Shuffle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  // The tag is needed for the text to count as a game at all.
  std::string pgn = "[Event \"long\"]\n";
  for (int i = 0; i < plies; ++i) {
    // Even indices are White's moves: i = 4 gives "3. " before the third Nf3.
    if (i % 2 == 0) pgn += std::to_string(i / 2 + 1) + ". ";
    pgn += Shuffle[i % 4];
    // Breaks the line after every tenth ply, so long games also cross line ends.
    pgn += i % 10 == 9 ? "\n" : " ";
  }
  return pgn + " 1/2-1/2\n";
}

// Needs the three-argument call, since the code alone is ambiguous: -5 covers several reasons, and
// -1 can mean a clean end of the file or a game cut off before it finished.
TEST(ReadPgnGame, RejectedGamesSayWhy) {
  struct SkipCase {
    // Only the first game of the text is read; a second one is there to end the first.
    std::string pgn;
    int code;
    PgnSkip skip;
  };
  // The cut-off rows differ in code though not in reason: after "2. Nf3" or inside a comment the
  // reader reports -1, but a lone "1" at the end has begun a token and gives -5. The last row
  // gives no reason because its only '[' lies in a comment, so no game had begun.
  const SkipCase cases[] = {
      {"[E]\n1. e4 e5 1-0", 1, PgnSkip::None},
      {"[E]\n1. e4 e5 *", -5, PgnSkip::NoResult},
      {"[E]\n1. e4 *", -5, PgnSkip::NoResult},
      {"[E]\n1. e4 e5\n[E]\n1. d4 1-0", -5, PgnSkip::NoResult},
      {"[E]\n1. e4 e5 2. exd5 1-0", -5, PgnSkip::UnreadableMove},
      {"[E]\n1. e4 {c} e5 1-0", -5, PgnSkip::UnreadableMove},
      {"[E]\n1. e4 " + std::string(40, 'N') + " 1-0", -5, PgnSkip::UnreadableMove},
      {"[E]\n1. e4 f5 2. Qh5+ a6 1-0", -6, PgnSkip::IllegalMove},
      {"[E]\n1. e4 e5 {c\n[E \"\"]\n1. d4 1-0", -5, PgnSkip::UnclosedComment},
      {shuffleGame(PgnMaxMoves), -5, PgnSkip::TooLong},
      {"[E]\n1. e4 e5 2. Nf3", -1, PgnSkip::CutOff},
      {"[E]\n1. e4 e5 1", -5, PgnSkip::CutOff},
      {"[E]\n1. e4 e5 {c", -1, PgnSkip::CutOff},
      {"", -1, PgnSkip::None},
      {"1. e4 e5 {[E] c", -1, PgnSkip::None},
  };
  Move moves[PgnMaxMoves];
  for (const SkipCase& c : cases) {
    // The trace is shortened because the overlong game's text runs to thousands of characters.
    SCOPED_TRACE(c.pgn.substr(0, 60));
    FilePtr file = fileWith(c.pgn);
    // No row expects Count, so a call that left skip untouched would fail the check below.
    PgnSkip skip = PgnSkip::Count;
    EXPECT_EQ(readPgnGame(file.get(), moves, skip), c.code);
    EXPECT_EQ(skip, c.skip);
  }
}

TEST(ReadPgnGame, RejectedGameLeavesTheFileAtTheNextGame) {
  // Whatever made a game unreadable, the next one is read from its own '['.
  const char* bad[] = {"1. e4 e5 *", "1. e4 e5 2. exd5", "1. e4 {x} e5", "1. e4 e5 2. d4 Bb4+ 3. a3", "1. e4 ..."};
  // The appended " 1-0" gives each broken game a normal ending, so its own flaw is what rejects
  // it, not a missing result.
  for (const char* game : bad) {
    SCOPED_TRACE(game);
    std::string pgn = std::string(Tags) + game + " 1-0\n" + Tags + "1. c4 c5 2. Nc3 Nc6 0-1\n";
    std::vector<GameRead> games = readAllGames(pgn);
    // Stops here on a wrong count, since both entries are indexed below.
    ASSERT_EQ(games.size(), 2u);
    // Only the sign is checked because the causes differ: the pinned-down king after 3. a3 gives
    // -6, the others -5.
    EXPECT_LT(games[0].code, 0);
    EXPECT_EQ(games[1].code, 2);
    EXPECT_EQ(games[1].moves, "c2c4 c7c5 b1c3 b8c6");
  }
}

TEST(ReadPgnGame, GameLengthIsBoundedByTheMoveList) {
  struct LengthCase {
    int plies;
    int code;
  };
  // The end mark takes one entry, so a list of 1024 holds at most 1023 plies. The two accepted
  // lengths also place the result differently: after 1022 plies Black has just moved, after 1023
  // White has.
  const LengthCase cases[] = {{PgnMaxMoves - 2, 3}, {PgnMaxMoves - 1, 3}, {PgnMaxMoves, -5}, {3000, -5}};
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.plies);
    // The short game behind the long one shows that the reader skips all the remaining moves,
    // nearly 2000 of them in the 3000-ply case, and does not take them for a game.
    std::vector<GameRead> games = readAllGames(shuffleGame(c.plies) + "[E \"\"]\n1. e4 e5 1-0\n");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].code, c.code);
    // readAllGames leaves plies at 0 for a rejected game, so there is no length to compare.
    if (c.code > 0) {
      EXPECT_EQ(games[0].plies, c.plies);
    }
    EXPECT_EQ(games[1].code, 1);
  }
}

TEST(ReadPgnGame, LongGameFillsTheListExactly) {
  // The list is on the heap at its exact size so that a sanitizer sees any write past it.
  std::unique_ptr<Move[][PgnMaxMoves]> heap(new Move[1][PgnMaxMoves]);
  // Binds the single row as an array, not a bare pointer, so its length stays part of the type.
  Move(&moves)[PgnMaxMoves] = heap[0];
  // The longest game that fits, one ply too many, and several too many.
  for (int plies : {PgnMaxMoves - 1, PgnMaxMoves, PgnMaxMoves + 5}) {
    SCOPED_TRACE(plies);
    FilePtr file = fileWith(shuffleGame(plies));
    int code = readPgnGame(file.get(), moves);
    if (plies < PgnMaxMoves) {
      EXPECT_EQ(code, 3);
      // The 1023 plies fill entries 0 to 1022, which leaves exactly the last entry for the end
      // mark.
      EXPECT_EQ(moves[PgnMaxMoves - 1], NoMove);
    } else {
      EXPECT_EQ(code, -5);
    }
    // A move holds its target square times 256 plus the slot of the moving piece. Entry 1022
    // leaves remainder 2 when divided by 4, which is Ng1: square 6, slot 4, so 6 * 256 + 4 = 1540.
    // It is checked for rejected games too, since the limit must not disturb the last ply that
    // fits.
    EXPECT_EQ(moves[PgnMaxMoves - 2], static_cast<Move>(6 << 8 | 4)) << "the 1023rd ply, Ng1";
  }
}

TEST(ReadPgnGame, RandomGamesReadBackMoveForMove) {
  // Shortest SAN, checks marked, several games in one file, each ended by its result after a random ply.
  std::mt19937 random(4711);
  std::string pgn;
  std::vector<std::string> expected;
  const char* results[] = {"1-0", "0-1", "1/2-1/2"};
  Codes codes;
  for (int game = 0; game < 8; ++game) {
    Position position;
    setFromFen(position, StartFen);
    pgn += "[Event \"random " + std::to_string(game) + "\"]\n\n";
    std::string coordinates;
    // Gives 40 to 339 plies, well below the list's limit, so no game is rejected for its length.
    const int plies = 40 + static_cast<int>(random() % 300);
    for (int ply = 0; ply < plies; ++ply) {
      const std::vector<Move> moves = legalMoves(position);
      // Mate or stalemate ends the game early. The result added later follows the game's index,
      // not the position, and the expected codes rely on that.
      if (moves.empty()) break;
      UndoRecord record{};
      record.move = moves[random() % moves.size()];
      if (ply % 2 == 0) pgn += std::to_string(ply / 2 + 1) + ". ";
      // Both texts must be made before makeMove, because they are worked out from the position the
      // move is played in.
      pgn += sanForms(position, record.move)[0];
      char text[8] = "";
      moveToText(position, record.move, text);
      // Single blanks between moves, none at the ends, to match the format of movesText.
      if (ply != 0) coordinates += ' ';
      coordinates += text;
      makeMove(position, record);
      // After makeMove the side to move is the opponent, so this asks whether the move gave check.
      // The '+' must come before the separator to stay part of the move's token; mate is marked
      // the same way.
      if (inCheck(position, static_cast<int>(position.side)) != 0) pgn += '+';
      // Nine is odd, so line ends fall after White's moves and Black's moves in turn.
      pgn += ply % 9 == 8 ? "\n" : " ";
    }
    pgn += std::string(results[game % 3]) + "\n\n";
    expected.push_back(coordinates);
    // Matches the order of results: index 0 is "1-0" and code 1, index 2 is the draw and code 3.
    codes.push_back(game % 3 + 1);
  }
  std::vector<GameRead> games = readAllGames(pgn);
  // Equal code lists also mean equal counts, which makes indexing expected safe in the loop below.
  ASSERT_EQ(codesOf(games), codes);
  for (size_t k = 0; k < games.size(); ++k) EXPECT_EQ(games[k].moves, expected[k]) << "game " << k;
}

// Looks for crashes, and for calls that make no progress: readAllGames then gives up after a
// bounded number of calls and adds code 999, which the check on the codes refuses.
TEST(ReadPgnGame, HostileBytesNeverCrashOrHang) {
  std::mt19937 random(20261222);
  // Bytes weighted towards the scanner's own characters.
  const std::string special = "[]{}.*-/10 \n\r\tNBRQKabcdefgh12345678=+#xO";
  std::vector<std::string> inputs;
  for (int n = 0; n < 40; ++n) {
    std::string bytes(2000, '\0');
    for (char& b : bytes) {
      unsigned r = random();
      // The low two bits choose the kind, so three bytes in four come from special and the rest
      // can be any value, zero included. For r = 9 the low bits are 1 and 9 >> 2 is 2, which picks
      // '{'; for r = 0x4100 they are 0 and the byte is 0x41.
      b = (r & 3) != 0 ? special[(r >> 2) % special.size()] : static_cast<char>(r >> 8);
    }
    inputs.push_back(bytes);
  }
  // From here on each input repeats one or two characters at length, to strain a single state of
  // the reader: a tag that never closes, an endless token, dots, digits, nested brackets.
  inputs.push_back(std::string(100000, '\xff'));
  inputs.push_back(std::string("[").append(100000, 'e'));
  inputs.push_back("[E]\n1. " + std::string(100000, 'e') + " 1-0\n[E]\n1. e4 1-0");
  inputs.push_back("[E]\n" + std::string(100000, '.'));
  inputs.push_back("[E]\n" + std::string(100000, '1'));
  inputs.push_back(std::string(50000, '[') + std::string(50000, ']'));
  for (const std::string& bytes : inputs) {
    std::vector<GameRead> games = readAllGames(bytes);
    for (const GameRead& g : games) {
      EXPECT_TRUE(g.code == 1 || g.code == 2 || g.code == 3 || g.code == -5 || g.code == -6) << g.code;
    }
  }
  // Index 42 is the third input after the 40 random ones, the 100000-character token. It must cost
  // only its own game, and the next must still read as a white win. Inputs added before it would
  // shift this index.
  EXPECT_EQ(codesOf(readAllGames(inputs[42])), Codes({-5, 1}));
}

}  // namespace
