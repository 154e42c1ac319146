#pragma once
// Cache of pawn-structure scores, keyed by the position's pawnCode.

#include <cstdint>

struct PawnEntry {
  std::uint64_t pawns;  // both colours' pawns; 0 = empty
  std::uint8_t phases;  // phaseB * 16 + phaseW
  std::int16_t score;   // White's view
  std::uint16_t colours;  // which of the squares in `pawns` hold White pawns (set by the evaluation)
};

class PawnTable {
 public:
  // Prints "Pawn Hash entries = N"; on allocation failure it has no entries.
  explicit PawnTable(unsigned megabytes);
  ~PawnTable();
  PawnTable(const PawnTable&) = delete;
  PawnTable& operator=(const PawnTable&) = delete;

  PawnEntry* entries = nullptr;
  std::uint32_t count = 0;
};

extern PawnTable* pawnTable;

void clear(PawnTable& table);
