#pragma once
// The network's score of a position, and the context's hooks for the search: a
// context with a net keeps its accumulators in step with the moves made on its position.

#include <memory>

#include "eval/evaluation.h"
#include "eval/nnue_accumulator.h"

// The context evaluates with `net` from now on (null: the hand-made evaluation).
void useNetwork(Evaluation& evaluation, std::shared_ptr<const Network> net);
inline bool usesNetwork(const Evaluation& evaluation) { return evaluation.network != nullptr; }

// The search starts on `position`; after each makeMove and unmakeMove of the search.
void networkStart(Evaluation& evaluation, const Position& position);
inline void networkMoveMade(Evaluation& evaluation, const Position& after, const UndoRecord& undo) {
  if (evaluation.nnue) nnuePush(*evaluation.nnue, after, undo);
}
inline void networkMoveUnmade(Evaluation& evaluation) {
  if (evaluation.nnue) nnuePop(*evaluation.nnue);
}

// Centipawns from the side to move's view; the context must use a net.
int networkEvaluate(Evaluation& evaluation, const Position& position);
// The output for given accumulators, side to move `side`.
int networkOutput(const Network& net, const Accumulator& acc, int side);
// The same score computed in floating point from the net's weights, without the accumulators.
double networkReference(const Network& net, const Position& position);
