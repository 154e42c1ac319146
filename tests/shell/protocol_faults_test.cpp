// Lines that interfaces and users really send, each with the answer it must get,
// through the real binary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol_session.h"

namespace {

// White to move wins the black queen with f3h4 at any depth.
const std::string QueenHangs = "setboard rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1";

std::vector<std::string> knightShuffle(int plies) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> moves{"force"};
  for (int i = 0; i < plies; ++i) moves.push_back(cycle[i % 4]);
  return moves;
}

void runAll(const std::vector<Session>& sessions) {
  for (const Session& s : sessions) {
    std::string fault = runSession(s);
    EXPECT_TRUE(fault.empty()) << s.name << "\n" << fault;
  }
}

TEST(ProtocolSessions, EveryLineGetsASoundAnswer) {
  const std::string afterE4E5 = dumpAfter({"force", "e2e4", "e7e5"});
  const std::string initial = dumpAfter({});
  std::string longestWithCr(4094, 'x');
  longestWithCr += '\r';
  std::string overlong(4099, 'x');
  overlong.replace(4095, 4, "e2e4");
  std::vector<std::string> fullRecord = knightShuffle(1024);
  fullRecord.insert(fullRecord.end(), {"go", "quit"});
  const std::vector<Session> sessions = {
      {"a move from an empty or an enemy square is illegal",
       {"force", "e2e4", "e7e5", "h5e2", "d8e2", "print", "quit"},
       afterE4E5 + lit("Illegal move:h5e2\n\n") + afterE4E5 + lit("Illegal move:d8e2\n\n") + afterE4E5},
      {"setboard keeps force mode for the opening's moves",
       {"force", QueenHangs, "f3h4", "b8c6", "xboard", "quit"},
       lit(FeatureLine)},
      {"? outside a search changes nothing", {"force", "?", "e2e4", "xboard", "quit"}, lit(FeatureLine)},
      {"an unreadable number leaves st as it was; stop is not st",
       {"force", "nopost", QueenHangs, "st 1", "st", "st x", "stop", "time", "go", "@until move", "quit"},
       lit("move f3h4\n"),
       10000},
      {"an overlong line is discarded whole",
       {"force", std::string(4094, 'x'), longestWithCr, overlong, "print", "quit"},
       lit("Error (line too long): discarded\n") + initial},
      {"CR LF line ends", {"force\r", "e2e4\r", "print\r", "quit\r"}, dumpAfter({"force", "e2e4"})},
      {"huge numbers saturate",
       {"force", "nopost", QueenHangs, "level 2147483647 5 0", "rating 255 -2147483648", "result 1-0",
        "time 2147483647", "sd 2", "go", "@until move", "quit"},
       lit("move f3h4\n")},
      {"a full game record ends the game", fullRecord,
       // each of the four positions of the cycle comes a third time
       repeated(lit("1/2-1/2 { triple repeat }\ngame is a draw\n"), 4) +
           lit("1/2-1/2 { 50 moves rule }\ngame is a draw\n1/2-1/2 { game too long }\ngame is a draw\n")},
  };
  runAll(sessions);
}

// Input is read while the engine thinks about its own move (a 25 s budget here).
TEST(ThreadsInputWhileThinking, LinesAreAnsweredAtOnce) {
  const std::vector<std::string> thinks = {"force", "nopost", QueenHangs, "time 100000", "go", "@sleep 300"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> steps = thinks;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  };
  // eval stops the analysis and marks where the next one starts; the transposition
  // table may answer some depths of a later analysis without a line.
  const char* analysisIni = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\nMINOUT 1\n";
  const std::string analysed = ThinkingLines + R"(eval=-?\d+\n)";
  const std::vector<Session> sessions = {
      {"? moves now", with({"?", "@until move", "quit"}), lit("move f3h4\n"), 8000},
      {"quit ends search and program", with({"quit"}), "", 8000},
      {"end of input ends search and program", with({"@close"}), "", 8000},
      {"commands that leave a search alone run at once",
       with({"xboard", "easy", "time 5000", "otim 100", "post", "?", "@until move", "quit"}),
       lit(FeatureLine + "move f3h4\n"), 8000},
      {"a command that stops the search drops its move", with({"force", "print", "quit"}),
       dumpAfter({QueenHangs}), 8000},
      {"analysis goes on after setboard and a move",
       {"sd 3", "analyze", "eval", QueenHangs, "eval", "f3h4", "eval", "exit", "quit"},
       analysed + analysed + analysed, 20000, analysisIni},
      {"analysis goes on after undo",
       {"sd 3", "force", "e2e4", "e7e5", "analyze", "eval", "undo", "eval", "exit", "quit"},
       analysed + analysed, 20000, analysisIni},
  };
  runAll(sessions);
}

}  // namespace
