#pragma once
// Thinking lines on standard output, all through one report.

#include "board/make_move.h"
#include "board/position.h"

// How a line shows the score: White's view with mates as 100000 - plies, or the
// engine's view with mates as 100000 + moves, as xboard reads them.
enum class ThinkingStyle { ClassicXboard, EngineView };

struct ThinkingReport {
  int depth = 0;
  int score = 0;  // the root side to move's view, mates as 99999 - plies
  int elapsedMs = 0;
  unsigned long long nodes = 0;
  UndoRecord* line = nullptr;  // played out on the position while printed, then taken back
};

void reportThinking(Position& position, const ThinkingReport& report, ThinkingStyle style);
// The score as the line shows it.
int shownScore(const Position& position, int score, ThinkingStyle style);
