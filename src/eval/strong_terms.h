#pragma once
// Terms the strong search adds to the evaluation: the mobility of the pieces and
// the pressure on the enemy king's surroundings. White's view, centipawns.

#include "board/position.h"

int strongTerms(const Position& position);
