/*
 * Maps each position code to a single slot, so different positions can compete for one entry.
 * Probing and both ways of storing go through slotOf, whose null answer for a table without
 * entries becomes a miss or a dropped store. An info word of 0 marks an empty slot, which is why
 * clearing is a plain zero fill.
 */
#include "search/trans_table.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

TransTable* transTable = nullptr;

TransTable::TransTable(unsigned megabytes, bool report) {
  // One megabyte holds 65536 entries of 16 bytes, so 16 MB gives 1048576.
  std::uint32_t count = megabytes * 65536u;
  // Cache-line aligned, so that a bucket of four entries is one line.
  entries = new (std::align_val_t(64), std::nothrow) TransEntry[count];
  if (entries == nullptr) {
    std::perror("Out of memory error\n");
    return;
  }
  // Set after the allocation has succeeded; until then the count stays 0 and slotOf returns null.
  entryCount = count;
  // 16 MB gives the mask 1048575; 24 MB gives 1572864 entries, no power of two, so the mask is 0
  // and slots go by remainder.
  indexMask = (count & (count - 1)) == 0 ? count - 1 : 0;
  if (report) std::printf("Hash entries = %d\n", static_cast<int>(entryCount));
  clear(*this);
}

// Memory from the aligned new must go back through the delete with the same alignment.
TransTable::~TransTable() { ::operator delete[](entries, std::align_val_t(64)); }

TransEntry* slotOf(TransTable& table, std::uint64_t code) {
  if (table.entryCount == 0) return nullptr;
  return &table.entries[slotIndex(table, code)];
}

TransEntry* probe(TransTable& table, std::uint64_t code, int stamp) {
  TransEntry* e = slotOf(table, code);
  if (e == nullptr || e->info == 0 || e->key != code) return nullptr;
  // Compares bits 3 to 9 of the stamps: an entry stored under stamp 8 is a miss for stamp 16.
  if ((e->info ^ static_cast<std::uint32_t>(stamp)) & 0x3F8) return nullptr;
  return e;
}

static std::uint32_t packInfo(int depth, Move move, unsigned bound, int stamp) {
  // The depth field has six bits; 64 would carry into the move above it. Depth 5, stamp 8, bound 3
  // and move 0 pack to 5120 + 8 + 3 = 5131.
  if (depth < 0) depth = 0;
  if (depth > MaxStoredDepth) depth = MaxStoredDepth;
  return static_cast<std::uint32_t>(move) << 16 | static_cast<std::uint32_t>(depth) << 10 |
         (static_cast<std::uint32_t>(stamp) & 0x3F8) | bound;
}

void store(TransTable& table, std::uint64_t code, int depth, int score, Move move, unsigned bound, int stamp) {
  TransEntry* e = slotOf(table, code);
  if (e == nullptr) return;
  // Equal depth overwrites, and so does any other position that falls on this slot.
  if (e->info != 0 && e->key == code && depth < entryDepth(*e)) return;
  e->key = code;
  e->score = score;
  e->info = packInfo(depth, move, bound, stamp);
}

void storeAlways(TransTable& table, std::uint64_t code, int depth, int score, Move move, unsigned bound, int stamp) {
  TransEntry* e = slotOf(table, code);
  if (e == nullptr) return;
  e->key = code;
  e->score = score;
  e->info = packInfo(depth, move, bound, stamp);
}

void clear(TransTable& table) {
  if (table.entries) std::memset(static_cast<void*>(table.entries), 0, sizeof(TransEntry) * table.entryCount);
}

int hashFull(const TransTable& table) {
  const std::uint32_t sample = table.entryCount < 1000 ? table.entryCount : 1000;
  int used = 0;
  // Helper threads may be writing the entries meanwhile, through the same atomic words.
  for (std::uint32_t i = 0; i < sample; ++i)
    used += std::atomic_ref<std::uint32_t>(table.entries[i].info).load(std::memory_order_relaxed) != 0;
  return sample ? static_cast<int>(used * 1000 / sample) : 0;
}
