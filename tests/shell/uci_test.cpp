// UCI sessions through the real binary: identification, positions, time controls,
// stop and ponderhit, options, bad input, and book learning from a finished game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/move.h"
#include "board/position.h"
#include "book/polyglot.h"
#include "protocol_session.h"
#include "shell/skill.h"
#include "support/engine_process.h"

namespace {

// The whole reply to uci, in the order the engine must print it: a new, renamed or reordered
// option has to be changed here too. The Elo limits come from MinElo and MaxElo, so they follow
// those constants by themselves, and the default equals the maximum. Sessions pass this text
// through lit because the rest of what they expect is a regular expression.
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
    "option name UCI_Chess960 type check default false\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name Move Overhead type spin default 0 min 0 max 5000\n"
    "option name Skill Level type spin default 20 min 0 max 20\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default " + std::to_string(MaxElo) + " min " + std::to_string(MinElo) + " max " +
    std::to_string(MaxElo) + "\n"
    "option name EvalFile type string default builtin\n"
    "option name Clear Hash type button\n"
    "uciok\n";

// Matches zero or more info lines. Because it also matches nothing, a session that uses it passes
// whether or not the search reports before its move. [^\n]* keeps each repetition within one line.
const std::string Info = R"((info [^\n]*\n)*)";
// `move` is itself a pattern, and the non-capturing group keeps its alternatives together: with
// "a2a3|b1c3" both choices need the "bestmove " in front. The raw string that follows starts with
// the parenthesis that closes this group. The ponder move is optional, since not each search has a
// predicted reply to offer.
std::string best(const std::string& move) {
  return Info + "bestmove (?:" + move + R"()( ponder [a-h][1-8][a-h][1-8][qrbn]?)?\n)";
}

// The lines of a depth under MultiPV `count`.
std::string linesAt(int depth, int count = 3) {
  // The pieces are joined without Info between them, so the lines of a depth must be consecutive
  // and complete. linesAt(1) + linesAt(2) accepts multipv 1, 2, 3 at depth 1 and then the same
  // three at depth 2, and nothing in between.
  std::string out;
  // The multipv number counts from 1, so a missing line or one out of order breaks the match.
  for (int line = 1; line <= count; ++line)
    out += "info depth " + std::to_string(depth) + R"( seldepth \d+ multipv )" + std::to_string(line) + R"( [^\n]*\n)";
  return out;
}

// White's king has one move, after which Black mates: Ra8-a1.
const std::string OneMoveThenMated = "position fen r5k1/8/8/8/8/8/1r6/7K w - - 0 1";

// Runs each session to its end even if an earlier one fails: the check is an EXPECT, and the name
// in its message tells which session it was.
void runAll(const std::vector<Session>& sessions) {
  for (const Session& s : sessions) {
    // An empty text means that the session went as expected; otherwise it describes the
    // difference.
    std::string fault = runSession(s);
    EXPECT_TRUE(fault.empty()) << s.name << "\n" << fault;
  }
}

// Each session gives the lines to send and a pattern for the output. Lines that start with @ are
// not sent to the engine but steer the session: @until waits for an output line and @sleep lets
// time pass. Waiting for bestmove before quit matters, because quit could otherwise cut the search
// short before it has answered.
TEST(ThreadsUci, ScriptedSessionsGetTheirAnswers) {
  // Starts the engine in UCI mode from the command line. The session "uci as the first line
  // chooses the protocol" leaves it out on purpose, so there the engine has to choose by its
  // input.
  const std::vector<std::string> uci = {"--uci"};
  const char* ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\n";
  // Several expectations prove a state indirectly. After the illegal e2e5 the answer must be a
  // Black move, which shows that e2e4 was played and d2d4 was not. After the broken FEN, b1b8 can
  // only come from the position before it. With the halfmove clock at 99, one quiet move brings it
  // to 100, which is fifty moves by each side, so the scores must be 0. In the mated position h1g1
  // is forced and a8a1 mates, hence mate -1 for White and mate 1 once Black is to move.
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
      {"the FEN's halfmove clock counts toward the fifty moves: every queen move draws",
       {"position fen 4k3/8/8/8/8/8/8/4K2Q w - - 99 80", "go depth 3", "@until bestmove", "quit"},
       R"((info depth [^\n]* score cp 0 [^\n]*\n)+bestmove [eh]1[a-h][1-8]\n)", 10000, ini, uci},
      {"with no legal move go infinite and go ponder still wait for stop and ponderhit",
       {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go infinite", "isready", "@until readyok", "stop",
        "@until bestmove", "go ponder", "isready", "@until readyok", "ponderhit", "@until bestmove", "quit"},
       lit("info string no legal move\nreadyok\nbestmove 0000\ninfo string no legal move\nreadyok\nbestmove 0000\n"),
       10000, ini, uci},
      {"Skill Level 0 searches one ply, four lines, and plays one of them",
       {"setoption name Skill Level value 0", "go wtime 10000 btime 10000", "@until bestmove", "quit"},
       linesAt(1, 4) + best("[a-h][1-8][a-h][1-8]"), 10000, ini, uci},
      {"MultiPV gives each depth its lines, best first",
       {"setoption name MultiPV value 3", "go depth 2", "@until bestmove", "quit"},
       linesAt(1) + linesAt(2) + best("[a-h][1-8][a-h][1-8]"), 10000, ini, uci},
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
  // One book serves all cases: its bytes are kept here and written afresh for each engine, so that
  // learning in one case cannot affect the next.
  std::string book;
  {
    // The maker gets no --uci, because mkbook is used here in the xboard protocol. The block
    // around it ends its life early, and its scratch directory goes with it, so the book must be
    // read before the closing brace.
    EngineProcess maker("HASH_SIZE 4\nPAWN_HASH_SIZE 1\n",
                        {{"games.pgn", "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n"}});
    maker.readUntil("feature done=1");
    maker.sendLine("mkbook games.pgn book.bin 8");
    // mkbook reports the number of games it has read; waiting for that line confirms that the
    // single game was taken.
    maker.readUntil("Games processed 1");
    maker.sendLine("quit");
    // The file is read only after the process has ended, when nothing can still be writing to it.
    maker.wait();
    book = readFile(maker.dir + "/book.bin");
  }
  // Without a book the comparisons below would compare nothing with nothing, so the test stops
  // here.
  ASSERT_FALSE(book.empty());
  // The first two cases reach the same position with Black to move and differ only in how it was
  // given: by moves from the start or as a FEN. That isolates the rule that a set-up position
  // teaches nothing. The third starts properly but has no result on the board.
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
    // With the book switched off for play, the engine has to find its move by searching. Learning
    // is a separate option, BookLearning, which stays at its default of true.
    e.sendLine("setoption name OwnBook value false");
    for (const std::string& l : c.lines) e.sendLine(l);
    std::vector<std::string> out = e.readUntil("bestmove");
    if (c.learns) {
      // After f2f3 e7e5 g2g4 the queen mates on h4, so this very move ends the game. Any other
      // move would leave the game open, and the book check below would then fail for a reason that
      // has nothing to do with learning.
      EXPECT_EQ(out.back(), "bestmove d8h4") << c.name;
    }
    e.sendLine("quit");
    EXPECT_EQ(e.wait(), 0) << c.name;
    // Compares bytes after the exit, so a book that is saved only on quit counts as well. The
    // check works both ways: the finished game must change the file, and the other two must leave
    // it as it was.
    EXPECT_EQ(readFile(e.dir + "/book.bin") != book, c.learns) << c.name;
  }
}

// go perft, d and bench, as users of other engines type them; Chess960 castling.
TEST(Uci, ConsoleCommandsAndChess960) {
  const char* ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\n";
  const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  // Some numbers can be checked by hand. At depth 1 each root move counts 1, so twenty lines give
  // 20. With the clock at 7 and White's move number 30, h1h2 gives "8 30": the clock rises by one,
  // but the number waits for Black's move, and the rook's departure costs the castling right. In
  // the last session e1h1 castles, leaving Black its 20 first moves; with Chess960 off, the same
  // text is a king moving onto its own rook and is refused.
  const std::vector<Session> sessions = {
      {"go perft splits the count by root move", {"go perft 1", "go perft 0", "quit"},
       "((a2a3|a2a4|b1a3|b1c3|b2b3|b2b4|c2c3|c2c4|d2d3|d2d4|e2e3|e2e4|f2f3|f2f4|g1f3|g1h3|g2g3|g2g4|h2h3|h2h4): 1\n){20}"
       "\nNodes searched: 20\n\ninfo string go perft needs a depth from 1 to 20\n",
       10000, ini, {"--uci"}},
      {"go perft counts Kiwipete", {"position fen " + kiwipete, "go perft 3", "quit"},
       "([a-h][1-8][a-h][1-8][qrbn]?: \\d+\n){48}\nNodes searched: 97862\n\n", 10000, ini, {"--uci"}},
      {"d shows the board and its FEN", {"position startpos moves e2e4", "d", "quit"},
       std::string(R"(( \+---[^\n]*\n \|[^\n]*\n){8} \+---[^\n]*\n   a   b[^\n]*\n\n)") +
           lit("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n") + "Key: [0-9A-F]{16}\n",
       10000, ini, {"--uci"}},
      {"d counts the FEN's halfmove clock and move number on",
       {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 7 30 moves h1h2", "d", "quit"},
       std::string(R"(( \+---[^\n]*\n \|[^\n]*\n){8} \+---[^\n]*\n   a   b[^\n]*\n\n)") +
           lit("Fen: 4k3/8/8/8/8/8/7R/4K3 b - - 8 30\n") + "Key: [0-9A-F]{16}\n",
       10000, ini, {"--uci"}},
      // Counts from an independent move generator (python-chess); castling fields as
      // Shredder-FEN files, the king between its rooks or beside one.
      {"go perft counts Chess960 positions",
       {"setoption name UCI_Chess960 value true",
        "position fen 2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", "go perft 3",
        "position fen b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", "go perft 3", "quit"},
       "([a-h][1-8][a-h][1-8]: \\d+\n){21}\nNodes searched: 18002\n\n([a-h][1-8][a-h][1-8]: \\d+\n){20}\n"
       "Nodes searched: 10471\n\n",
       10000, ini, {"--uci"}},
      {"castling as the king taking its rook in Chess960 only",
       {"setoption name UCI_Chess960 value true", "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1 moves e1h1",
        "go perft 1", "setoption name UCI_Chess960 value false",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1 moves e1h1", "quit"},
       "([a-h][1-8][a-h][1-8]: 1\n){20}\nNodes searched: 20\n\n" +
           lit("info string Illegal move e1h1: the moves stop before it\n"),
       10000, ini, {"--uci"}},
  };
  for (const Session& s : sessions) {
    const std::string fault = runSession(s);
    EXPECT_TRUE(fault.empty()) << s.name << "\n" << fault;
  }
}

// The node total of bench is the build's: the same from the command line and under UCI,
// whatever the configuration.
TEST(Uci, BenchGivesTheSameNodesEverywhere) {
  // Cuts the number out of the bench report: the label is 18 characters long, and the number runs
  // from there to the end of the line. The result stays a text, as it is only compared; "none"
  // stands for a report without the label.
  auto nodes = [](const std::string& out) {
    const std::size_t at = out.find("Nodes searched  : ");
    return at == std::string::npos ? std::string("none") : out.substr(at + 18, out.find('\n', at) - at - 18);
  };
  // The configuration asks for the classic search, two threads and a larger hash on purpose: bench
  // has to set its own conditions, and the report below must still say strong.
  EngineProcess line("HASH_SIZE 64\nSEARCH_MODE classic\nTHREADS 2\n", {}, {"bench", "5"});
  const std::string fromCommandLine = line.readAll();
  EXPECT_EQ(line.wait(), 0);
  EXPECT_NE(fromCommandLine.find("Search mode     : strong\nDepth           : 5\nPositions       : 65\n"),
            std::string::npos)
      << fromCommandLine;
  EngineProcess uci("HASH_SIZE 8\n", {}, {"--uci"});
  uci.sendLine("bench 5 strong");
  uci.sendLine("quit");
  // Reads until the engine closes its output, so the whole report is collected before the exit
  // status is asked for.
  const std::string fromUci = uci.readAll();
  EXPECT_EQ(uci.wait(), 0);
  EXPECT_EQ(nodes(fromUci), nodes(fromCommandLine));
  // Two reports without a total would both give "none" and pass the comparison above, so this
  // makes sure that a number was found.
  EXPECT_NE(nodes(fromUci), "none");
  // A depth that is no number ends the program with status 2 and leaves standard output empty. The
  // null configuration means that no vendrake.ini is written at all.
  EngineProcess bad(nullptr, {}, {"bench", "deep"});
  EXPECT_EQ(bad.readAll(), "");
  EXPECT_EQ(bad.wait(), 2);
}

// A Polyglot book named by BookFile plays its move; a file that is no book says so once.
TEST(ThreadsUci, PolyglotBooksAndFilesThatAreNoBook) {
  Position start;
  setFromFen(start, StartFen);
  Move e4 = NoMove;
  // The move must be resolved on the start position before it can be encoded, as the book stores
  // it in Polyglot's own form. A result of 0 means that the text was accepted.
  ASSERT_EQ(textToMove(start, "e2e4", e4), 0);
  unsigned char entry[PolyglotEntrySize];
  // The single entry belongs to the start position, so e2e4 is the only move the book can offer
  // there.
  encodePolyglotEntry({polyglotKey(start), polyglotMove(start, e4), 1, 0}, entry);
  // The entry is binary and may contain zero bytes, so the string is built with an explicit
  // length.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"book.bin", std::string(reinterpret_cast<const char*>(entry), sizeof entry)},
      {"notes.txt", "these are not moves\n"}};
  EngineProcess e("HASH_SIZE 4\nPAWN_HASH_SIZE 1\n", files, {"--uci"});
  // The text file is named first and must be refused; the real book then follows in the same
  // process, which shows that the failed attempt does not block a later one.
  for (const char* l : {"setoption name BookFile value notes.txt", "setoption name BookFile value book.bin",
                        "setoption name OwnBook value true", "position startpos", "go movetime 1000"})
    e.sendLine(l);
  const std::vector<std::string> lines = e.readUntil("bestmove");
  const std::vector<std::string> expected = {
      "info string book notes.txt is not an opening book: neither a Vendrake book nor a Polyglot .bin",
      "info string book move", "bestmove e2e4"};
  // Compares all lines and not just the last, so a second complaint about notes.txt or any info
  // line from a search would fail the test.
  EXPECT_EQ(lines, expected);
  e.sendLine("quit");
  EXPECT_EQ(e.wait(), 0);
}

}  // namespace
