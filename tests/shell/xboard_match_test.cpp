// A real interface: short headless xboard matches against fairymax. Skipped
// when xboard, xvfb-run or fairymax are not installed (CI installs them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

// The shell's test command decides, and system gives 0 just when it succeeds. The path goes in
// unquoted, so it must be free of spaces and shell characters.
bool installed(const char* path) { return std::system((std::string("test -x ") + path).c_str()) == 0; }

// The text of the PGN as it stands: ending is what the last braces of the game hold, such as the
// reason for a win.
struct GameRecord {
  std::string white, result, ending;
};

// Tags fill g line by line until a line that ends in a braced comment and a result closes the
// game. A game without such a line is not returned, so the count checked by the test falls short.
std::vector<GameRecord> readGames(const std::string& pgn) {
  std::vector<GameRecord> games;
  std::istringstream in(pgn);
  std::string line;
  GameRecord g;
  // The re delimiter is needed because the pattern itself contains a bracket followed by a quote,
  // which would end a plain raw string. [White "X"] gives White in m[1] and X in m[2].
  const std::regex tag(R"re(^\[(\w+) "(.*)"\])re");
  // Anchored at the end of the line, so a comment in the middle of the moves doesn't close the
  // game. "{Black resigns} 1-0" gives "Black resigns" in m[1].
  const std::regex ending(R"re(\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$)re");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_search(line, m, tag)) {
      if (m[1] == "White") g.white = m[2];
      if (m[1] == "Result") g.result = m[2];
    } else if (std::regex_search(line, m, ending)) {
      g.ending = m[1];
      games.push_back(g);
      // Starting afresh keeps the tags of one game out of the next.
      g = GameRecord{};
    }
  }
  return games;
}

// Plays `games` games with pondering on or off, Vendrake speaking xboard or, through
// polyglot, UCI; returns the PGN and the xboard debug log.
void playMatch(const std::string& dir, int games, bool ponder, bool uci, std::string& pgn, std::string& log) {
  // writeFile makes no directories, so the caller must have created engine and home before this.
  writeFile(dir + "/engine/vendrake.ini", "HASH_SIZE 16\n");
  // The filter drops computer and result lines before they reach fairymax. Line buffering matters:
  // with grep's block buffering a command would sit in the pipe while both sides wait. The ignored
  // interrupt is inherited by the two programs started here.
  writeFile(dir + "/peer.sh",
            "#!/bin/bash\ntrap '' INT\ngrep --line-buffered -v -E '^(computer|result)( |$)' | /usr/games/fairymax\n");
  // The single quotes keep the binary and --uci together as one value of -fcp when the shell
  // splits the command.
  const std::string engine = uci ? "'" VENDRAKE_BINARY " --uci' -fUCI" : VENDRAKE_BINARY;
  // HOME lies in the scratch directory, which keeps the user's own settings out of the match, and
  // timeout ends a match that hangs after 600 seconds.
  std::string cmd = "cd " + dir + " && chmod +x peer.sh && PATH=$PATH:/usr/games HOME=" + dir +
                    "/home timeout 600 xvfb-run -a /usr/games/xboard -noGUI -mg " + std::to_string(games) +
                    " -mps 40 -tc 0:15 -inc 0 -fcp " + engine + " -fd " + dir + "/engine -scp " + dir +
                    "/peer.sh -sd " + dir + (ponder ? " -ponder" : " -xponder") +
                    " -autoflag -xexit -saveSettingsOnExit false -soundProgram true -sgf " + dir +
                    "/games.pgn -debug -nameOfDebugFile " + dir + "/debug.log > " + dir + "/xboard.out 2>&1";
  (void)std::system(cmd.c_str());
  // The exit status is ignored; a match that never ran leaves no PGN, which reads as an empty
  // string and fails the game count in the test.
  pgn = readFile(dir + "/games.pgn");
  log = readFile(dir + "/debug.log");
}

// The engine's own game-end claim for a PGN result, as it prints it.
bool claimAgrees(const std::string& log, const GameRecord& g) {
  // Pairs of the text the engine prints and the result the PGN must then carry. Vendrake is
  // started with -fcp, so its output stands in the log after "<first : ".
  static const char* claims[][2] = {{"1-0 { black checkmated }", "1-0"}, {"0-1 { white checkmated }", "0-1"},
                                    {"1/2-1/2 { stalemate }", "1/2-1/2"}, {"1/2-1/2 { triple repeat }", "1/2-1/2"},
                                    {"1/2-1/2 { 50 moves rule }", "1/2-1/2"}, {"0-1 { white resigns }", "0-1"},
                                    {"1-0 { black resigns }", "1-0"}};
  for (auto& c : claims)
    if (log.find(std::string("<first : ") + c[0]) != std::string::npos && g.result != c[1]) return false;
  // A log without any of these claims also agrees, as the game may have been ended by the other
  // side or by xboard.
  return true;
}

TEST(ThreadsXboardMatch, GamesAgainstFairymaxEndByTheRules) {
  // xvfb-run is looked up in the PATH, the other two at the fixed places that playMatch uses.
  if (!installed("/usr/games/xboard") || !installed("/usr/games/fairymax") || std::system("command -v xvfb-run >/dev/null") != 0)
    GTEST_SKIP() << "xboard, xvfb-run or fairymax not installed";
  struct Setup {
    bool ponder, uci;
    int games;
  } setups[] = {{false, false, 1}, {true, false, 1}, {false, true, 2}};
  for (const Setup& setup : setups) {
    // A missing polyglot is a failure and not a skip, and the setups without UCI still count.
    if (setup.uci && !installed("/usr/games/polyglot")) {
      ADD_FAILURE() << "polyglot not installed";
      continue;
    }
    const bool ponder = setup.ponder;
    std::string dir = makeScratchDir();
    (void)std::system(("mkdir -p " + dir + "/engine " + dir + "/home").c_str());
    std::string pgn, log;
    playMatch(dir, setup.games, ponder, setup.uci, pgn, log);
    std::vector<GameRecord> games = readGames(pgn);
    ASSERT_EQ(games.size(), static_cast<std::size_t>(setup.games))
        << "ponder " << ponder << " uci " << setup.uci << "\n" << readFile(dir + "/xboard.out") << pgn;
    for (const GameRecord& g : games) {
      const std::string game = "White " + g.white + ", " + g.result + " {" + g.ending + "}";
      EXPECT_NE(g.result, "*") << game;
      // fairymax may lose on time on a loaded machine; Vendrake must not.
      const bool vendrakeWhite = g.white.find("Vendrake") != std::string::npos;
      // The winner on time is named, so with Vendrake as White "White wins on time" means that
      // fairymax overstepped. Such a game says nothing about the rules and is passed over.
      const bool peerFlagged = g.ending == (vendrakeWhite ? "White wins on time" : "Black wins on time");
      if (peerFlagged) continue;
      // The engines' own claims ("triple repeat", "50 moves rule", "Draw by fifty move rule") and xboard's adjudications.
      const std::regex byRule("mate|repetition|repeat|50|fifty|resign|insufficient|material|perpetual|bare king|trivial draw",
                              std::regex::icase);
      EXPECT_TRUE(std::regex_search(g.ending, byRule)) << game;
      // "time" is among the faults because the other side's time losses were skipped above: what
      // still matches is Vendrake's own.
      const std::regex fault("time|illegal|false|crash|exit|disconnect|forfeit", std::regex::icase);
      EXPECT_FALSE(std::regex_search(g.ending, fault)) << game;
      EXPECT_TRUE(claimAgrees(log, g)) << game;
    }
    EXPECT_EQ(log.find("Illegal move"), std::string::npos);
    (void)std::system(("rm -rf " + dir).c_str());
  }
}

}  // namespace
