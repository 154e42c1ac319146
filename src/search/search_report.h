#pragma once
// What a search tells its caller, as one plain record handed to the callback the
// caller installs in SearchLimits. The search formats nothing and prints nothing.

#include <functional>

#include "board/position.h"
#include "board/types.h"

constexpr int MaxPly = 64;

// Terminator words of principal variations: low byte 0xFF, high byte the reason.
constexpr Move PvQuiesce = 0x00FF;
constexpr Move PvNull = 0x01FF;
constexpr Move PvHash = 0x02FF;
constexpr Move PvMate = 0x03FF;
constexpr Move PvStalemate = 0x04FF;
constexpr Move PvRepetition = 0x05FF;
constexpr Move PvFifty = 0x06FF;
constexpr Move PvTablebase = 0x09FF;

constexpr int MateScore = 99999;
constexpr int MateBound = 49999;

enum class ReportKind {
  // A root move raised the best score inside the window: a thinking line.
  Line,
  // The root move about to be searched, with its number: UCI's currmove.
  CurrentMove,
  // The search is over: its best move, score and line (no line may have come before,
  // when the root answer came from the table).
  Finished
};

struct SearchReport {
  ReportKind kind = ReportKind::Line;
  int depth = 0;
  int selDepth = 0;
  // The root side to move's view, a mate in p plies as 99999 - p.
  int score = 0;
  int elapsedMs = 0;
  unsigned long long nodes = 0;
  unsigned tbHits = 0;
  // Table entries in use, per thousand.
  int hashFull = 0;
  // 1 for the best line, 2 for the next best..., of `lines` at this depth.
  int multiPv = 1;
  int lines = 1;
  // From the root, ended by a terminator word whose high byte says why the line ends.
  Move line[MaxPly + 1] = {PvQuiesce};
  Move bestMove = NoMove;
  Move ponderMove = NoMove;
  Move currentMove = NoMove;
  int currentMoveNumber = 0;
  // The root position, at rest while the callback runs: moves are read on it, and a
  // formatter that plays the line out does so on a copy.
  const Position* position = nullptr;
};

// Called on the searching thread; helper threads never report.
using SearchReporter = std::function<void(const SearchReport&)>;
