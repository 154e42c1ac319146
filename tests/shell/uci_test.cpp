// UCI sessions through the real binary: identification, positions, time controls,
// stop and ponderhit, options, bad input, and book learning from a finished game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol_session.h"
#include "support/engine_process.h"

namespace {

const std::string Identification =
    "id name Vendrake 2.28 Orv\n"
    "id author the Vendrake authors\n"
    "option name Hash type spin default 4 min 4 max 256\n"
    "option name Threads type spin default 1 min 1 max 64\n"
    "option name Ponder type check default false\n"
    "option name OwnBook type check default false\n"
    "option name BookFile type string default <empty>\n"
    "option name BookLearning type check default true\n"
    "option name NalimovPath type string default <empty>\n"
    "option name NalimovCache type spin default 8 min 0 max 2047\n"
    "option name SearchMode type combo default classic var classic var strong\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name Move Overhead type spin default 0 min 0 max 5000\n"
    "option name EvalFile type string default builtin\n"
    "option name Clear Hash type button\n"
    "uciok\n";

const std::string Info = R"((info [^\n]*\n)*)";
std::string best(const std::string& move) {
  return Info + "bestmove (?:" + move + R"()( ponder [a-h][1-8][a-h][1-8][qrbn]?)?\n)";
}

// The three lines of a depth under MultiPV 3.
std::string threeLines(int depth) {
  std::string out;
  for (int line = 1; line <= 3; ++line)
    out += "info depth " + std::to_string(depth) + R"( seldepth \d+ multipv )" + std::to_string(line) + R"( [^\n]*\n)";
  return out;
}

// White's king has one move, after which Black mates: Ra8-a1.
const std::string OneMoveThenMated = "position fen r5k1/8/8/8/8/8/1r6/7K w - - 0 1";

void runAll(const std::vector<Session>& sessions) {
  for (const Session& s : sessions) {
    std::string fault = runSession(s);
    EXPECT_TRUE(fault.empty()) << s.name << "\n" << fault;
  }
}

TEST(ThreadsUci, ScriptedSessionsGetTheirAnswers) {
  const std::vector<std::string> uci = {"--uci"};
  const char* ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\n";
  const std::vector<Session> sessions = {
      {"--uci prints nothing before the identification", {"uci", "isready", "quit"},
       lit(Identification) + "readyok\n", 10000, ini, uci},
      {"uci as the first line chooses the protocol", {"uci", "quit"}, lit(Identification), 10000, ini},
      {"go before any position searches the initial position", {"go depth 2", "@until bestmove", "quit"},
       best("[a-h]2[a-h][34]|[bg]1[a-h]3"), 10000, ini, uci},
      {"moves after an illegal one are not played",
       {"position startpos moves e2e4 e2e5 d2d4", "go depth 1", "@until bestmove", "quit"},
       lit("info string Illegal move e2e5: the moves stop before it\n") + best("[a-h][78][a-h][56]|[bg]8[a-h]6"),
       10000, ini, uci},
      {"a broken FEN keeps the previous position",
       {"position fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "position fen 9/x w", "go depth 3", "@until bestmove",
        "quit"},
       lit("info string Illegal position, the previous one stays: 9/x w\n") + best("b1b8"), 10000, ini, uci},
      {"mate scores count moves from the side to move",
       {OneMoveThenMated, "go depth 3", "@until bestmove", "ucinewgame",
        "position fen r5k1/8/8/8/8/8/1r6/6K1 b - - 0 1", "go depth 3", "@until bestmove", "quit"},
       Info + R"(info depth 2 [^\n]* score mate -1 [^\n]* pv h1g1 a8a1\n)" + best("h1g1") + Info +
           R"(info depth 1 [^\n]* score mate 1 [^\n]* pv a8a1\n)" + best("a8a1"),
       10000, ini, uci},
      {"a single legal move on the clock",
       {OneMoveThenMated, "go wtime 60000 btime 60000", "@until bestmove", "quit"}, best("h1g1"), 10000, ini, uci},
      {"no legal move", {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go movetime 100", "@until bestmove", "quit"},
       lit("info string no legal move\nbestmove 0000\n"), 10000, ini, uci},
      {"searchmoves", {"go depth 3 searchmoves a2a3", "@until bestmove", "quit"}, best("a2a3"), 10000, ini, uci},
      {"MultiPV gives each depth its lines, best first",
       {"setoption name MultiPV value 3", "go depth 2", "@until bestmove", "quit"},
       threeLines(1) + threeLines(2) + best("[a-h][1-8][a-h][1-8]"), 10000, ini, uci},
      {"the strong search with two threads",
       {"setoption name SearchMode value strong", "setoption name Threads value 2",
        "position fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "go movetime 500", "@until bestmove", "quit"},
       best("b1b8"), 10000, ini, uci},
      {"isready and stop while searching infinitely",
       {"go infinite", "@sleep 200", "isready", "@until readyok", "stop", "@until bestmove", "quit"},
       Info + "readyok\n" + best("[a-h][1-8][a-h][1-8]"), 10000, ini, uci},
      {"ponder holds the move until ponderhit",
       {"position startpos moves e2e4", "go ponder wtime 2000 btime 2000", "@sleep 300", "isready",
        "@until readyok", "ponderhit", "@until bestmove", "quit"},
       Info + "readyok\n" + best("[a-h][1-8][a-h][1-8]"), 10000, ini, uci},
      {"a move time is kept", {"go movetime 300", "@until bestmove", "quit"}, best("[a-h][1-8][a-h][1-8]"), 3000,
       ini, uci},
      {"options: bad names and values change nothing",
       {"setoption name Hash value 9999", "setoption name Hash value x", "setoption name Ponder value maybe",
        "setoption name NoSuch value 1", "setoption name hash value 8", "setoption name Clear Hash",
        "setoption name SearchMode value fast",
        "setoption name BookFile value missing.bin", "stop", "frobnicate", "isready", "quit"},
       lit("info string Hash must be a number from 4 to 256, not '9999'\n"
           "info string Hash must be a number from 4 to 256, not 'x'\n"
           "info string Ponder must be true or false, not 'maybe'\n"
           "info string No such option: NoSuch\n"
           "info string SearchMode must be classic or strong, not 'fast'\n"
           "info string Can't open book file missing.bin\n"
           "info string Unknown command: frobnicate\n"
           "readyok\n"),
       10000, ini, uci},
  };
  runAll(sessions);
}

// The book learns from a game that the interface built from the initial position and
// that ended on the board; from a set-up position it does not.
TEST(ThreadsUci, BookLearnsOnlyFromAFinishedGame) {
  std::string book;
  {
    EngineProcess maker("HASH_SIZE 4\nPAWN_HASH_SIZE 1\n",
                        {{"games.pgn", "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n"}});
    maker.readUntil("feature done=1");
    maker.sendLine("mkbook games.pgn book.bin 8");
    maker.readUntil("Games processed 1");
    maker.sendLine("quit");
    maker.wait();
    book = readFile(maker.dir + "/book.bin");
  }
  ASSERT_FALSE(book.empty());
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool learns;
  } cases[] = {
      {"fool's mate played by the engine",
       {"ucinewgame", "position startpos moves f2f3 e7e5 g2g4", "go depth 2"}, true},
      {"the same mate from a set-up position",
       {"ucinewgame", "position fen rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "go depth 2"},
       false},
      {"a game that is not over", {"ucinewgame", "position startpos moves e2e4", "go depth 2"}, false},
  };
  for (const Case& c : cases) {
    EngineProcess e("HASH_SIZE 4\nPAWN_HASH_SIZE 1\nBOOK_PATH book.bin\n", {{"book.bin", book}}, {"--uci"});
    e.sendLine("setoption name OwnBook value false");
    for (const std::string& l : c.lines) e.sendLine(l);
    std::vector<std::string> out = e.readUntil("bestmove");
    if (c.learns) {
      EXPECT_EQ(out.back(), "bestmove d8h4") << c.name;
    }
    e.sendLine("quit");
    EXPECT_EQ(e.wait(), 0) << c.name;
    EXPECT_EQ(readFile(e.dir + "/book.bin") != book, c.learns) << c.name;
  }
}

}  // namespace
