#pragma once
// The principal-variation alpha-beta search below the root.

#include "board/make_move.h"
#include "search/search_policy.h"
#include "search/search_tree.h"

// Copies `move` and the child's line up to its terminator into `line`
// (room for MaxPly words); an overlong line is cut with a quiescence terminator.
void extendLine(Move* line, Move move, const Move* childLine);

// One node at ss->ply (1 for the root's children) with ss->fifty set: returns its score
// and, with CollectPv, leaves its line in ss->pv.
template <class P>
int searchNode(SearchTree& tree, StackEntry* ss, int depth, int alpha, int beta, int flags);

// The move loop's steps, shared by the root and the nodes below it.
// Enters the child of `move` and fills the ply's entry and the child's fifty-move count;
// false, with the move taken back, when it leaves the mover's king attacked or takes a
// king (a set-up position may leave the king of the side not to move in check).
bool enterLegalChild(SearchTree& tree, StackEntry* ss, Move move, unsigned checkBit, UndoRecord& undo,
                     unsigned& result);
// The child's score for the mover: with `scout` a null window first, then the full
// window when the score lands inside it. A reduction searches the scout shallower
// first and repeats it at full depth when it beats alpha. The child's line is in (ss + 1)->pv.
template <class P>
int searchChild(SearchTree& tree, StackEntry* ss, int depth, int alpha, int beta, int flags, bool scout,
                int reduction = 0);
