// Vendrake: an xboard chess engine. Start-up, the command loop and teardown.

#include <cstdio>
#include <cstring>
#include <memory>

#include "book/book.h"
#include "egtb/tablebases.h"
#include "eval/pawn_table.h"
#include "search/trans_table.h"
#include "shell/command_line.h"
#include "shell/command_loop.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/signals.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action == StartAction::Exit) return commandLine.exitCode;
  installSignalHandlers();
  // UCI interfaces may be strict about what comes before uciok: no xboard start-up lines.
  const bool uci = commandLine.uci;

  if (!uci) std::printf("feature done=0\n");
  readConfiguration("vendrake.ini", !uci);
  applyEvalFile(uci);
  transTable = new TransTable(inOut.hashMb, !uci);
  pawnTable = new PawnTable(inOut.pawnHashMb, !uci);
  if (inOut.egtbPath[0]) tablebases = new Tablebases(inOut.egtbPath, inOut.egtbCacheMb, !uci);
  if (inOut.bookPath[0]) {
    const bool opened = open(openingBook, inOut.bookPath) == 0;
    if (!uci) std::printf(opened ? "Book %s opened\n" : "Can't open book file %s\n", inOut.bookPath);
  }
  auto game = std::make_unique<Game>();
  if (!uci) std::printf("feature done=1\n");

  runCommandLoop(*game, stdin, uci);

  delete tablebases;
  tablebases = nullptr;
  delete pawnTable;
  pawnTable = nullptr;
  delete transTable;
  transTable = nullptr;
  return 0;
}
