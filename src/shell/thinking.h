#pragma once
// Time allocation and the search threads: the engine's own move, pondering, analysis.

#include "board/types.h"

class Game;

int allocateTime(const Game& game, int timeMs);
// Book move or search result; a no-move word only when the side to move has no legal move.
void think(Game& game, Move& move, int budgetMs, int depthLimit);
// think in two halves, for a caller that reads input meanwhile: false when the book
// gave `move` at once, true when a search thread runs until finishThinking takes its move.
bool startThinking(Game& game, Move& move, int budgetMs, int depthLimit);
void finishThinking(Game& game, Move& move);
void stopSearch(Game& game);
struct SearchLimits;
// A search on the game's position with the caller's limits, on the search thread.
void startSearchWith(Game& game, const SearchLimits& limits);
void startAnalysis(Game& game, int depthLimit);
void startPondering(Game& game, int depthLimit);
