#pragma once
// The board as UCI console users know it from other engines: perft split by root
// move (go perft) and a diagram with the FEN (d).

#include "board/position.h"

// Each legal root move with its leaves to `depth`, then "Nodes searched: N".
void printPerftDivide(Position& position, int depth);
// The board from White's side, then its FEN and key.
void printDiagram(const Position& position, int halfmoveClock, int fullmoveNumber);
