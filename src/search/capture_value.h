#pragma once
// What a capture wins by the exchange on its square: one reckoning for the move
// picker and the quiescence search.

#include "board/position.h"

// In material units.
struct CaptureTerms {
  int gain;            // what is taken, with a promotion's gain
  int occupant;        // what then stands on the square, for the opponent to take
  unsigned moverUnit;  // the mover's share of its own side's attack word
};

// False for an under-promotion and for a slot without a piece: neither is weighed.
bool describeCapture(const Position& position, Move move, CaptureTerms& terms);
// The exchange result; an ordinary capture of an undefended piece wins it outright.
int captureExchange(const Position& position, Move move, const CaptureTerms& terms);
