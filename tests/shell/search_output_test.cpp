/*
 * Checks the text that printReport and printBestMove write, and the scores that shownScore gives,
 * for the classic xboard, engine-view and UCI styles. Reports are filled by hand, without a
 * search: lineReport sets the figures, Board::setLine adds the moves and the end marker, and
 * printed captures the output of one call. A report points into the Board that filled it, so that
 * Board must outlive the printing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/make_move.h"
#include "board/move.h"
#include "board/position.h"
#include "shell/search_output.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct Board {
  Position position;
  // A fatal assertion cannot be used in a constructor, so a refused FEN is recorded as a failure
  // and the test goes on.
  explicit Board(const char* fen) { EXPECT_EQ(setFromFen(position, fen), 0) << fen; }
  Move move(const char* text) const {
    Move m = NoMove;
    textToMove(position, text, m);
    return m;
  }
  // A line of moves from this position, ended by `end`.
  void setLine(SearchReport& r, std::initializer_list<const char*> texts, Move end) const {
    // Plays the moves on a copy, since each text is read in the position it belongs to: e7e5 is a
    // move only after e2e4 has been made.
    Position p = position;
    int i = 0;
    for (const char* text : texts) {
      textToMove(p, text, r.line[i]);
      UndoRecord undo;
      undo.move = r.line[i++];
      makeMove(p, undo);
    }
    r.line[i] = end;
    r.position = &position;
  }
};

std::string printed(const SearchReport& r, ThinkingStyle style) {
  testing::internal::CaptureStdout();
  printReport(r, style);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

SearchReport lineReport(int depth, int score, int ms, unsigned long long nodes) {
  SearchReport r;
  r.depth = depth;
  r.score = score;
  r.elapsedMs = ms;
  r.nodes = nodes;
  return r;
}

TEST(SearchOutput, XboardLayoutAndMarkers) {
  // Columns are 4, 8, 7 and 9 characters wide, with time in hundredths of a second rounded down:
  // 1230 ms shows as 123, 99999 as 9999 and 5 as 0. PvQuiesce and PvFifty add no marker, yet the
  // blank after the last move stays.
  const struct {
    Move end;
    const char* marker;
  } cases[] = {{PvQuiesce, ""},         {PvNull, " NULL"},      {PvHash, " HASH"}, {PvMate, "#"},
               {PvStalemate, " STALE"}, {PvRepetition, " REP"}, {PvFifty, ""},     {PvTablebase, " EGTB"}};
  const Board start(StartFen);
  for (const auto& c : cases) {
    SearchReport r = lineReport(5, 23, 1230, 45678);
    start.setLine(r, {"e2e4", "e7e5"}, c.end);
    EXPECT_EQ(printed(r, ThinkingStyle::ClassicXboard),
              std::string("   5      23    123    45678  e2e4 e7e5 ") + c.marker + "\n");
  }
  const Board black("4k3/8/8/8/8/8/8/4K3 b - -");
  SearchReport r = lineReport(12, 150, 99999, 7);
  // Black is to move, so the classic style turns 150 into White's -150, while the engine view
  // keeps it.
  black.setLine(r, {"e8d8"}, PvQuiesce);
  EXPECT_EQ(printed(r, ThinkingStyle::ClassicXboard), "  12    -150   9999        7  e8d8 \n");
  EXPECT_EQ(printed(r, ThinkingStyle::EngineView), "  12     150   9999        7  e8d8 \n");
  r = lineReport(1, -99999, 5, 1);
  black.setLine(r, {}, PvMate);
  EXPECT_EQ(printed(r, ThinkingStyle::ClassicXboard), "   1   99999      0        1  #\n");
  // A move that does not fit its position ends the line there, without a marker.
  r = lineReport(3, 0, 0, 9);
  start.setLine(r, {"e2e4"}, PvMate);
  // Overwrites the end that setLine stored, so that a second e2e4, impossible for Black, comes
  // before the mate marker.
  r.line[1] = start.move("e2e4");
  r.line[2] = PvMate;
  EXPECT_EQ(printed(r, ThinkingStyle::ClassicXboard), "   3       0      0        9  e2e4 \n");
}

TEST(SearchOutput, ScoresAsEachStyleShowsThem) {
  Position white, black;
  ASSERT_EQ(setFromFen(white, "4k3/8/8/8/8/8/8/4K3 w - -"), 0);
  ASSERT_EQ(setFromFen(black, "4k3/8/8/8/8/8/8/4K3 b - -"), 0);
  // Classic scores only change sign with Black to move. The engine view is the same for both
  // colours and turns a mate distance in plies into moves, rounded up, on top of 100000: 7 plies
  // give (7 + 1) / 2 = 4, so 100004; being mated in 6 plies gives -100003.
  const struct {
    int score, classicWhite, classicBlack, engine;
  } cases[] = {
      {35, 35, -35, 35},
      {MateScore - 1, MateScore - 1, -(MateScore - 1), 100001},
      {MateScore - 7, MateScore - 7, -(MateScore - 7), 100004},
      {-(MateScore - 2), -(MateScore - 2), MateScore - 2, -100001},
      {-(MateScore - 6), -(MateScore - 6), MateScore - 6, -100003},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownScore(white, c.score, ThinkingStyle::ClassicXboard), c.classicWhite);
    EXPECT_EQ(shownScore(black, c.score, ThinkingStyle::ClassicXboard), c.classicBlack);
    EXPECT_EQ(shownScore(white, c.score, ThinkingStyle::EngineView), c.engine);
    EXPECT_EQ(shownScore(black, c.score, ThinkingStyle::EngineView), c.engine);
  }
}

TEST(SearchOutput, UciInfoLines) {
  const Board start(StartFen);
  const struct {
    int score;
    const char* shown;
  } cases[] = {{-41, "cp -41"}, {MateScore - 3, "mate 2"}, {-(MateScore - 4), "mate -2"}};
  for (const auto& c : cases) {
    // The expected nps is nodes * 1000 / ms: 5000 * 1000 / 250 = 20000. MateScore - 3 is 3 plies,
    // shown as mate 2, and the PvHash end prints nothing in this style.
    SearchReport r = lineReport(7, c.score, 250, 5000);
    r.selDepth = 11;
    r.hashFull = 12;
    r.tbHits = 3;
    start.setLine(r, {"d2d4", "g8f6"}, PvHash);
    EXPECT_EQ(printed(r, ThinkingStyle::Uci), std::string("info depth 7 seldepth 11 score ") + c.shown +
                                                  " nodes 5000 nps 20000 time 250 hashfull 12 tbhits 3 pv d2d4 g8f6\n");
  }
  // One of several lines names its place.
  SearchReport second = lineReport(9, 12, 100, 800);
  second.multiPv = 2;
  second.lines = 3;
  start.setLine(second, {"c2c4"}, PvQuiesce);
  EXPECT_EQ(printed(second, ThinkingStyle::Uci),
            "info depth 9 seldepth 9 multipv 2 score cp 12 nodes 800 nps 8000 time 100 hashfull 0 tbhits 0 pv c2c4\n");
  // The current move shows only once a search has run three seconds; xboard shows none.
  SearchReport r;
  r.kind = ReportKind::CurrentMove;
  r.position = &start.position;
  r.currentMove = start.move("g1f3");
  r.currentMoveNumber = 4;
  r.elapsedMs = 2999;
  EXPECT_EQ(printed(r, ThinkingStyle::Uci), "");
  r.elapsedMs = 3000;
  EXPECT_EQ(printed(r, ThinkingStyle::Uci), "info currmove g1f3 currmovenumber 4\n");
  EXPECT_EQ(printed(r, ThinkingStyle::EngineView), "");
}

TEST(SearchOutput, BestMoveWithAPonderMoveOnlyWhenItIsLegal) {
  Board start(StartFen);
  const Move e4 = start.move("e2e4");
  Position after = start.position;
  UndoRecord undo;
  undo.move = e4;
  makeMove(after, undo);
  Move e5 = NoMove;
  // Read from the position after e2e4, where it is Black's turn. There e2e4 itself is not legal,
  // so the third case below drops it as a ponder move.
  textToMove(after, "e7e5", e5);
  const struct {
    Move best, ponder;
    const char* shown;
  } cases[] = {{e4, e5, "bestmove e2e4 ponder e7e5\n"},
               {e4, NoMove, "bestmove e2e4\n"},
               {e4, e4, "bestmove e2e4\n"},
               {PvMate, NoMove, "bestmove 0000\n"}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    printBestMove(start.position, c.best, c.ponder);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
  }
}

}  // namespace
