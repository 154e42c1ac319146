#pragma once
// Strong mode's pruning and reduction rules near the leaves, each a named helper that
// the node search calls at its step.

#include "board/position.h"
#include "board/types.h"

// Reverse futility: a shallow node whose evaluation stands this far above beta keeps it.
bool reverseFutilityPrunes(int depth, int eval, int beta, bool improving);
// Razoring: how far below alpha a shallow node's evaluation sends it to the quiescence search.
int razorMargin(int depth);
// Quiet moves tried before the rest are left out near the leaves.
int lateMoveLimit(int depth, bool improving);
// Futility: a quiet move that cannot lift the evaluation to alpha.
bool futileQuiet(int depth, int eval, int alpha);
// Late-move reduction by depth and move number, before the node's adjustments.
int baseReduction(int depth, int moveCount);
// The exchange a quiet move starts on its destination, in material units.
int quietExchange(const Position& p, Move move);
bool isCapture(const Position& p, Move move);
