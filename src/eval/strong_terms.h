#pragma once
// Terms the strong search adds to the evaluation: the mobility of the pieces, the
// pressure on the enemy king's surroundings, passed pawns with a free way ahead and
// threats on the enemy's pieces.
// White's view, centipawns.

#include "eval/evaluation.h"

// Reads the attack maps: the evaluation must have been made for the same position.
int strongTerms(const Evaluation& evaluation);
