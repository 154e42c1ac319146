#pragma once
// The one place where the search steps from a position into a child and back: every
// move the root, the node search and the quiescence search make goes through
// enterChild and leaveChild, and every null move through enterNullChild and
// leaveNullChild. Whatever must follow the board move by move (an evaluation's
// incremental state, such as a network's accumulators) is updated here and nowhere
// else. Quiescence plies may go deeper than MaxPly.

#include "board/keys.h"
#include "board/make_move.h"
#include "eval/nnue_evaluate.h"
#include "search/search_tree.h"

// Makes undo.move (pseudo-legal) and returns the make result. The mover's king may be
// left attacked: the caller tests that and leaves the child again. Strong mode's net
// follows the move (classic mode never reads it).
inline unsigned enterChild(SearchTree& tree, UndoRecord& undo) {
  const unsigned result = makeMove(*tree.position, undo);
  if (tree.limits.mode == SearchMode::Strong) networkMoveMade(*tree.evaluation, *tree.position, undo);
  return result;
}

inline void leaveChild(SearchTree& tree, UndoRecord& undo) {
  unmakeMove(*tree.position, undo);
  if (tree.limits.mode == SearchMode::Strong) networkMoveUnmade(*tree.evaluation);
}

// The side to move passes: the en-passant right goes and the code turns over.
struct NullMove {
  unsigned epSquare;
  std::uint64_t code;
};

inline NullMove enterNullChild(SearchTree& tree) {
  Position& p = *tree.position;
  NullMove saved{p.epSquare, p.code};
  if (p.epSquare) {
    p.code ^= epKey(p.epSquare);
    p.epSquare = 0;
  }
  p.side ^= 1;
  p.code = ~p.code;
  return saved;
}

inline void leaveNullChild(SearchTree& tree, const NullMove& saved) {
  Position& p = *tree.position;
  p.side ^= 1;
  p.epSquare = saved.epSquare;
  p.code = saved.code;
}
