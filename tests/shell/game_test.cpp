#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "board/move.h"
#include "book/book.h"
#include "shell/dispatcher.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/protocol_state.h"
#include "shell/thinking.h"
#include "shell/time_allocation.h"

namespace {

struct GameTest : ::testing::Test {
  std::unique_ptr<Game> game = std::make_unique<Game>();
  int play(const char* text) { return applyUserMove(*game, text); }
  // A refused FEN ends only this helper, not the calling test, since ASSERT_EQ merely returns from
  // the function it stands in.
  void setUp(const char* fen) { ASSERT_EQ(newGame(*game, fen), 0) << fen; }
};

TEST_F(GameTest, ThreefoldRepetitionOnTheEighthPly) {
  const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"};
  for (const char* m : moves) EXPECT_EQ(play(m), GameOn) << m;
  // The starting position stands after plies 0, 4 and 8, so this move brings it up for the third
  // time.
  EXPECT_EQ(play("f6g8"), GameRepetition);
}

TEST_F(GameTest, FiftyMoveClockStartsAtZeroAfterSetUp) {
  // The 99 in the halfmove field must not carry over: if it did, the clock would reach 100 on the
  // first ply instead of the hundredth.
  setUp("4k3/8/8/8/8/8/8/R3K3 w - - 99 80");
  const char* cycle[] = {"a1a2", "e8d8", "a2a1", "d8e8", "a1b1", "e8d8", "b1a1", "d8e8"};
  int code = GameOn;
  for (int ply = 0; ply < 99; ++ply) {
    code = play(cycle[ply % 8]);
    EXPECT_TRUE(code == GameOn || code == GameRepetition) << ply;
  }
  EXPECT_EQ(play(cycle[99 % 8]), GameFiftyMoves);
}

TEST(FenHalfmoveClock, ReadsTheFifthFieldWithinTheRules) {
  const struct {
    const char* fen;
    int clock;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 37 80", 37},  {" 4k3/8/8/8/8/8/8/R3K3  w - -  12  80\n", 12},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 100 80", 99}, {"4k3/8/8/8/8/8/8/R3K3 w - - 99999999999999999999", 99},
      {"4k3/8/8/8/8/8/8/R3K3 w - -", 0},         {"4k3/8/8/8/8/8/8/R3K3 w - - -5 80", 0},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 7x 80", 0},   {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fenHalfmoveClock(c.fen), c.clock) << c.fen;
}

TEST_F(GameTest, MateIsReportedBeforeOtherEnds) {
  for (const char* m : {"f2f3", "e7e5", "g2g4"}) EXPECT_EQ(play(m), GameOn);
  EXPECT_EQ(play("d8h4"), GameWhiteMated);
  setUp("7k/8/6K1/8/8/8/8/1Q6 w - -");
  EXPECT_EQ(play("b1b8"), GameBlackMated);
  setUp("7k/8/5K2/8/8/8/8/6Q1 w - -");
  EXPECT_EQ(play("g1g6"), GameStalemate);
  // A mate on the hundredth reversible ply is still a mate.
  setUp("7k/8/6K1/8/8/8/8/1Q6 w - -");
  game->fiftyCount = 99;
  EXPECT_EQ(play("b1b8"), GameBlackMated);
  setUp("7k/8/6K1/8/8/8/8/1Q6 w - -");
  game->fiftyCount = 99;
  // From b7 the queen leaves g8 free, so there is neither mate nor stalemate and the hundredth ply
  // decides.
  EXPECT_EQ(play("b1b7"), GameFiftyMoves);
}

TEST_F(GameTest, PinnedPieceCannotLeaveItsLine) {
  setUp("4k3/4r3/8/8/8/8/4N3/4K3 w - -");
  testing::internal::CaptureStdout();
  EXPECT_EQ(play("e2c3"), GameIllegal);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(">> moves white"), std::string::npos);
  EXPECT_EQ(game->plyCount, 0);
}

TEST_F(GameTest, CaptureEmptiesTheKeyHistory) {
  setUp("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
  EXPECT_EQ(play("e4d5"), GameOn);
  EXPECT_EQ(game->keyHistory.count, 1);
  undoMove(*game);
  EXPECT_EQ(game->keyHistory.count, 0);
  EXPECT_EQ(game->plyCount, 0);
}

TEST_F(GameTest, UndoLeavesTheBook) {
  EXPECT_EQ(play("e2e4"), GameOn);
  openingBook.following = 1;  // as if the book still knew the position after e2e4
  undoMove(*game);
  EXPECT_EQ(openingBook.following, 0);
}

TEST_F(GameTest, ResignationNeedsALongBadRun) {
  game->plyCount = 30;
  // Scores are laid on every second ply: 28 down to 20 get the recent value, 18 down to 10 the
  // older one. last is written afterwards because it replaces the entry at 28.
  auto fill = [&](int recent, int older, int last) {
    for (int back = 2; back <= 10; back += 2) game->scoreHistory[30 - back] = recent;
    for (int back = 12; back <= 20; back += 2) game->scoreHistory[30 - back] = older;
    game->scoreHistory[28] = last;
  };
  testing::internal::CaptureStdout();
  fill(-700, -550, -700);
  EXPECT_TRUE(shouldResign(*game));
  fill(-700, -450, -700);
  EXPECT_FALSE(shouldResign(*game));
  fill(-700, -550, -400);
  EXPECT_FALSE(shouldResign(*game));
  // Two lines for three calls: the last call, with a latest score of -400, returns false without
  // printing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "fs=-550 ls=-700\nfs=-450 ls=-700\n");
  game->plyCount = 0;
}

// The side whose scores ran low resigns when it is the engine's: the mover after the
// engine's own move, the side to move after the opponent's; never the engine's opponent.
TEST_F(GameTest, OnlyTheEngineResignsForItsOwnSide) {
  struct Case {
    unsigned char scoresOf;
    bool enginesMove;
    int code;
  } cases[] = {
      {White, true, GameWhiteResigns},   // the engine, White, has just moved
      {Black, true, GameOn},             // ... and would resign for Black, its opponent
      {Black, false, GameBlackResigns},  // the engine, Black, is to move
      {White, false, GameOn},
  };
  for (const Case& c : cases) {
    for (bool debugLines : {true, false}) {
      inOut.debugLines = debugLines;
      setUp(StartFen);
      game->plyCount = 30;
      for (int back = 2; back <= 20; back += 2) {
        game->scoreHistory[31 - back] = back <= 10 ? -700 : -550;
        game->scoreSide[31 - back] = c.scoresOf;
      }
      Move move = NoMove;
      ASSERT_TRUE(readLegalMove(game->position, "e2e4", move));
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      EXPECT_EQ(applyGameMove(*game, move, c.enginesMove), c.code) << int{c.scoresOf} << c.enginesMove;
      // A debug line of the classic engine alone.
      const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(out.rfind("fs=", 0), debugLines ? 0u : std::string::npos) << out;
      EXPECT_EQ(err, "");
    }
  }
  inOut.debugLines = true;
  game->plyCount = 0;
}

// A game longer than the record keeps its later plies and takes back as far as it holds them.
TEST_F(GameTest, ForgettingOldPliesKeepsThePosition) {
  for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6"}) EXPECT_EQ(play(m), GameOn);
  const Position before = game->position;
  game->scoreHistory[3] = 17;
  game->scoreSide[3] = Black;
  forgetOldestPlies(*game, 3);
  EXPECT_EQ(game->plyCount, 1);
  EXPECT_EQ(game->scoreHistory[0], 17);
  EXPECT_EQ(game->scoreSide[0], Black);
  EXPECT_EQ(game->position.code, before.code);
  EXPECT_FALSE(game->fromInitialPosition);
  undoMove(*game);
  EXPECT_EQ(game->plyCount, 0);
  Move move = NoMove;
  EXPECT_TRUE(readLegalMove(game->position, "b8c6", move));  // the position after 1. e4 e5 2. Nf3
}

// Moves that keep coming after the fifty-move end must neither overrun the
// record nor the key history, and the game must still undo to its start.
TEST_F(GameTest, FullRecordRefusesFurtherMoves) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  testing::internal::CaptureStdout();
  for (int ply = 0; ply < MaxGamePlies; ++ply) EXPECT_NE(play(cycle[ply % 4]), GameIllegal) << ply;
  EXPECT_EQ(game->plyCount, MaxGamePlies);
  EXPECT_EQ(game->keyHistory.count, KeyHistorySize);
  EXPECT_EQ(play(cycle[0]), GameIllegal);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(game->plyCount, MaxGamePlies);
  while (game->plyCount > 0) undoMove(*game);
  EXPECT_EQ(game->position.code, Position().code);
}

// xboard's clock at a ply, then the budget: classic mode divides the clock as it always
// has, within half of what is left.
TEST(TimeAllocation, ClassicBudgetsFromClockAndControl) {
  struct Case {
    int timeMs, incrementMs, movesPerControl, plies, overheadMs, budget;
  } cases[] = {
      {60000, 0, 0, 0, 0, 1500},
      {10000, 0, 0, 0, 0, 250},  // st 10
      {300000, 0, 40, 0, 0, 7317},
      {300000, 0, 40, 78, 0, 150000},
      {300000, 0, 40, 80, 0, 7317},
      {300000, 12000, 40, 80, 0, 7317 + 9600},
      {1000, 2000, 0, 0, 0, 500},  // an increment far above the clock
      {60000, 0, 0, 0, 1000, 1475},
      {50, 0, 0, 0, 100, 0},
      // Saturated clocks give a budget whose two thirds the search can still compute.
      {INT_MAX, INT_MAX, 1, 0, 0, INT_MAX / 2},
      {INT_MIN, INT_MIN, 1, 0, 0, -(INT_MAX / 2)},
  };
  auto game = std::make_unique<Game>();
  for (const Case& c : cases) {
    inOut.timeMs = c.timeMs;
    inOut.incrementMs = c.incrementMs;
    inOut.movesPerControl = c.movesPerControl;
    game->plyCount = c.plies;
    const MoveBudget b = allocateTime(xboardClock(*game), SearchMode::Classic, c.overheadMs);
    EXPECT_EQ(b.hardMs, c.budget) << c.timeMs << " " << c.plies;
    EXPECT_EQ(b.softMs, b.hardMs);
  }
  game->plyCount = 0;
  resetProtocolState();
}

// Strong mode plans a target below a limit; a move time is kept to, less a small reserve.
TEST(TimeAllocation, StrongPlanWithinTheClock) {
  for (int timeMs : {100, 5000, 60000, 3600000}) {
    const MoveBudget b = allocateTime({timeMs, 0, 0, 0}, SearchMode::Strong, 0);
    EXPECT_LE(b.softMs, b.hardMs) << timeMs;
    EXPECT_LT(b.hardMs, timeMs) << timeMs;
    EXPECT_LT(allocateTime({timeMs, 0, 0, 0}, SearchMode::Strong, timeMs / 4).hardMs, b.hardMs) << timeMs;
  }
  const MoveBudget fixed = allocateTime({0, 0, 0, 1000}, SearchMode::Strong, 0);
  EXPECT_EQ(fixed.softMs, 950);
  EXPECT_EQ(fixed.hardMs, 950);
}

TEST(BookLearning, WhoLearnsFromWhat) {
  // result is seen from White's side, so 1 with Black is a loss for the player whose rating is
  // own.
  struct Case {
    int result, colour, own, opp;
    bool learns;
  } cases[] = {
      {1, White, 2400, 2600, true},    // good result against a stronger opponent
      {1, Black, 2400, 2600, false},
      {1, Black, 2600, 2400, true},    // bad result against a weaker one
      {0, White, 2400, 2200, true},    // a draw with White is not good
      {0, White, 2400, 2600, false},
      {-1, NoColour, -1, -1, true},    // ratings never announced
  };
  for (const Case& c : cases) EXPECT_EQ(learnsFrom(c.result, c.colour, c.own, c.opp), c.learns) << c.result << c.colour;
}

}  // namespace
