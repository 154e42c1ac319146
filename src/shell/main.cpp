// Vendrake: an xboard chess engine. Start-up, the command loop and teardown.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "book/book.h"
#include "egtb/tablebases.h"
#include "eval/pawn_table.h"
#include "search/trans_table.h"
#include "shell/dispatcher.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/thinking.h"

namespace {

// xboard ends its engines with SIGTERM; a book being rewritten is finished first.
extern "C" void onTerminate(int) {
  if (deferExitForBookWrite(openingBook)) return;
  std::signal(SIGTERM, SIG_DFL);
  std::raise(SIGTERM);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // xboard interrupts its engines on every move unless told otherwise.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, onTerminate);

  std::printf("feature done=0\n");
  readConfiguration("vendrake.ini");
  transTable = new TransTable(inOut.hashMb);
  pawnTable = new PawnTable(inOut.pawnHashMb);
  if (inOut.egtbPath[0]) tablebases = new Tablebases(inOut.egtbPath, inOut.egtbCacheMb);
  if (inOut.bookPath[0]) {
    if (open(openingBook, inOut.bookPath) == 0) std::printf("Book %s opened\n", inOut.bookPath);
    else std::printf("Can't open book file %s\n", inOut.bookPath);
  }
  auto game = std::make_unique<Game>();
  std::printf("feature done=1\n");

  static char line[PathSize];
  while (std::fgets(line, sizeof line, stdin)) {
    dispatchCommand(*game, line);
    if (std::strcmp(line, "quit\n") == 0) break;
  }
  // End of input without quit ends the game as quit does.
  stopSearch(*game);

  delete tablebases;
  tablebases = nullptr;
  delete pawnTable;
  pawnTable = nullptr;
  delete transTable;
  transTable = nullptr;
  return 0;
}
