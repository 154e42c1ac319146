#pragma once
// Iterative deepening, aspiration windows and the root search.

#include "search/search_policy.h"
#include "search/search_tree.h"

// Half-widths of the aspiration windows, then the full window.
constexpr int AspirationWidths[4] = {33, 99, 166, 266};

// Runs the search the limits ask for (classic or strong).
void iterate(SearchTree& tree);
void aspirate(SearchTree& tree, int previous, int flags);
int rootSearch(SearchTree& tree, int depth, int alpha, int beta, int flags, int fifty);
// One strong iteration loop on a tree whose inputs are set; helper threads run it too.
// Returns the depth of the last iteration it ran.
int iterateStrong(SearchTree& tree);
// The reply the last reported line expects after `best`; NoMove when it has none.
Move ponderMoveOf(const SearchTree& tree, Move best);
