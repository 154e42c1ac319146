#pragma once
// Capture-only search at the leaves of the alpha-beta search.

#include "search/search_policy.h"
#include "search/search_tree.h"

// Below any listed capture score: marks an entry already searched.
constexpr int QuiesceMark = -10000;

// Captures worth searching with their exchange scores (x100); returns the count.
int buildCaptureList(SearchTree& tree, Move* moves, int* scores, int best, int materialBalance);
// The quiescence search: sign +1 with White to move, -1 with Black; qdepth 0 at the top.
int quiesce(SearchTree& tree, int sign, int alpha, int beta, int qdepth);
// `ply` is the distance from the root, for mate scores in the table.
template <class P>
int quiesce(SearchTree& tree, int sign, int alpha, int beta, int qdepth, int ply);
