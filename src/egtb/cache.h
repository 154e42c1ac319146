#pragma once
// Cache of 8192-byte table blocks over the tablebase object's memory, with
// strict least-recently-used replacement over all tables.

#include <cstdint>

#include "egtb/compressed.h"

struct Tablebases;

// One slot's header. All headers come first in the cache memory, then the
// data areas in the same order.
struct TbCacheEntry {
  int classNumber;
  int side;
  int block;
  // A compressed block is decoded only as far as probes have asked; a plain
  // or fully decoded one has all TbCacheBlockSize bytes present.
  TbBlockProgress progress;
  TbCacheEntry* lruOlder;  // towards the least recently used end; free list link
  TbCacheEntry* lruNewer;  // null for the most recently used
  TbCacheEntry* bucketNext;
  TbCacheEntry* bucketPrev;  // null for the first of its chain
  std::uint8_t* data;
};

constexpr unsigned TbCacheHeaderSize = 56;
constexpr unsigned TbCacheBlockSize = 8192;
constexpr unsigned TbCacheDataSize = 8228;  // the block and the decoder's slack
constexpr unsigned TbCacheSlotSize = TbCacheHeaderSize + TbCacheDataSize;
constexpr int TbNoValue = 32767;

struct TbCache {
  std::uint8_t* memory = nullptr;
  unsigned slots = 0;
  TbCacheEntry* freeList = nullptr;
  TbCacheEntry* newest = nullptr;
  TbCacheEntry* oldest = nullptr;
  unsigned long blockReads = 0;  // misses that went to a file since tbCacheInit
};

// Lays the slots over `memory`; false when `bytes` is below one header.
bool tbCacheInit(Tablebases& tb, std::uint8_t* memory, unsigned bytes);

// Frees every slot and empties every bucket chain.
void tbCacheReset(Tablebases& tb);

// Closes every open table file.
void tbCloseFiles(Tablebases& tb);

// The signed byte at `offset` (0..8191) of a block of a table, or TbNoValue.
int tbReadByte(Tablebases& tb, int classNumber, int side, unsigned block, unsigned offset);
