// Vendrake: a chess engine for xboard and UCI. Start-up, the command loop and teardown.

#include <cstdio>
#include <memory>

#include "shell/command_line.h"
#include "shell/command_loop.h"
#include "shell/configuration.h"
#include "shell/engine.h"
#include "shell/in_out.h"
#include "shell/position_runs.h"
#include "shell/signals.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action == StartAction::Exit) return commandLine.exitCode;
  installSignalHandlers();
  if (commandLine.action == StartAction::Bench) {
    // The build's signature: the default settings whatever the configuration says.
    auto engine = std::make_unique<Engine>();
    engine->voice = Voice::Uci;
    startEngine(*engine);
    const SearchMode mode = commandLine.benchClassic ? SearchMode::Classic : SearchMode::Strong;
    runBench(*engine, commandLine.benchDepth ? commandLine.benchDepth : benchDepth(mode), mode);
    return 0;
  }
  // UCI interfaces may be strict about what comes before uciok: no xboard start-up lines.
  const bool uci = commandLine.uci;

  if (!uci) std::printf("feature done=0\n");
  readConfiguration(!uci);
  auto engine = std::make_unique<Engine>();
  // The strong configuration speaks today's xboard: its features, done=1 among them,
  // answer protover 2.
  const bool extended = inOut.searchMode == SearchMode::Strong;
  engine->voice = uci ? Voice::Uci : (extended ? Voice::StrongXboard : Voice::ClassicXboard);
  inOut.debugLines = engine->voice == Voice::ClassicXboard;
  startEngine(*engine);
  if (engine->voice == Voice::ClassicXboard) std::printf("feature done=1\n");

  runCommandLoop(*engine, stdin, uci);
  return 0;
}
