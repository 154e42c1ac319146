/*
 * Runs annotate on small PGN texts and compares the report file, the standard output and the
 * return code with what is expected. The fixture writes the games to a scratch directory, makes
 * the call with output captured and leaves the results in its members for the tests to read. Moves
 * outside the analysed range are compared as exact text, while analysed ones carry a score and a
 * reply from a real search and are matched by a pattern. The last test sends the same work to a
 * separate engine process as a command.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "shell/annotate.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "pgn/pgn_test_util.h"
#include "support/engine_process.h"

namespace {

constexpr const char* ShortGame = "[Event \"a\"]\n1. e4 e5 2. Nf3 Nc6 1-0\n";
// Black loses the queen on move 3.
constexpr const char* QueenLost = "[Event \"b\"]\n1. e4 e5 2. Nf3 Qg5 3. Nxg5 Nc6 4. Nf3 Nf6 1-0\n";
constexpr int DepthLimit = 3;  // iterations 1 and 2

// Members are initialised in the order written: game points into the Engine that engine owns, and
// pgn and report are built from dir, so those two must stay ahead of what uses them.
struct AnnotateTest : ::testing::Test {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  Game* game = engine->game.get();
  std::string dir = makeScratchDir();
  std::string pgn = dir + "/games.pgn";
  std::string report = dir + "/report.txt";
  std::string out;
  int code = 0;

  // remove_all is recursive, so it runs only on a path that starts with the scratch prefix.
  ~AnnotateTest() override {
    if (dir.rfind("/tmp/vendrake-test-", 0) == 0) std::filesystem::remove_all(dir);
  }

  // post is set to 1 first so that a test can see annotate leave it at 0.
  void run(const std::string& games, int fromMove, int toMove) {
    writeFile(pgn, games);
    inOut.post = 1;
    ::testing::internal::CaptureStdout();
    code = annotate(*engine, pgn.c_str(), report.c_str(), 5000, DepthLimit, fromMove, toMove);
    out = ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> reportLines() const { return linesOf(readFile(report)); }
};

// "%3d.%6s (%5d %6s)"
const std::regex Analysed(R"(([ \d]{2}\d)\.([ a-h1-8qrbn]{6}) \(([ -]*\d+) ([ a-h1-8qrbn]{6})\))");

// The range includes fromMove and excludes toMove: 1, 2 analyses both plies of move 1, and Nf3 and
// Nc6 never reach the report.
TEST_F(AnnotateTest, AnalysesTheFirstMoveOnly) {
  run(ShortGame, 1, 2);
  EXPECT_EQ(code, 0);
  std::vector<std::string> lines = reportLines();
  ASSERT_EQ(lines.size(), 3u) << readFile(report);
  EXPECT_EQ(lines[0], "Game 1:");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, Analysed)) << lines[1];
  EXPECT_EQ(m[1], "  1");
  EXPECT_EQ(m[2], "  e2e4");
  ASSERT_TRUE(std::regex_match(lines[2], m, Analysed)) << lines[2];
  EXPECT_EQ(m[1], "  1");
  EXPECT_EQ(m[2], "  e7e5");
  EXPECT_EQ(out, "Game 1\nDone (errors=0)!\n");
  EXPECT_EQ(inOut.post, 0);
}

// Moves numbered below fromMove are listed with empty parentheses. With 2, 2 that is move 1 alone,
// with INT_MIN, 1 nothing, and with 5, 1 both moves, although the range ends before it starts.
TEST_F(AnnotateTest, MovesBeforeTheRangeAreListedWithoutAnalysis) {
  run(ShortGame, 3, 3);
  EXPECT_EQ(readFile(report), "Game 1:\n  1.  e2e4 ()\n  1.  e7e5 ()\n  2.  g1f3 ()\n  2.  b8c6 ()\n");
  // Ranges past the game and at the ends of int stop at the game's end mark.
  run(ShortGame, INT_MAX, INT_MAX);
  EXPECT_EQ(readFile(report), "Game 1:\n  1.  e2e4 ()\n  1.  e7e5 ()\n  2.  g1f3 ()\n  2.  b8c6 ()\n");
  run(ShortGame, 2, 2);
  EXPECT_EQ(readFile(report), "Game 1:\n  1.  e2e4 ()\n  1.  e7e5 ()\n");
  run(ShortGame, INT_MIN, 1);
  EXPECT_EQ(readFile(report), "Game 1:\n");
  run(ShortGame, 5, 1);
  EXPECT_EQ(readFile(report), "Game 1:\n  1.  e2e4 ()\n  1.  e7e5 ()\n  2.  g1f3 ()\n  2.  b8c6 ()\n");
}

TEST_F(AnnotateTest, ScoreIsFromBlacksPointOfView) {
  run(QueenLost, 3, 5);
  std::vector<std::string> lines = reportLines();
  ASSERT_EQ(lines.size(), 9u) << readFile(report);
  const char* moves[] = {"f3g5", "b8c6", "g5f3", "g8f6"};
  for (int k = 0; k < 4; ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[5 + k], m, Analysed)) << lines[5 + k];
    EXPECT_EQ(m[1], k < 2 ? "  3" : "  4");
    // The move is padded to six characters, so a four-letter move starts after two blanks.
    EXPECT_EQ(m[2].str().substr(2), moves[k]);
    // White to move with the queen to take, or Black a queen down: bad for Black either way.
    EXPECT_LT(std::stoi(m[3]), -500) << lines[5 + k];
  }
  EXPECT_NE(lines[5].find("  f3g5)"), std::string::npos) << "the engine takes the queen: " << lines[5];
}

// Two of the six games are reported, numbered 1 and 2. The others end in *, capture on an empty
// d5, leave the king in check from b4, or stop without a result. Four are left out but three
// errors are expected, so not every omission counts as one.
TEST_F(AnnotateTest, RejectedGamesAreCountedAndUseNoNumber) {
  std::string games = std::string("[E \"x\"]\n1. e4 e5 *\n") + ShortGame + "[E \"y\"]\n1. e4 e5 2. exd5 1-0\n" +
                      "[E \"z\"]\n1. e4 e5 2. d4 Bb4+ 3. a3 0-1\n" + ShortGame + "[E \"cut\"]\n1. d4 d5 2.";
  run(games, 2, 2);
  EXPECT_EQ(readFile(report), "Game 1:\n  1.  e2e4 ()\n  1.  e7e5 ()\nGame 2:\n  1.  e2e4 ()\n  1.  e7e5 ()\n");
  EXPECT_EQ(out, "Game 1\nGame 2\nDone (errors=3)!\n");
}

TEST_F(AnnotateTest, ExistingReportIsEmptied) {
  // The old content is longer than the new report, so any of it left behind would show.
  writeFile(report, std::string(10000, 'x'));
  run(ShortGame, 2, 2);
  EXPECT_EQ(readFile(report), "Game 1:\n  1.  e2e4 ()\n  1.  e7e5 ()\n");
}

TEST_F(AnnotateTest, FilesThatCannotBeOpened) {
  inOut.post = 1;
  std::string missing = dir + "/missing.pgn";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(annotate(*engine, missing.c_str(), report.c_str(), 1000, DepthLimit, 1, 2), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't open pgn file " + missing + "\n");
  EXPECT_EQ(inOut.post, 1);
  // With the PGN file present, the missing directory is the only reason left to fail.
  writeFile(pgn, ShortGame);
  std::string noDir = dir + "/no/such/dir/report.txt";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(annotate(*engine, pgn.c_str(), noDir.c_str(), 1000, DepthLimit, 1, 2), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't open report file " + noDir + "\n");
}

TEST_F(AnnotateTest, LongestGameFitsTheRecord) {
  // 1023 plies of knight moves; the last three are analysed at the end of the game record.
  std::string games = "[Event \"long\"]\n";
  const char* shuffle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  // Four plies restore the starting position, and these repetitions must not end the replay. The
  // move number is written before White's plies only: i = 1022 gives 512.
  for (int i = 0; i < 1023; ++i) games += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : "") + shuffle[i % 4] + " ";
  games += "1/2-1/2\n";
  run(games, 511, INT_MAX);
  std::vector<std::string> lines = reportLines();
  ASSERT_EQ(lines.size(), 1024u);
  EXPECT_EQ(lines[1020], "510.  f6g8 ()");
  for (int k = 1021; k < 1024; ++k) EXPECT_TRUE(std::regex_match(lines[k], Analysed)) << lines[k];
  EXPECT_EQ(lines[1023].substr(0, 11), "512.  f3g1 ");
  EXPECT_EQ(game->plyCount, 1023);
}

TEST(AnnotateCommand, WritesTheReportThroughTheProtocol) {
  EngineProcess e("HASH_SIZE 4\nPAWN_HASH_SIZE 1\n");
  e.readUntil("feature done=1");
  writeFile(e.dir + "/games.pgn", std::string("[E \"bad\"]\n1. e4 e5 *\n") + ShortGame);
  // The last two numbers are the move range: move 1 is only listed and move 2 is analysed.
  e.sendLine("annotate games.pgn report.txt 5 3 2 3");
  std::vector<std::string> lines = e.readUntil("Done (errors=");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Game 1");
  EXPECT_EQ(lines.back(), "Done (errors=1)!");
  std::vector<std::string> report = linesOf(readFile(e.dir + "/report.txt"));
  ASSERT_EQ(report.size(), 5u);
  EXPECT_EQ(report[0], "Game 1:");
  EXPECT_EQ(report[1], "  1.  e2e4 ()");
  EXPECT_EQ(report[2], "  1.  e7e5 ()");
  EXPECT_TRUE(std::regex_match(report[3], Analysed)) << report[3];
  EXPECT_TRUE(std::regex_match(report[4], Analysed)) << report[4];
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

}  // namespace
