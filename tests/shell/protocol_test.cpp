/*
 * Talks to the engine process line by line and checks the exact text of its replies. Each test
 * starts its own Engine, whose constructor has already consumed the start-up lines, so the next
 * line read belongs to the test's own commands. A command that should stay silent is followed by
 * one with a known reply: if that reply is the first line to arrive, nothing was printed before
 * it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/engine_process.h"

namespace {

constexpr const char* SmallIni = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\n";

// Starts the engine and consumes its start-up lines.
struct Engine : EngineProcess {
  explicit Engine(const char* ini = SmallIni) : EngineProcess(ini) { readUntil("feature done=1"); }
};

// The side-to-move line of the board dump.
std::string sideToMove(Engine& e) {
  e.sendLine("print");
  std::vector<std::string> lines = e.readUntil(">> bmaterial");
  // The dump has 16 lines with the side to move at index 13. A shorter one gives a text that no
  // expectation matches, rather than a read past the end.
  return lines.size() > 13 ? lines[13] : "<short dump>";
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(Protocol, FeatureLineAndIgnoredCommands) {
  Engine e;
  e.sendLine("protover 2");
  e.sendLine("accepted setboard");
  e.sendLine("xboard");
  // Being the first line read, this also shows that protover and accepted printed nothing.
  EXPECT_EQ(e.readLine(), "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"");
  e.sendLine("quit");
  EXPECT_EQ(e.readAll(), "");
  EXPECT_EQ(e.wait(), 0);
}

TEST(Protocol, IllegalMovePrintsBoardThenTheLine) {
  Engine e;
  e.sendLine("force");
  e.sendLine("e2e5");
  std::vector<std::string> lines = e.readUntil("Illegal move:");
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0].rfind("Ke1 ke8 Bc1 bc8 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "- - - - - - - -");
  EXPECT_EQ(lines.back(), "Illegal move:e2e5");
  EXPECT_EQ(e.readLine(), "");  // the received line end follows the text
  e.sendLine("print");
  std::vector<std::string> board = e.readUntil(">> bmaterial");
  EXPECT_EQ(join(board).find(">> moves white\n") != std::string::npos, true);
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

TEST(Protocol, PrintShowsTheBoardDump) {
  Engine e;
  e.sendLine("setboard 4k3/8/8/8/8/8/8/4K2R w K -");
  e.sendLine("print");
  std::vector<std::string> lines = e.readUntil(">> bmaterial");
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "Ke1 ke8 Rh1 ");
  EXPECT_EQ(lines[2], "        k       ");
  EXPECT_EQ(lines[9], "        K     R ");
  EXPECT_EQ(lines[10], "- - - - - - - -");
  EXPECT_EQ(lines[12], ">> e.p.=0 castle=1 0 0 0");
  EXPECT_EQ(lines[13], ">> moves white");
  EXPECT_EQ(lines[14], ">> wmaterial=5 wpmaterial=0");
  EXPECT_EQ(lines[15], ">> bmaterial=0 bpmaterial=0");
  e.sendLine("quit");
}

TEST(Protocol, PerftCountsAndPrints) {
  Engine e;
  e.sendLine("perft 3");
  EXPECT_EQ(e.readLine(), "Startintg perft...");
  std::string done = e.readLine();
  // 8902 is the number of move sequences three plies long from the starting position. Only the
  // start and end of the line are compared because the time varies.
  EXPECT_EQ(done.rfind("...nodes=8902 time=", 0), 0u) << done;
  EXPECT_EQ(done.substr(done.size() - 4), " sec");
  e.sendLine("quit");
}

TEST(Protocol, EndOfInputEndsLikeQuit) {
  Engine e;
  e.sendLine("quit now");  // not the quit line: dispatched and ignored
  e.closeInput();
  EXPECT_EQ(e.readAll(), "");
  EXPECT_EQ(e.wait(), 0);
}

TEST(Protocol, InterruptSignalIsIgnored) {
  Engine e;
  e.signal(SIGINT);
  e.sendLine("xboard");
  EXPECT_EQ(e.readLine(), "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"");
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

TEST(Protocol, BadSetboardKeepsThePosition) {
  Engine e;
  e.sendLine("setboard 8/8/8/8 w");
  EXPECT_EQ(e.readLine(), "tellusererror Illegal position");
  // This position is accepted and prints nothing. It has Black to move, while both the starting
  // position and the refused one below have White, so the last check can only pass if this one
  // survived.
  e.sendLine("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 b - - 0 1");
  e.sendLine("setboard 4k3/8/8/8/8/8/4R3/4K3 w - -");  // Black, not to move, is in check
  EXPECT_EQ(e.readLine(), "tellusererror Illegal position");
  EXPECT_EQ(sideToMove(e), ">> moves black");
  e.sendLine("quit");
}

TEST(Protocol, ForceModeRecordsMovesSilently) {
  Engine e;
  e.sendLine("force");
  e.sendLine("e2e4");
  e.sendLine("e7e5");
  e.sendLine("undo");
  e.sendLine("xboard");
  EXPECT_EQ(e.readLine(), "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"");
  // With e7e5 taken back, only e2e4 remains and Black is to move.
  EXPECT_EQ(sideToMove(e), ">> moves black");
  e.sendLine("quit");
}

TEST(Protocol, GameEndsAreAnnounced) {
  Engine e;
  e.sendLine("force");
  for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"}) e.sendLine(m);
  EXPECT_EQ(e.readLine(), "0-1 { white checkmated }");
  EXPECT_EQ(e.readLine(), "computer mates");
  e.sendLine("new");
  // new ends force mode, and without this line the engine would answer the moves itself.
  e.sendLine("force");
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}) e.sendLine(m);
  EXPECT_EQ(e.readLine(), "1/2-1/2 { triple repeat }");
  EXPECT_EQ(e.readLine(), "game is a draw");
  e.sendLine("quit");
}

}  // namespace
