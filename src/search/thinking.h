#pragma once
// One thinking line on standard output.

#include "board/make_move.h"
#include "board/position.h"

// Plays the line out on the position while printing and takes it back after.
void printThinking(Position& position, int depth, int score, int elapsedMs, unsigned nodes, UndoRecord* line);
