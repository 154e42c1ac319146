#pragma once
// One search at a time on the game's search thread, started alike for both protocols:
// the book first, the time from the clock, the search mode and threads from the options.

#include <functional>

#include "search/search_tree.h"
#include "shell/time_allocation.h"

class Engine;
class Game;

enum class TimeUse {
  None,    // no time limit: analysis, infinite, depth or node limits alone
  Clock,   // from the clock, by allocateTime
  Budget,  // a budget used as it is (the operator's runs)
};

struct SearchRequest {
  // The front-end's part: depth and node limits, root moves, analysis or ponder, reports.
  SearchLimits limits;
  TimeUse time = TimeUse::None;
  MoveClock clock;   // TimeUse::Clock
  int budgetMs = 0;  // TimeUse::Budget
};

struct SearchOutcome {
  Move best = NoMove;
  Move ponder = NoMove;
  int score = 0;
};

// A book move for the side to move from whichever book is open, when OwnBook is on.
bool bookMove(Engine& engine, Move& move);
// The book's moves for the position with their shares, as a thinking line.
void printBookMoves(Engine& engine);
// Completes the limits and prepares the game's search tree; the answer is the budget,
// whose hard limit the caller waits for before it stops the search (0: no limit).
MoveBudget prepareRequest(Game& game, const SearchRequest& request);
// prepareRequest, then iterative deepening on the search thread.
MoveBudget startSearch(Game& game, const SearchRequest& request);
// Runs `body` on the search thread; one search thread at a time.
void startSearchThread(Game& game, std::function<void()> body);
// Stops and joins the search, keeps its score for the resignation rule and gives a
// legal move: the search's, or the first root move or legal move when it has none.
SearchOutcome finishSearch(Game& game);
// Stops and joins the running search thread, if any.
void stopSearch(Game& game);
