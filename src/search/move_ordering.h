#pragma once
// The staged move picker, killers and history.

#include "search/search_tree.h"

// Score of a slot already handed out.
constexpr int PickedMark = -100000000;
// History counters saturate here, so quiet scores stay far from overflow.
constexpr int HistoryCap = 1 << 30;

// Picker source codes returned by nextMove; 0 means no move is left.
constexpr int FromHash = 1;
constexpr int FromGoodCapture = 2;
constexpr int FromKiller1 = 3;
constexpr int FromKiller2 = 4;
constexpr int FromEvenCapture = 5;
constexpr int FromOldKiller1 = 6;
constexpr int FromOldKiller2 = 7;
constexpr int FromQuiet = 9;
constexpr int FromLosingCapture = 10;

// Starts the ply's picker over: `hashMove` may be NoMove, `checkType` is inCheck of the side to move.
void startPicking(MovePicker& picker, Move hashMove, int checkType);
int nextMove(SearchTree& tree, int ply, Move& out);
void updateKillersAndHistory(SearchTree& tree, Move move, int depth, int ply);
// Strong mode: the quiet move that cut off or was best gains in the history and becomes
// a killer; the quiet moves tried before it lose.
void rewardQuiet(SearchTree& tree, Move move, int depth, int ply, const Move* triedQuiets, int triedCount);
void resetKillersAndHistory(SearchTree& tree);
// The picker's order at the root position, each move with the stage the picker is in
// after handing it out; returns how many of at most `room` moves it wrote.
int rootOrdering(SearchTree& tree, Move* moves, int* stages, int room);
