#pragma once
// Make and unmake, incremental in every representation of the position.

#include "board/position.h"

struct UndoRecord {
  Move move;
  unsigned from;
  unsigned capturedSlot;
  unsigned capturedType;
  unsigned oldCastle;
  unsigned oldEpSquare;
  std::uint64_t oldCode;
  std::uint32_t oldPawnCode;
};

// Plays record.move (pseudo-legal) and returns the Move* result bits.
unsigned makeMove(Position& position, UndoRecord& record);
void unmakeMove(Position& position, const UndoRecord& record);
