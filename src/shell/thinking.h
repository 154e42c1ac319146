#pragma once
// xboard's searches: the request its protocol state makes, the engine's own move (book
// or search), pondering and analysis.

#include "board/types.h"
#include "shell/search_thread.h"

class Engine;
class Game;

// The limits the xboard state gives (post, output depth, analysis, the thinking lines),
// with no time yet.
SearchRequest xboardRequest(Game& game, int depthLimit);
// The side to move's clock as time, level and st left it.
MoveClock xboardClock(const Game& game);
// A book move (its line shown when post is on) into `move` and false, or true with a
// search started; `budget` is then the time to wait for it.
bool startThinking(Engine& engine, Move& move, const SearchRequest& request, MoveBudget& budget);
// Stops the search and takes its move (a legal one whenever there is one).
void finishThinking(Game& game, Move& move);
// Both halves, waiting out the budget.
void think(Engine& engine, Move& move, const SearchRequest& request);
// With a budget used as it is: the annotate and profile runs.
void think(Engine& engine, Move& move, int budgetMs, int depthLimit);
void startAnalysis(Game& game, int depthLimit);
void startPondering(Engine& engine, int depthLimit);
