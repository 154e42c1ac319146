// libFuzzer target: lines of any bytes through the real command loop (its reader
// thread included, xboard or UCI after a first line uci) on one game. Searches stay shallow: the session starts with a
// depth of 2 and no clock, and lines that would raise either, or run the long
// operator commands, are left out.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "shell/command_loop.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "../protocol_state.h"

namespace {

// setoption could point the book, which learns, at any file; UCI's bench and go perft run
// for many seconds under the sanitizers.
constexpr const char* LeftOut[] = {"sd", "st", "time", "level", "perft", "profile", "testeval", "annotate",
                                    "mkbook", "chkbook", "setoption", "bench", "go perft"};

bool leftOut(const std::string& line) {
  // UCI reads words, so blanks before a command count as nothing.
  const std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string::npos) return false;
  for (const char* prefix : LeftOut)
    if (line.compare(start, std::strlen(prefix), prefix) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string session;
  const char* bytes = reinterpret_cast<const char*>(data);
  for (std::size_t at = 0; at < size;) {
    const void* nl = std::memchr(bytes + at, '\n', size - at);
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes) + 1 : size;
    std::string line(bytes + at, end - at);
    if (!leftOut(line)) session += line;
    at = end;
  }
  resetProtocolState({.timeMs = 0, .depthLimit = 3, .bookLearning = 0});
  static Engine* engine = [] {
    inOut.hashMb = 4;
    inOut.pawnHashMb = 1;
    auto* e = new Engine();
    startEngine(*e);
    return e;
  }();
  newGame(*engine->game, nullptr);
  std::FILE* in = fmemopen(session.data(), session.size(), "rb");
  if (!in) return 0;
  runCommandLoop(*engine, in, false);
  std::fclose(in);
  return 0;
}
