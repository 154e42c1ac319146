#pragma once
// Cache of pawn-structure scores, keyed by the position's pawnCode.

#include <cstdint>

// One pawn structure with its values for every material class, so that a
// structure met again after a piece trade needs no new computation.
struct alignas(32) PawnEntry {
  std::uint64_t white;  // White's pawns; white and black both 0 = empty
  std::uint64_t black;
  std::int16_t whiteSums[4];  // the sum of White's pawn values, by Black's material class
  std::int16_t blackSums[4];  // Black's, by White's class
};

class PawnTable {
 public:
  // megabytes * 65536 entries (the count a 16-byte entry would give; an entry
  // holds 32 bytes, so the table takes twice the megabytes). Prints
  // "Pawn Hash entries = N" when `announce`; on allocation failure it has no entries.
  explicit PawnTable(unsigned megabytes, bool announce = true);
  ~PawnTable();
  PawnTable(const PawnTable&) = delete;
  PawnTable& operator=(const PawnTable&) = delete;

  PawnEntry* entries = nullptr;
  std::uint32_t count = 0;
};

extern PawnTable* pawnTable;

void clear(PawnTable& table);
