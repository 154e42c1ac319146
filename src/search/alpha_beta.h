#pragma once
// The principal-variation alpha-beta search below the root.

#include "search/search_policy.h"
#include "search/search_tree.h"

// Copies `move` and the child's line up to its terminator into `line`
// (room for MaxPly words); an overlong line is cut with a quiescence terminator.
void extendLine(Move* line, Move move, const Move* childLine);

// The classic search of one node: a null move its only pruning, no reductions.
int search(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv);
template <class P>
int searchNode(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, Move* pv);

// The move loop's steps, shared by the root and the nodes below it.
// Makes `move` at `ply` and fills the ply's record; false, with the move taken back,
// when it leaves the mover's king attacked or takes a king (a set-up position may
// leave the king of the side not to move in check). `fifty` becomes the child's count.
bool enterChild(SearchTree& tree, int ply, Move move, unsigned checkBit, UndoRecord& undo, unsigned& result,
                int& fifty);
// Takes back a move that enterChild made.
void leaveChild(SearchTree& tree, const UndoRecord& undo);
// The child's score for the mover: with `scout` a null window first, then the full
// window when the score lands inside it. A reduction searches the scout shallower
// first and repeats it at full depth when it beats alpha.
template <class P>
int searchChild(SearchTree& tree, int sign, int depth, int alpha, int beta, int flags, int fifty, int ply, bool scout,
                Move* line, int reduction = 0);
