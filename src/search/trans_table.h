#pragma once
// Direct-mapped transposition table of 16-byte entries.

#include <cstdint>

#include "board/types.h"

struct TransEntry {
  std::uint64_t key;
  std::uint32_t info;  // move << 16 | depth << 10 | (stamp & 0x3F8) | bound; 0 = empty
  std::int32_t score;
};
static_assert(sizeof(TransEntry) == 16);

constexpr unsigned BoundLower = 1;
constexpr unsigned BoundUpper = 2;
constexpr unsigned BoundExact = 3;
constexpr int MaxStoredDepth = 63;

inline unsigned entryBound(const TransEntry& e) { return e.info & 7; }
inline int entryDepth(const TransEntry& e) { return (e.info >> 10) & 63; }
inline Move entryMove(const TransEntry& e) { return static_cast<Move>(e.info >> 16); }

class TransTable {
 public:
  // Prints "Hash entries = N" when `report` is set; on allocation failure the table
  // has no entries and every probe misses.
  explicit TransTable(unsigned megabytes, bool report = true);
  ~TransTable();
  TransTable(const TransTable&) = delete;
  TransTable& operator=(const TransTable&) = delete;

  TransEntry* entries = nullptr;
  std::uint32_t entryCount = 0;
  // entryCount - 1 when it is a power of two, else 0 (slots by remainder).
  std::uint32_t indexMask = 0;
};

extern TransTable* transTable;

TransEntry* probe(TransTable& table, std::uint64_t code, int stamp);
// Keeps a same-key entry of greater depth; depths are clamped to 0..63.
void store(TransTable& table, std::uint64_t code, int depth, int score, Move move, unsigned bound, int stamp);
// Overwrites the slot whatever it holds (mate and stalemate entries).
void storeAlways(TransTable& table, std::uint64_t code, int depth, int score, Move move, unsigned bound, int stamp);
inline std::uint32_t slotIndex(const TransTable& table, std::uint64_t code) {
  const auto low = static_cast<std::uint32_t>(code);
  return table.indexMask ? low & table.indexMask : low % table.entryCount;
}
TransEntry* slotOf(TransTable& table, std::uint64_t code);
// Asks the processor for the slot's cache line ahead of the probe.
inline void prefetchSlot(const TransTable* table, std::uint64_t code) {
  if (table && table->entryCount) __builtin_prefetch(&table->entries[slotIndex(*table, code)]);
}
void clear(TransTable& table);
// Entries in use per thousand, from a sample at the start of the table; safe while
// helper threads store.
int hashFull(const TransTable& table);
