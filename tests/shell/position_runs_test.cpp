/*
 * Checks the two fixed position lists and the commands that walk them, first by calling
 * runTestEval and runProfile with captured stdout, then by sending testeval and profile to a
 * separate engine process. The in-process tests compare the position left in the game with one set
 * up directly from the same FEN. The profile test works on the global inOut, so it sets the fields
 * it depends on and restores the depth limit at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "eval/evaluation.h"
#include "shell/position_runs.h"
#include "board/test_positions.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "pgn/pgn_test_util.h"
#include "support/engine_process.h"

namespace {

TEST(PositionLists, EveryEntryStartsAGame) {
  // A refused entry would leave the runs on the previous position.
  auto game = std::make_unique<Game>();
  auto check = [&game](const char* fen) {
    SCOPED_TRACE(fen);
    EXPECT_EQ(newGame(*game, fen), 0);
    Position p;
    setFromFen(p, fen);
    EXPECT_EQ(game->position.code, p.code);
  };
  for (const char* fen : ProfilePositions) check(fen);
  for (const char* fen : TestEvalPositions) check(fen);
  // The two entries with an en-passant field: the pawn that just moved is b4 and f5.
  Position p;
  setFromFen(p, ProfilePositions[46]);
  // epSquare holds the square of the pawn itself, counted from a1 = 0 along the ranks: b4 is 3 * 8
  // + 1 = 25 and f5 is 4 * 8 + 5 = 37.
  EXPECT_EQ(p.epSquare, 25u);
  EXPECT_EQ(p.side, 1u);
  setFromFen(p, ProfilePositions[9]);
  EXPECT_EQ(p.epSquare, 37u);
  EXPECT_EQ(p.side, 0u);
  EXPECT_STREQ(ProfilePositions[0], StartFen);
  EXPECT_STREQ(ProfilePositions[64], "2kr3r/1p3ppp/p1nPpn2/7q/2B5/2P2P2/PP2QP1P/R1B2R1K b - - 0 16");
  EXPECT_STREQ(TestEvalPositions[0], "r2k1b1r/2p2ppp/p3q3/2PpN3/Q2Pn3/4B3/PP3PPP/1R2R1K1 b - -");
  EXPECT_STREQ(TestEvalPositions[27], "8/8/8/6k1/8/8/5KBP/8 b - -");
}

TEST(PositionRuns, TestEvalPrintsEachEvaluationFromWhitesView) {
  auto game = std::make_unique<Game>();
  ::testing::internal::CaptureStdout();
  runTestEval(*game);
  std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 28u);
  // The output counts from 1 while the list counts from 0, so entry 27 is printed as eval(28).
  for (int k = 0; k < TestEvalPositionCount; ++k) {
    Position p;
    setFromFen(p, TestEvalPositions[k]);
    int white = evaluate(evaluator, 1, p);
    EXPECT_EQ(lines[k], "eval(" + std::to_string(k + 1) + ")=" + std::to_string(white));
    // Black to move in half the list: the printed value is still White's.
    EXPECT_EQ(evaluate(evaluator, -1, p), -white);
  }
  Position last;
  setFromFen(last, TestEvalPositions[27]);
  EXPECT_EQ(game->position.code, last.code);
}

TEST(PositionRuns, ProfileSearchesEveryPositionInAnalysisMode) {
  auto engine = std::make_unique<Engine>();
  Game* game = engine->game.get();
  const int savedDepth = inOut.depthLimit;
  inOut.depthLimit = 2;  // one iteration per position
  // Thinking lines would break the exact count of 65 lines, so posting is off.
  inOut.post = 0;
  // Seconds at the ends of int saturate the budget instead of overflowing it.
  for (int seconds : {1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(seconds);
    // Reset on each pass, so that the ModeAnalyze check below shows what this run of runProfile
    // did.
    inOut.mode = ModePlay;
    ::testing::internal::CaptureStdout();
    runProfile(*engine, seconds);
    std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(lines.size(), 65u);
    // The size check above does not end the test, so the loop also stops at the lines there are.
    for (int k = 0; k < ProfilePositionCount && k < static_cast<int>(lines.size()); ++k)
      EXPECT_EQ(lines[k], "Position " + std::to_string(k));
    EXPECT_EQ(inOut.mode, ModeAnalyze);
    Position last;
    setFromFen(last, ProfilePositions[64]);
    EXPECT_EQ(game->position.code, last.code);
  }
  inOut.depthLimit = savedDepth;
  inOut.mode = ModePlay;
}

TEST(PositionRuns, CommandsThroughTheProtocol) {
  EngineProcess e("HASH_SIZE 4\nPAWN_HASH_SIZE 1\n");
  // Start-up output must be read first, or it would be counted among the 28 evaluation lines.
  e.readUntil("feature done=1");
  e.sendLine("testeval");
  std::vector<std::string> evals = e.readUntil("eval(28)=");
  ASSERT_EQ(evals.size(), 28u);
  EXPECT_EQ(evals[0].rfind("eval(1)=", 0), 0u) << evals[0];
  e.sendLine("nopost");
  e.sendLine("sd 1");
  e.sendLine("profile 1");
  std::vector<std::string> positions = e.readUntil("Position 64");
  ASSERT_EQ(positions.size(), 65u);
  EXPECT_EQ(positions[0], "Position 0");
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

}  // namespace
