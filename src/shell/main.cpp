// Vendrake: an xboard chess engine. Start-up, the command loop and teardown.

#include <cstdio>
#include <cstring>
#include <memory>

#include "book/book.h"
#include "egtb/tablebases.h"
#include "eval/pawn_table.h"
#include "search/trans_table.h"
#include "shell/command_line.h"
#include "shell/dispatcher.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/signals.h"
#include "shell/thinking.h"

namespace {

// Interfaces on Windows and pipes through other tools end lines with CR LF.
void dropCarriageReturn(char* line) {
  const std::size_t n = std::strlen(line);
  if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
    line[n - 2] = '\n';
    line[n - 1] = 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action == StartAction::Exit) return commandLine.exitCode;
  installSignalHandlers();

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
    dropCarriageReturn(line);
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
