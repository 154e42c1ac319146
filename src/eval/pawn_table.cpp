/*
 * Allocates, empties and frees the cache of pawn-structure sums.
 */
#include "eval/pawn_table.h"

#include <cstdio>
#include <cstring>
#include <new>

PawnTable* pawnTable = nullptr;

PawnTable::PawnTable(unsigned megabytes, bool announce) {
  std::uint32_t n = megabytes * (1u << 20) / 16;
  entries = new (std::nothrow) PawnEntry[n];
  if (entries == nullptr) {
    std::perror("Out of memory error\n");
    return;
  }
  // Set only once the allocation has succeeded, so a failed table keeps count 0 and pawnEvaluate
  // computes without it.
  count = n;
  if (announce) std::printf("Pawn Hash entries = %d\n", static_cast<int>(count));
  clear(*this);
}

PawnTable::~PawnTable() { delete[] entries; }

void clear(PawnTable& table) {
  if (table.entries) std::memset(static_cast<void*>(table.entries), 0, sizeof(PawnEntry) * table.count);
}
