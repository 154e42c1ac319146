#pragma once
// The time for one move, from the clock as either protocol gives it: the same clock
// gives the same budget under xboard and UCI.

#include "search/search_tree.h"

struct MoveClock {
  int timeMs = 0;       // the side to move's remaining time
  int incrementMs = 0;  // added after each move
  int movesToGo = 0;    // moves to the next control, this one included; 0: all the rest
  int moveTimeMs = 0;   // a fixed time per move, 0 when none
};

struct MoveBudget {
  int softMs = 0;  // strong mode: no new iteration once (a share of) this has passed
  int hardMs = 0;  // the search stops here whatever it is doing
};

// Classic mode divides the clock by the moves to go plus one (or by 40) and adds four
// fifths of the increment, never more than half of the time left; strong mode keeps a
// reserve and plans a target and a limit. `overheadMs` comes off the clock first.
MoveBudget allocateTime(const MoveClock& clock, SearchMode mode, int overheadMs);
