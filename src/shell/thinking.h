#pragma once
// Time allocation and the search threads: the engine's own move, pondering, analysis.

#include "board/types.h"

class Game;

int allocateTime(const Game& game, int timeMs);
// Book move or search result; a no-move word only when the side to move has no legal move.
void think(Game& game, Move& move, int budgetMs, int depthLimit);
void stopSearch(Game& game);
void startAnalysis(Game& game, int depthLimit);
void startPondering(Game& game, int depthLimit);
