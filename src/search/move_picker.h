#pragma once
// The staged move picker's per-ply record.

#include "board/movegen.h"
#include "board/types.h"

// Slots 0..4 hold the hash move and the four killer candidates; generated
// moves follow. Captures are counted by class before they are placed, so the
// three capture ranges together take one slot per capture and the quiet range
// one per quiet move: the record cannot overflow.
constexpr int PickerReserved = 5;
constexpr int PickerSlots = PickerReserved + 2 * MaxMoves;

// In the order the picker goes through them; the numbers show in the ord dump.
enum class PickStage {
  HashMove,
  PlaceCaptures,
  GoodCaptures,
  Killer1,
  Killer2,
  EvenCaptures,
  OldKiller1,  // the killers of two plies up
  OldKiller2,
  PlaceQuiets,
  Quiets,
  LosingCaptures,
  Done
};

struct MovePicker {
  PickStage stage = PickStage::HashMove;
  Move moves[PickerSlots];
  int scores[PickerSlots];
  // The transposition table's move for the node, or NoMove.
  Move hashMove = NoMove;
  int checkType = 0;
  int goodBegin = 0, goodEnd = 0;
  int evenBegin = 0, evenEnd = 0;
  int losingBegin = 0, losingEnd = 0;
  int quietBegin = 0, quietEnd = 0;
  // Next even capture to hand out.
  int evenNext = 0;
};
