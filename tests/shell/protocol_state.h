#pragma once
// Puts the protocol state back to a fresh engine's, so that each case starts alike.

#include "shell/game.h"
#include "shell/in_out.h"

struct ProtocolStart {
  int timeMs = 60000;
  int depthLimit = 64;
  int bookLearning = 1;
};

inline void resetProtocolState(const ProtocolStart& start = {}) {
  inOut.ownRating = inOut.oppRating = -1;
  inOut.timeMs = start.timeMs;
  inOut.engineColour = Black;
  inOut.depthLimit = start.depthLimit;
  inOut.ponder = 0;
  inOut.post = 1;
  inOut.mode = ModePlay;
  inOut.result = 2;
  inOut.incrementMs = 0;
  inOut.movesPerControl = 0;
  inOut.bookLearning = start.bookLearning;
  inOut.moveTimeMs = 0;
}
