#pragma once
// SAN move text to move codes.

#include "board/position.h"

// SAN token to move code for the side to move; `position` is not changed.
// 0 with `move` set; -3 first character starts no move; -1 no piece can make
// the move (or malformed text); 1 castling not possible. Of the pieces that
// fit the text, the first whose move leaves its own king safe is taken, so a
// disambiguation that a pin makes unnecessary may be left out; when none is
// safe, the first that can make the move at all is taken.
int parseSan(const Position& position, const char* text, Move& move);
