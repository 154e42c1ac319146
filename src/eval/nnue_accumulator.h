#pragma once
// The first layer of the network kept up to date as moves are made and taken back:
// one entry per move on a stack, each holding the features the move changed and,
// once an evaluation asked for it, both sides' accumulators.

#include <cstdint>
#include <memory>

#include "board/make_move.h"
#include "board/position.h"
#include "eval/nnue_network.h"

// The input of a piece as `perspective` sees it: own pieces first, the board turned
// over for Black.
constexpr int nnueFeature(int perspective, int colour, unsigned type, int square) {
  return (colour == perspective ? 0 : 384) + static_cast<int>(type - 1) * 64 +
         (perspective == White ? square : square ^ 56);
}

struct alignas(64) Accumulator {
  alignas(64) std::int16_t values[2][NnueHidden];  // by perspective
};

// A piece put on or taken off a square.
struct PieceChange {
  std::uint8_t colour, type, square;
};

// What one move changed: at most two pieces off and two on (castling).
struct FeatureDelta {
  PieceChange removed[2], added[2];
  int removedCount = 0, addedCount = 0;
};

// Deeper than any search line, quiescence included; beyond it entries are not kept
// and the evaluation refreshes.
constexpr int NnueStackSize = 256;

struct NnueStack {
  const Network* net = nullptr;
  Accumulator accumulators[NnueStackSize];
  FeatureDelta deltas[NnueStackSize];
  bool computed[NnueStackSize] = {};
  // The occupied squares each entry stands for: a position that does not match is refreshed.
  Bitboard occupancy[NnueStackSize] = {};
  int top = 0;
  // Moves pushed beyond the stack's end.
  int overflow = 0;
};

// The changes of the move in `undo`, which has just been made on `after`.
FeatureDelta moveDelta(const Position& after, const UndoRecord& undo);
// Both accumulators of `position` computed from scratch.
void refreshAccumulator(const Network& net, const Position& position, Accumulator& acc);

// The stack starts again at `position`, refreshed.
void nnueReset(NnueStack& stack, const Position& position);
// After makeMove on `after`; a null move pushes nothing.
void nnuePush(NnueStack& stack, const Position& after, const UndoRecord& undo);
// After unmakeMove.
void nnuePop(NnueStack& stack);
// The accumulators of the stack's top, brought up to date from the nearest computed entry
// below it, or refreshed where that is cheaper or the entry does not match `position`.
const Accumulator& nnueAccumulator(NnueStack& stack, const Position& position);
