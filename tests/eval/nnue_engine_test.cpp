// The engine with a net file it cannot use: one line says why, and it plays on with the built-in net.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/engine_process.h"

namespace {

// Starts the engine binary in a scratch directory with a net file that is too short or absent,
// once in xboard mode and once in UCI mode. Both tests read the engine's output up to an expected
// word, check the complaint and a move, then expect a clean exit after "quit".
std::string scratch(const char* name) {
  const std::string dir = testing::TempDir() + name;
  std::string command = "mkdir -p " + dir;
  EXPECT_EQ(std::system(command.c_str()), 0);
  return dir;
}

// A file that cannot be opened gives an empty string, which then fails the comparison with the
// expected message.
std::string contents(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool sawLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

TEST(NnueEngine, XboardNamesABadNetFileOnceAndPlays) {
  const std::string dir = scratch("nnue-xboard");
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before the engine starts.
  std::ofstream(dir + "/vendrake.ini") << "SEARCH_MODE strong\nEVAL_FILE short.nnue\n";
  std::ofstream(dir + "/short.nnue") << "VDRKNN";
  EngineProcess engine({VENDRAKE_BINARY}, dir, dir + "/errors.txt");
  engine.sendLine("xboard");
  engine.sendLine("new");
  engine.sendLine("sd 5");
  engine.sendLine("e2e4");
  EXPECT_TRUE(sawLineStarting(engine.readUntil("move "), "move "));
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(), 0);
  // Comparing the whole file shows that the complaint is printed once and nothing else is. The six
  // bytes are the length of "VDRKNN".
  EXPECT_EQ(contents(dir + "/errors.txt"),
            "Net file short.nnue is too short for a net file (6 bytes): the built-in net is used\n");
}

TEST(NnueEngine, UciEvalFileSaysWhyAndPlays) {
  const std::string dir = scratch("nnue-uci");
  EngineProcess engine({VENDRAKE_BINARY, "--uci"}, dir);
  engine.sendLine("uci");
  engine.readUntil("uciok");
  engine.sendLine("setoption name SearchMode value strong");
  engine.sendLine("setoption name EvalFile value nosuch.nnue");
  engine.sendLine("isready");
  const std::vector<std::string> lines = engine.readUntil("readyok");
  EXPECT_TRUE(sawLineStarting(lines, "info string Net file nosuch.nnue cannot be opened: the built-in net is used"));
  // After the bad name, both valid choices must search without any further "info string" line, so
  // the earlier complaint does not linger.
  for (const char* choice : {"none", "builtin"}) {
    engine.sendLine(std::string("setoption name EvalFile value ") + choice);
    engine.sendLine("position startpos moves e2e4");
    engine.sendLine("go depth 6");
    const std::vector<std::string> search = engine.readUntil("bestmove");
    EXPECT_FALSE(sawLineStarting(search, "info string")) << choice;
    EXPECT_TRUE(sawLineStarting(search, "bestmove ")) << choice;
  }
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(), 0);
}
