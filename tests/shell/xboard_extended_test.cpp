// The extended xboard protocol of the strong configuration, through the real binary:
// features in answer to protover 2, ping in order, the settings commands, errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol_session.h"

namespace {

// The fixed features must match exactly, while the options only have to be well formed, one or
// more in any order: a check with 0 or 1, a spin with three integers, and so on. feature done=1
// has to close the list. The raw string uses the delimiter re because the pattern itself contains
// a parenthesis followed by a quote, which would end a plain one.
const std::string Features =
    lit("feature ping=1 setboard=1 playother=0 san=0 usermove=0 time=1 draw=0 sigint=0 sigterm=0 reuse=1 "
        "analyze=1 colors=1 ics=0 name=0 pause=0 nps=0 memory=1 smp=1\n"
        "feature myname=\"Vendrake 2.28 Orv\" variants=\"normal,fischerandom\" egt=\"nalimov\"\n") +
    R"re((feature option="[A-Za-z_]+ -(check [01]|spin -?\d+ -?\d+ -?\d+|combo [^"\n]*|file [^"\n]*|button)"\n)+)re" +
    lit("feature done=1\n");
// Thinking output that may be absent: an analysis stopped early may not have printed a line yet.
const std::string Lines = "(" + ThinkingLines + ")?";

// Takes each session by value, because the configuration and the start-up line are filled in on
// the copy before it runs.
void runAll(const std::vector<Session>& sessions) {
  for (Session s : sessions) {
    // A session that left its configuration at the default gets StrongIni; one that names its own
    // keeps it. The comparison is by content, so writing out the default text counts as leaving it
    // unset.
    if (std::string(s.ini) == Session{}.ini) s.ini = StrongIni;
    s.startUp = "feature done=0";
    const std::string fault = runSession(s);
    EXPECT_TRUE(fault.empty()) << s.name << "\n" << fault;
  }
}

TEST(ThreadsExtendedXboard, SessionsGetTheirAnswers) {
  // In the MultiPV pattern, \2 repeats the depth captured from the first line, so a line of depth
  // 3 must be followed by another of depth 3. In the fischerandom session g1h1 is legal only if
  // O-O really put the king on g1, and after new the same O-O is an unknown command. From a clock
  // of 99, one quiet move reaches 100 and ends the game by the fifty-move rule. The sd 2 session
  // waits for a line of depth 5, which an analysis bound by sd would never print.
  const std::vector<Session> sessions = {
      {"start-up says done=0 and nothing more on standard output", {"quit"}, "", 5000,
       "SEARCH_MODE strong\nBOOK_PATH missing.bin\nEGTB_PATH missing-directory\n"},
      {"protover 2 answers with every feature, done=1 last", {"xboard", "protover 2", "quit"}, Features},
      {"lines that need no answer get none",
       {"xboard", "protover 1", "accepted ping", "rejected sigterm", "computer", "name Some One", "random",
        "otim 100", "ics -", ".", "hint", "bk", "variant normal", "memory 8", "egtpath nalimov missing-directory",
        "option Move_Overhead=20", "option Clear_Hash", "option OwnBook=0", "quit"},
       ""},
      {"pings are answered in order, after the engine's move when it thinks",
       {"ping 1", "new", "nopost", "st 0.3", "e2e4", "ping 2", "@until pong 2", "quit"},
       "pong 1\nmove [a-h][1-8][a-h][1-8]\npong 2\n"},
      {"go plays the side to move, after new as after force",
       {"new", "nopost", "st 0.2", "go", "@until move", "force", "e7e5", "go", "@until move", "quit"},
       "move [a-h][1-8][a-h][1-8]\nmove [a-h][1-8][a-h][1-8]\n"},
      {"a ping during analysis is answered at once",
       {"post", "analyze", "@sleep 200", "ping 3", "@until pong 3", "exit", "quit"},
       Lines + "pong 3\n" + Lines},
      {"MultiPV set through option shows that many lines in analysis",
       {"option MultiPV=2", "post", "analyze", "@sleep 300", "exit", "quit"},
       // Each depth's two lines together; a depth that the exit cut short may end with one.
       R"(( +(\d+) +-?\d+ +\d+ +\d+  [^\n]*\n +\2 +-?\d+ +\d+ +\d+  [^\n]*\n)+( +\d+ [^\n]*\n)?)", 10000,
       "SEARCH_MODE strong\nHASH_SIZE 4\nMINOUT 4\n"},
      {"variant fischerandom takes castling as O-O, new ends it",
       {"variant fischerandom", "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1", "force", "O-O",
        "e7e5", "g1h1", "new", "O-O", "variant crazyhouse", "quit"},
       lit("Error (unknown command): O-O\nError (unsupported variant): variant crazyhouse\n")},
      {"setboard's halfmove clock counts toward the fifty moves: every move draws, and the engine says so",
       {"force", "setboard 4k3/8/8/8/8/8/8/4K2Q w - - 99 80", "post", "sd 3", "go", "@until move", "quit"},
       R"(( +\d+ +0 +\d+ +\d+  [^\n]*\n)+move [eh]1[a-h][1-8]\n)" + lit("1/2-1/2 { 50 moves rule }\n"), 10000,
       "SEARCH_MODE strong\nHASH_SIZE 4\nMINOUT 1\n"},
      {"a game end is its result and comment alone",
       {"force", "setboard 7k/8/6K1/8/8/8/8/1Q6 w - -", "nopost", "go", "@until 1-0", "quit"},
       lit("move b1b8\n1-0 { black checkmated }\n")},
      {"analysis goes deeper than sd, which is for the engine's own moves",
       {"sd 2", "post", "analyze", "@until    5 ", "exit", "quit"},
       R"(( +[1-4] +-?\d+ +\d+ +\d+  [^\n]*\n)*   5 [^\n]*\n)" + Lines, 20000, "SEARCH_MODE strong\nHASH_SIZE 4\nMINOUT 1\n"},
      {"unknown commands, bad values and illegal moves are errors",
       {"frob nicate", "memory lots", "egtpath syzygy /tmp", "option Nope=1", "option NalimovCache=x",
        "option OwnBook=2", "option SearchMode=fast", "e2e5", "quit"},
       lit("Error (unknown command): frob nicate\n"
           "Error (bad memory size): memory lots\n"
           "Error (unsupported tablebases): egtpath syzygy /tmp\n"
           "Error (unknown option): option Nope=1\n"
           "Error (NalimovCache must be a number from 0 to 2047, not 'x'): option NalimovCache=x\n"
           "Error (OwnBook must be 1 or 0, not '2'): option OwnBook=2\n"
           "Error (SearchMode must be classic or strong, not 'fast'): option SearchMode=fast\n"
           "Illegal move: e2e5\n")},
  };
  runAll(sessions);
}

// OwnBook set through option: the book's move, then a search of the engine's own.
TEST(ThreadsExtendedXboard, OptionsTakeEffect) {
  // The parentheses are escaped because they are part of the printed line. e7e5 has 100% as it is
  // the only reply to e2e4 in the game the book is made from.
  const std::string bookLine = R"( +0 +0 +0 +0 \(e7e5 100%\)\n)";
  // The same move is played twice, before and after OwnBook=0. The first answer must come with the
  // book line, the second with thinking lines, so the option is seen to act within one running
  // engine. The pattern at the front takes up whatever mkbook prints.
  const std::vector<Session> sessions = {
      {"OwnBook=0 leaves the book alone",
       {"mkbook games.pgn book.bin 4", "@until Games processed", "new", "post", "sd 5", "e2e4", "@until move",
        "option OwnBook=0", "new", "e2e4", "@until move", "quit"},
       R"(([^\n]*\n)*)" + bookLine + "move e7e5\n" + ThinkingLines + R"(move [a-h][1-8][a-h][1-8]\n)"},
  };
  for (Session s : sessions) {
    s.ini = StrongIni;
    s.startUp = "feature done=0";
    // mkbook reads this game from the engine's working directory, so the file must be there before
    // the session begins.
    s.files = {{"games.pgn", "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n"}};
    const std::string fault = runSession(s);
    EXPECT_TRUE(fault.empty()) << s.name << "\n" << fault;
  }
}

}  // namespace
