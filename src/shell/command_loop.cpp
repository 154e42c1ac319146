#include "shell/command_loop.h"

#include <cstring>
#include <string>
#include <thread>

#include "shell/dispatcher.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/input_reader.h"
#include "shell/thinking.h"
#include "shell/uci.h"

namespace {

// xboard: every line to the dispatcher, starting with `next`, until quit.
void runXboard(Engine& engine, std::string next) {
  Game& game = *engine.game;
  static char line[PathSize];
  do {
    if (!fitsLineBuffer(next)) {
      reportOverlongLine();
      continue;
    }
    const bool quit = next == "quit\n";
    std::memcpy(line, next.c_str(), next.size() + 1);
    dispatchCommand(engine, line);
    if (quit) return;
  } while (nextLine(game, next));
}

}  // namespace

void runCommandLoop(Engine& engine, std::FILE* in, bool uci) {
  Game& game = *engine.game;
  game.readsInput = true;
  game.inputEnded = false;
  game.pendingLines.clear();
  std::thread reader([&game, in] { readInput(game, in); });
  std::string first;
  if (uci) runUci(engine, "");
  else if (nextLine(game, first)) first == "uci\n" ? runUci(engine, first) : runXboard(engine, first);
  // End of input without quit ends the game as quit does.
  stopSearch(game);
  reader.join();
  game.readsInput = false;
}
