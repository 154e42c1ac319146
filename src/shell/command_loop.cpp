#include "shell/command_loop.h"

#include <cstring>
#include <string>
#include <thread>

#include "shell/dispatcher.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/input_reader.h"
#include "shell/thinking.h"

void runCommandLoop(Game& game, std::FILE* in) {
  game.readsInput = true;
  game.inputEnded = false;
  game.pendingLines.clear();
  std::thread reader([&game, in] { readInput(game, in); });
  static char line[PathSize];
  std::string next;
  while (nextLine(game, next)) {
    if (next.empty()) {
      reportOverlongLine();
      continue;
    }
    const bool quit = next == "quit\n";
    std::memcpy(line, next.c_str(), next.size() + 1);
    dispatchCommand(game, line);
    if (quit) break;
  }
  // End of input without quit ends the game as quit does.
  stopSearch(game);
  reader.join();
  game.readsInput = false;
}
