#pragma once
// The principal-variation alpha-beta search below the root.

#include "search/search_tree.h"

// Copies `move` and the child's line up to its terminator into `line`
// (room for MaxPly words); an overlong line is cut with a quiescence terminator.
void extendLine(Move* line, Move move, const Move* childLine);

int search(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv);
