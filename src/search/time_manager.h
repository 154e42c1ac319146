#pragma once
// Strong mode's time use: a target for the move and a hard limit, from the clock.

struct ClockState {
  int timeMs = 0;           // the engine's remaining time
  int incrementMs = 0;      // added after each move
  int movesPerControl = 0;  // 0: all the remaining moves
  int movesPlayed = 0;      // the engine's moves so far in this game
  int moveTimeMs = 0;       // a fixed time per move (st), 0 when none
};

struct TimePlan {
  int softMs = 0;  // no new iteration once (a share of) this has passed
  int hardMs = 0;  // the search stops here whatever it is doing
};

// Keeps a reserve for the interface's overhead, so that the clock never runs out.
TimePlan planTime(const ClockState& clock);
