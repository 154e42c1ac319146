// Lines that interfaces and users really send, each with the answer it must get,
// through the real binary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol_session.h"
#include "shell/input_reader.h"

namespace {

// White to move wins the black queen with f3h4 at any depth.
const std::string QueenHangs = "setboard rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1";

// Starts with force so that the engine does not answer, then repeats a cycle of four plies that
// brings both knights home. The start position stands again after every fourth ply, so a record
// can grow without captures or pawn moves.
std::vector<std::string> knightShuffle(int plies) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> moves{"force"};
  for (int i = 0; i < plies; ++i) moves.push_back(cycle[i % 4]);
  return moves;
}

// An empty string means that the session passed; a failing one is reported and the rest still run.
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
  // The move sits behind 4095 filler characters: if the line were cut there and its tail read as a
  // new line, e2e4 would be played and the dump would no longer show the initial board.
  overlong.replace(4095, 4, "e2e4");
  // 1024 plies pass the other draw rules on the way: the start position stands at plies 0, 4 and
  // 8, the other three positions of the cycle come a third time at plies 9, 10 and 11, and 50
  // moves without a capture or pawn move are 100 plies. The go that follows must bring no move.
  std::vector<std::string> fullRecord = knightShuffle(1024);
  fullRecord.insert(fullRecord.end(), {"go", "quit"});
  // The whole output must match, so a pattern of just FeatureLine also proves that the engine made
  // no move and printed no error. In the st session the 10 s limit matters: the unreadable values
  // must leave the one second of st 1 in force.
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

// Faults that clients found, each with the answer it gets now.
TEST(ThreadsProtocolSessions, MendedFaultsStayMended) {
  // Black (the engine) keeps losing pawns: it resigns for itself.
  std::vector<std::string> resigning = {"setboard 4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", "sd 3", "nopost"};
  // force lets the pawn move be entered for White without a reply, then go gives Black's side to
  // the engine for its answer.
  for (const char* m : {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a3a4", "b3b4", "c3c4"})
    resigning.insert(resigning.end(), {"force", m, "go", "@until move"});
  resigning.push_back("quit");
  std::string shuffle;
  // Each round adds 4 plies and 20 characters, so 300 rounds and the last move make 1201 plies and
  // just over 6000 characters.
  for (int i = 0; i < 300; ++i) shuffle += " g1f3 g8f6 f3g1 f6g8";
  const std::string longGame = "position startpos moves" + shuffle + " e2e4";  // 1201 plies, 6 KB
  // Requires a real move: bestmove 0000, the answer without a position, does not match.
  const std::string uciBest = R"((info [^\n]*\n)*bestmove [a-h][1-8][a-h][1-8][^\n]*\n)";
  const std::vector<std::string> uci = {"--uci"};
  // Session{}.ini repeats the default, since the positional list must fill ini to reach args. In
  // the long UCI game the move must start on rank 7 or 8: the last ply e2e4 leaves Black to move,
  // so a record that lost it would bring a White move and fail. In the easy session thinking lines
  // may come before the feature line but not after it, which shows that pondering ended.
  const std::vector<Session> sessions = {
      {"the engine resigns for its own side", resigning,
       R"(((move|fs=)[^\n]*\n)*1-0 \{ black resigns \}\ncomputer mates\n)", 30000},
      {"remove takes back two plies",
       {"force", "e2e4", "e7e5", "g1f3", "b8c6", "remove", "print", "quit"},
       dumpAfter({"force", "e2e4", "e7e5"})},
      {"easy ends pondering",
       {"hard", "post", "st 2", "e2e4", "@until Hint", "easy", "xboard", "@sleep 1500", "quit"},
       R"(([^\n]*\n)*move [a-h][1-8][a-h][1-8]\nHint: [a-h][1-8][a-h][1-8]\n)" + std::string("(") + ThinkingLines +
           ")?" + lit(FeatureLine),
       20000},
      {"analysis of a mate in one shows its line each time",
       {"setboard 7k/8/6K1/8/8/8/8/1Q6 w - -", "post", "analyze", "@sleep 300", "exit", "analyze", "@sleep 300",
        "exit", "quit"},
       repeated(R"( +1 +99998 +\d+ +\d+  b1b8 #?\n)", 2)},
      {"quit with a blank behind it", {"xboard", "quit "}, lit(FeatureLine), 5000},
      {"UCI quit with a tab behind it", {"isready", "quit\t"}, "readyok\n", 5000, Session{}.ini, uci},
      {"UCI depth, nodes and mate 0 answer at once",
       {"go depth 0", "@until bestmove", "go nodes 0", "@until bestmove", "go mate 0", "@until bestmove", "quit"},
       uciBest + uciBest + uciBest, 10000, Session{}.ini, uci},
      {"a UCI game longer than 4094 characters and 1024 plies",
       {longGame, "go depth 2", "@until bestmove", "quit"},
       R"((info [^\n]*\n)*bestmove [a-h][78][a-h][56][^\n]*\n)", 10000, Session{}.ini, uci},
      {"a UCI line too long to keep leaves no position behind",
       {longGame, "position startpos moves" + std::string(LongestLine, 'x'), "go depth 1", "@until bestmove",
        "position startpos", "go depth 1", "@until bestmove", "quit"},
       "info string line too long: discarded\ninfo string no position: the last position line was too long\n"
       "bestmove 0000\n" + uciBest,
       20000, Session{}.ini, uci},
  };
  runAll(sessions);
}

// Input is read while the engine thinks about its own move (a 25 s budget here).
TEST(ThreadsInputWhileThinking, LinesAreAnsweredAtOnce) {
  // The pause lets the search get under way before the tail arrives. The sessions' limit of 8 s is
  // far below the 25 s budget, so an answer held back until the search ends by itself would fail.
  const std::vector<std::string> thinks = {"force", "nopost", QueenHangs, "time 100000", "go", "@sleep 300"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> steps = thinks;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  };
  // eval stops the analysis and marks where the next one starts; the transposition
  // table may answer some depths of a later analysis without a line.
  const char* analysisIni = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\nMINOUT 1\n";
  // At least one thinking line must stand before each eval, so an analysis that does not resume
  // after setboard, a move or undo breaks the match.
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
