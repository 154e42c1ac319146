/*
 * Keeps a stack of hidden-layer sums in step with the moves made, and puts off the arithmetic
 * until a score is wanted. nnuePush records just the changed pieces and the occupied squares, and
 * nnuePop steps back to the entry below, whose sums are still there. nnueAccumulator walks down to
 * a computed entry and replays the changes upward, or sums the whole board when that takes fewer
 * rows. Pushes and pops must pair up, because top and overflow are the only record of the depth.
 */
#include "eval/nnue_accumulator.h"

#include <bit>

#include "eval/nnue_kernels.h"

namespace {

constexpr int KingSlot = 0;
constexpr int ShortRookSlot = 6;
constexpr int LongRookSlot = 5;

// Weights lie input by input, so a row starts at feature * 256. A White piece of type 1 on square
// 12 is input 12 for White (offset 3072) and 384 + (12 ^ 56) = 436 for Black (offset 111616).
// Types must count from 1.
const std::int16_t* rowOf(const Network& net, int perspective, const PieceChange& c) {
  return net.featureWeights + nnueFeature(perspective, c.colour, c.type, c.square) * NnueHidden;
}

// Does no bounds check: each list has room for two, and moveDelta appends at most two to either.
void change(PieceChange* list, int& count, int colour, unsigned type, unsigned square) {
  list[count++] = PieceChange{static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(type & 31),
                              static_cast<std::uint8_t>(square & 63)};
}

// One entry from the one below it.
void applyDelta(const Network& net, const Accumulator& from, const FeatureDelta& d, Accumulator& to) {
  const NnueKernels& k = nnueKernels();
  for (int perspective = 0; perspective < 2; ++perspective) {
    const std::int16_t* add[2];
    const std::int16_t* sub[2];
    for (int i = 0; i < d.addedCount; ++i) add[i] = rowOf(net, perspective, d.added[i]);
    for (int i = 0; i < d.removedCount; ++i) sub[i] = rowOf(net, perspective, d.removed[i]);
    k.update(to.values[perspective], from.values[perspective], add, d.addedCount, sub, d.removedCount);
  }
}

}  // namespace

FeatureDelta moveDelta(const Position& after, const UndoRecord& undo) {
  FeatureDelta d;
  // The move is already made, so the side to move is the opponent and the mover is the other
  // colour.
  const int own = static_cast<int>(after.side) ^ 1, enemy = own ^ 1;
  const Move m = undo.move;
  if (isCastling(m)) {
    const bool isShort = m == CastleShort;
    const unsigned back = own == White ? 0 : 56;
    change(d.removed, d.removedCount, own, King, back + 4);
    change(d.added, d.addedCount, own, King, after.slotSquare[own][KingSlot]);
    change(d.removed, d.removedCount, own, Rook, back + (isShort ? 7 : 0));
    change(d.added, d.addedCount, own, Rook, after.slotSquare[own][isShort ? ShortRookSlot : LongRookSlot]);
    return d;
  }
  const unsigned to = static_cast<unsigned>(moveTo(m));
  const unsigned moved = isPromotion(m) ? Pawn : after.slotType[own][moveSlot(m)];
  const unsigned arrived = isPromotion(m) ? promotionType(m) : moved;
  change(d.removed, d.removedCount, own, moved, undo.from);
  change(d.added, d.addedCount, own, arrived, to);
  if (undo.capturedSlot < 16) {
    // An en passant victim stands one rank behind the target: White arriving on 43 removes the
    // pawn on 35.
    const unsigned square = isEnPassant(m) ? (own == White ? to - 8 : to + 8) : to;
    change(d.removed, d.removedCount, enemy, undo.capturedType, square);
  }
  return d;
}

void refreshAccumulator(const Network& net, const Position& p, Accumulator& acc) {
  const NnueKernels& k = nnueKernels();
  for (int perspective = 0; perspective < 2; ++perspective) {
    // Rows are added a handful at a time: a full board takes a few passes.
    constexpr int Batch = 8;
    const std::int16_t* rows[Batch];
    int n = 0;
    bool first = true;
    // The first pass starts from the bias and later ones add to acc in place, so 20 pieces take
    // passes of 8, 8 and 4.
    auto flush = [&] {
      k.update(acc.values[perspective], first ? net.featureBias : acc.values[perspective], rows, n, nullptr, 0);
      first = false;
      n = 0;
    };
    for (int colour = 0; colour < 2; ++colour)
      for (int slot = 0; slot < 16; ++slot) {
        if (!slotLive(p, colour, slot)) continue;
        const PieceChange c{static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(p.slotType[colour][slot]),
                            static_cast<std::uint8_t>(p.slotSquare[colour][slot] & 63)};
        rows[n++] = rowOf(net, perspective, c);
        if (n == Batch) flush();
      }
    // An empty board still needs one pass to write the bias; with exactly 8, 16, 24 or 32 pieces
    // nothing is left over.
    if (n > 0 || first) flush();
  }
}

void nnueReset(NnueStack& s, const Position& position) {
  s.top = 0;
  s.overflow = 0;
  s.occupancy[0] = occupied(position);
  s.computed[0] = s.net != nullptr;
  if (s.net) refreshAccumulator(*s.net, position, s.accumulators[0]);
}

void nnuePush(NnueStack& s, const Position& after, const UndoRecord& undo) {
  // top stops at 254, which keeps entry 255 free as scratch space. Further moves are only counted,
  // and nnuePop takes that count down before it touches top.
  if (s.overflow > 0 || s.top + 2 >= NnueStackSize) {
    ++s.overflow;
    return;
  }
  ++s.top;
  s.deltas[s.top] = moveDelta(after, undo);
  s.occupancy[s.top] = occupied(after);
  s.computed[s.top] = false;
}

void nnuePop(NnueStack& s) {
  if (s.overflow > 0)
    --s.overflow;
  else if (s.top > 0)
    --s.top;
}

const Accumulator& nnueAccumulator(NnueStack& s, const Position& position) {
  const Network& net = *s.net;
  if (s.overflow > 0) {
    // Past the stack's end the entry above the top serves as scratch space.
    Accumulator& scratch = s.accumulators[NnueStackSize - 1];
    refreshAccumulator(net, position, scratch);
    s.computed[NnueStackSize - 1] = false;
    return scratch;
  }
  const int top = s.top;
  // Different occupied squares prove that the entry stands for another position, as after
  // useNetwork sets occupancy[0] to 0. The new occupancy is stored so that the next call can reuse
  // the result.
  if (s.occupancy[top] != occupied(position)) {
    s.occupancy[top] = occupied(position);
    refreshAccumulator(net, position, s.accumulators[top]);
    s.computed[top] = true;
    return s.accumulators[top];
  }
  if (s.computed[top]) return s.accumulators[top];
  // Each changed piece costs one row per side; a refresh costs one per piece on the board.
  int base = top, cost = 0;
  const int refreshCost = std::popcount(occupied(position));
  while (base > 0 && !s.computed[base] && cost <= refreshCost) {
    cost += s.deltas[base].addedCount + s.deltas[base].removedCount;
    --base;
  }
  // The walk can stop at the bottom without a computed entry, or reach one at too high a cost, so
  // both are tested. With 30 pieces, a quiet move and a capture above a computed entry cost 2 + 3
  // = 5 rows and are replayed.
  if (!s.computed[base] || cost > refreshCost) {
    refreshAccumulator(net, position, s.accumulators[top]);
  } else {
    // Going upward fills every entry on the way, so after a pop the sibling moves start from a
    // computed one.
    for (int i = base + 1; i <= top; ++i) {
      applyDelta(net, s.accumulators[i - 1], s.deltas[i], s.accumulators[i]);
      s.computed[i] = true;
    }
  }
  s.computed[top] = true;
  return s.accumulators[top];
}
