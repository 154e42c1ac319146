#pragma once
// The end-to-end cases, the same for the Linux and the Windows programs. Each case
// runs its programs one after the other in a fresh directory, each after writing
// its files there; each step interrupts, sends text and reads the lines it expects.
// In expected lines {n} is a time column (blanks and a number), {*} any text and
// "..." alone any lines up to the next expected one. In files, arguments and
// expected lines, {/} is the target's path separator and {dir} the directory as the
// target names it (Z:\tmp\... under wine).

#include <ostream>
#include <vector>

enum class E2eProgram { Engine, Generator };

struct E2eStep {
  bool interrupt = false;  // SIGINT; under wine the console's Ctrl-C
  const char* send = nullptr;
  const char* expect = nullptr;
};

struct E2eFile {
  const char* path;
  const char* content;
};

struct E2eRun {
  E2eProgram program = E2eProgram::Engine;
  std::vector<E2eFile> files;  // written before the program starts
  std::vector<const char*> arguments;
  std::vector<E2eStep> steps;
  int exitCode = 0;
  const char* errorHas = nullptr;  // text its standard error must hold
};

struct E2eCase {
  const char* name;
  std::vector<E2eRun> runs;
};

inline constexpr char E2eStartup[] =
    "feature done=0\nNo configuration file!\nHash entries = 2097152\nPawn Hash entries = 131072\nfeature done=1\n";

inline constexpr char E2eGames[] =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
    "[Event \"b\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1/2-1/2\n";

inline std::vector<E2eCase> e2eCases() {
  using P = E2eProgram;
  return {
      {"StartUp",
       {{P::Engine,
         {},
         {},
         {{.expect = E2eStartup},
          {.send = "xboard\nprotover 2\n",
           .expect = "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"\n"},
          {.send = "quit\n"}}}}},
      {"CommandLine",
       {{P::Engine, {}, {"--version"}, {{.expect = "Vendrake 2.28 Orv\n"}}},
        {P::Engine,
         {},
         {"--help"},
         {{.expect = "usage: vendrake [--uci] {*}\n...\n  --version {*}\n...\n  EGTB_PATH {*}\n...\n"
                     "      UCI NalimovPath, xboard egtpath nalimov DIRS\n..."}}},
        {P::Engine, {}, {"--bogus"}, {}, 2, "unknown option --bogus"}}},
      {"Perft",
       {{P::Engine,
         {},
         {},
         {{.expect = E2eStartup},
          {.send = "perft 4\n", .expect = "Startintg perft...\n...nodes=197281 time={n} sec\n"},
          {.send = "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\nperft 3\n",
           .expect = "Startintg perft...\n...nodes=97862 time={n} sec\n"},
          {.send = "quit\n"}}}}},
      {"SearchAnswersMove",
       {{P::Engine,
         {},
         {},
         {{.expect = E2eStartup},
          {.send = "new\nsd 6\ne2e4\n",
           .expect = "   4      25 {n}     1283  e7e5 b1c3 d7d6 g1f3 \n"
                     "   5       0 {n}     4555  e7e5 b1c3 b8c6 g1f3 g8f6 \n"
                     "   6      24 {n}    12345  e7e5 b1c3 b8c6 g1f3 g8f6 b2b3 \n"
                     "move e7e5\n"},
          {.send = "quit\n"}}}}},
      {"SetboardAndIllegalMove",
       {{P::Engine,
         {},
         {},
         {{.expect = E2eStartup},
          {.send = "force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\ne2e5\n",
           .expect = "...\nIllegal move:e2e5\n\n"},
          {.send = "go\n",
           .expect = "   1   99998 {n}        4  a1a8 #\nmove a1a8\n1-0 { black checkmated }\ncomputer mates\n"},
          {.send = "quit\n"}}}}},
      {"BookBuiltCheckedAndFollowed",
       {{P::Engine,
         {{"games.pgn", E2eGames}},
         {},
         {{.expect = E2eStartup},
          {.send = "mkbook games.pgn book.bin 10\n",
           .expect = "Games processed 0 (errors=0)\nGames processed 2 (errors=0)\n"},
          {.send = "chkbook\n", .expect = "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 \nerrors=0 of lines=1\n"},
          {.send = "quit\n"}}},
        {P::Engine,
         {{"vendrake.ini", "BOOK_PATH book.bin\nBOOKLEARNING 0\n"}},
         {},
         {{.expect = "...\nBook book.bin opened\nfeature done=1\n"},
          {.send = "new\nsd 4\ne2e4\n", .expect = "   0       0      0        0 (e7e5 100%)\nmove e7e5\n"},
          {.send = "g1f3\n", .expect = "   0       0      0        0 (b8c6 100%)\nmove b8c6\n"},
          {.send = "f1b5\n", .expect = "move a7a6\n"},
          {.send = "quit\n"}}}}},
      {"GeneratedTablesProbed",
       {{P::Generator, {}, {"-d", "tb", "kqk"}, {{.expect = "kqk {*}\ndone in {n} s\n"}}},
        {P::Generator, {}, {"-z", "-d", "tb", "krk"}, {{.expect = "krk {*}\ndone in {n} s\n"}}},
        {P::Engine,
         {{"vendrake.ini", "EGTB_PATH tb\n"}},
         {},
         {{.expect = "...\nEgtbs initializated(3)\nEgtb cache size 8M\nfeature done=1\n"},
          {.send = "force\nsetboard 8/8/8/4k3/8/8/8/KQ6 w - - 0 1\nsd 5\ngo\n",
           .expect = "   1   99981 {n}        4  b1e1  EGTB\n   1   99983 {n}       17  b1f1  EGTB\nmove b1f1\n"},
          {.send = "force\nsetboard 8/8/8/3k4/8/8/8/K6R w - - 0 1\ngo\n",
           .expect = "   1   99969 {n}        4  h1d1  EGTB\n   1   99971 {n}       12  h1e1  EGTB\nmove h1e1\n"},
          {.send = "quit\n"}}}}},
      // On Windows the paths hold \ and a drive letter; the configuration's lines end in CR LF.
      {"ConfigurationPaths",
       {{P::Generator, {}, {"-d", "{dir}{/}tb", "kqk"}, {{.expect = "kqk {*}\ndone in {n} s\n"}}},
        {P::Engine,
         {{"games.pgn", E2eGames}, {"books/.keep", ""}},
         {},
         {{.expect = E2eStartup},
          {.send = "mkbook games.pgn books{/}opening.bin 10\n", .expect = "...\nGames processed 2 (errors=0)\n"},
          {.send = "quit\n"}}},
        {P::Engine,
         {{"vendrake.ini", "# paths\r\nBOOK_PATH books{/}opening.bin\r\nEGTB_PATH none,{dir}{/}tb\r\n"}},
         {},
         {{.expect = "feature done=0\nHash entries = 2097152\nPawn Hash entries = 131072\nEgtbs initializated(3)\n"
                     "Egtb cache size 8M\nBook books{/}opening.bin opened\nfeature done=1\n"},
          {.send = "new\ne2e4\n", .expect = "   0       0      0        0 (e7e5 100%)\nmove e7e5\n"},
          {.send = "force\nsetboard 8/8/8/4k3/8/8/8/KQ6 w - - 0 1\nsd 5\ngo\n", .expect = "...\nmove b1f1\n"},
          {.send = "quit\n"}}}}},
      {"CrLfInput",
       {{P::Engine,
         {},
         {},
         {{.expect = E2eStartup},
          {.send = "new\r\nforce\r\ne2e4\r\nsd 3\r\ngo\r\n", .expect = "move e7e5\n"},
          {.send = "quit\r\n"}}}}},
      {"InterruptIgnored",
       {{P::Engine,
         {},
         {},
         {{.expect = E2eStartup},
          {.interrupt = true, .send = "perft 2\n", .expect = "Startintg perft...\n...nodes=400 time={n} sec\n"},
          {.interrupt = true, .send = "quit\n"}}}}},
  };
}

// Test names are the case names.
inline void PrintTo(const E2eCase& c, std::ostream* out) { *out << c.name; }
