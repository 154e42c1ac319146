#pragma once
// Thinking lines on standard output, all through one report.

#include "board/make_move.h"
#include "board/position.h"

// How a line shows the score: White's view with mates as 100000 - plies, or the
// engine's view with mates as 100000 + moves, as xboard reads them; or a UCI info line.
enum class ThinkingStyle { ClassicXboard, EngineView, Uci };

class SearchTree;

struct ThinkingReport {
  int depth = 0;
  int score = 0;  // the root side to move's view, mates as 99999 - plies
  int elapsedMs = 0;
  unsigned long long nodes = 0;
  UndoRecord* line = nullptr;  // played out on the position while printed, then taken back
  int selDepth = 0;
  unsigned tbHits = 0;
};

void reportThinking(Position& position, const ThinkingReport& report, ThinkingStyle style);
// The score as the line shows it.
int shownScore(const Position& position, int score, ThinkingStyle style);
// On long UCI searches, the root move about to be searched and its number.
void reportCurrentMove(SearchTree& tree, Move move, int number);
// "bestmove M [ponder P]"; a move word that is no move prints 0000.
void printBestMove(Position& position, Move best, Move ponder);
