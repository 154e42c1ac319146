#pragma once
// What the search reports, as the protocols show it: xboard thinking lines, UCI info
// lines, bestmove, and the ord command's listing.

#include "board/position.h"
#include "search/search_report.h"

class SearchTree;

// How a line shows the score: White's view with mates as 100000 - plies, or the
// engine's view with mates as 100000 + moves, as xboard reads them; or a UCI info line.
enum class ThinkingStyle { ClassicXboard, EngineView, Uci };

// A reporter that prints each report at once, in one write: the main thread may print
// while the search thread reports, and a line written in pieces could be cut by the other's.
// Under UCI every search prints a scored line: one that printed none ends with one.
SearchReporter printReports(ThinkingStyle style);
void printReport(const SearchReport& report, ThinkingStyle style);
// The score as the line shows it.
int shownScore(const Position& position, int score, ThinkingStyle style);
// "bestmove M [ponder P]"; a move word that is no move prints 0000.
void printBestMove(Position& position, Move best, Move ponder);
// The picker's order at the root, "%s (%d)" per move with its stage.
void printOrdering(SearchTree& tree);
