/*
 * Serves single bytes of tablebase files from a fixed number of block slots laid out in memory the
 * caller supplies. tbReadByte searches one bucket for the block: a hit moves to the front of its
 * bucket and of the recency list, while a miss takes a free slot or the oldest entry, fills it and
 * then links it. Compressed blocks are decoded inside their slot only as far as probes ask, with
 * the progress kept in the entry. tbCacheInit must succeed before reads can find values; a failed
 * read gives TbNoValue and returns the slot to the free list.
 */
#include "egtb/cache.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "egtb/tablebases.h"

static_assert(sizeof(TbCacheEntry) == TbCacheHeaderSize, "slot headers are laid out back to back");
static_assert(TbCacheDataSize == TbDecodeBlockSize + TbOutputSlack);

namespace {

// Entries are built by placement new in raw bytes, so std::launder is needed to get a valid
// pointer to one from its address.
TbCacheEntry* entryAt(const TbCache& cache, unsigned slot) {
  return std::launder(reinterpret_cast<TbCacheEntry*>(cache.memory + std::size_t{slot} * TbCacheHeaderSize));
}

// The mask must be a power of two less one: with mask 7, block 13 falls in bucket 5. A reference
// is returned so that linking and unlinking can change the head itself.
TbCacheEntry*& bucketHead(Tablebases& tb, int classNumber, int side, unsigned block) {
  const EgtbRegistration& reg = tb.registry[classNumber];
  return reg.buckets[side][block & reg.bucketMask[side]];
}

// The entry must be in the list. A missing neighbour is taken to mean that it is an end, so an
// unlinked entry would set both newest and oldest to null.
void unlinkRecency(TbCache& cache, TbCacheEntry* e) {
  if (e->lruNewer)
    e->lruNewer->lruOlder = e->lruOlder;
  else
    cache.newest = e->lruOlder;
  if (e->lruOlder)
    e->lruOlder->lruNewer = e->lruNewer;
  else
    cache.oldest = e->lruNewer;
  e->lruOlder = e->lruNewer = nullptr;
}

void pushRecency(TbCache& cache, TbCacheEntry* e) {
  e->lruNewer = nullptr;
  e->lruOlder = cache.newest;
  if (cache.newest) cache.newest->lruNewer = e;
  cache.newest = e;
  if (!cache.oldest) cache.oldest = e;
}

void unlinkBucket(TbCacheEntry* e, TbCacheEntry*& head) {
  if (e->bucketPrev)
    e->bucketPrev->bucketNext = e->bucketNext;
  else
    head = e->bucketNext;
  if (e->bucketNext) e->bucketNext->bucketPrev = e->bucketPrev;
  e->bucketNext = e->bucketPrev = nullptr;
}

void pushBucket(TbCacheEntry* e, TbCacheEntry*& head) {
  e->bucketPrev = nullptr;
  e->bucketNext = head;
  if (head) head->bucketPrev = e;
  head = e;
}

// A file is opened on first use and kept open. Closing the others to retry loses no cached blocks,
// since the slots hold their own data.
std::FILE* openTable(Tablebases& tb, EgtbRegistration& reg, int side) {
  if (reg.file[side]) return reg.file[side];
  if (!reg.path[side]) return nullptr;
  std::FILE* f = std::fopen(reg.path[side].get(), "rb");
  if (!f) {
    // Most likely too many open files.
    tbCloseFiles(tb);
    f = std::fopen(reg.path[side].get(), "rb");
  }
  // Blocks are read whole at known offsets: a stream buffer would only add a copy.
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  reg.file[side] = f;
  return f;
}

// Bytes past the table's end read as "unknown", never as what an earlier
// block left there.
void fillPastEnd(TbCacheEntry* e, int classNumber, std::size_t got) {
  const bool wide = EgtbClasses[classNumber].flags & EgtbWideValues;
  // Wide tables get 0xFF at even offsets and 0x7F at odd ones, so a pair read low byte first gives
  // 0x7FFF; other tables get 0x7F, or 127, in each byte.
  for (std::size_t i = got; i < TbCacheBlockSize; ++i) e->data[i] = (wide && !(i & 1)) ? 0xFF : 0x7F;
  // The whole block is marked as decoded, so later probes of it skip the decoder.
  e->progress = {static_cast<std::uint16_t>(TbCacheBlockSize), 0};
}

// Reads a block into the entry's data area: a plain or stored block whole, a
// compressed one to be decoded there as probes need it.
bool fillEntry(Tablebases& tb, TbCacheEntry* e, int classNumber, int side, unsigned block) {
  EgtbRegistration& reg = tb.registry[classNumber];
  std::FILE* f = openTable(tb, reg, side);
  if (!f) return false;
  ++tb.cache.blockReads;
  std::size_t got;
  if (reg.compressed[side]) {
    // Positions past the last block are not stored, as past the end of a plain file.
    const TbCompressedFile& context = *reg.compressed[side];
    if (block >= static_cast<unsigned>(context.blockCount)) {
      got = 0;
    } else {
      if (!tb.decoder || tbReadBlockInPlace(context, f, block, e->data, e->progress) != 0) return false;
      const int length = tbBlockLength(context, block);
      // A block still partly compressed is left for decodeTo. One that is already complete goes on
      // to have the space after its length filled.
      if (e->progress.decoded < length) return true;
      got = static_cast<std::size_t>(length);
    }
  } else {
    const long read = tbReadAt(f, static_cast<long>(block) * TbCacheBlockSize, e->data, TbCacheBlockSize);
    // Only a negative result is a failure: a short read is the end of the file, and the rest is
    // filled as unknown.
    if (read < 0) return false;
    got = static_cast<std::size_t>(read);
  }
  fillPastEnd(e, classNumber, got);
  return true;
}

// Decodes the entry's compressed block on as far as `offset`.
bool decodeTo(Tablebases& tb, TbCacheEntry* e, unsigned offset) {
  if (!tb.decoder) return false;
  const TbCompressedFile& context = *tb.registry[e->classNumber].compressed[e->side];
  const auto block = static_cast<unsigned>(e->block);
  // Progress counts bytes while offset is an index, hence the one added: reading offset 0 needs 1
  // decoded byte.
  if (tbDecodeInPlace(*tb.decoder, context, block, e->data, e->progress, static_cast<int>(offset) + 1) != 0)
    return false;
  const int length = tbBlockLength(context, block);
  if (e->progress.decoded >= length) fillPastEnd(e, e->classNumber, static_cast<std::size_t>(length));
  return true;
}

// Drops the table of a block that cannot be had and frees its slot.
int dropTable(Tablebases& tb, TbCacheEntry* e, int classNumber, int side, unsigned block) {
  // Without a word a damaged file would only make the engine play worse.
  if (const char* path = tb.registry[classNumber].path[side].get())
    std::fprintf(stderr, "Warning: block %u of %s cannot be read; the table is not used any more\n", block, path);
  // The warning above needs the path, so it is freed only now. Without it, a later failure of the
  // same table and side prints no second warning, and openTable cannot reopen the file once it is
  // closed.
  tb.registry[classNumber].path[side].reset();
  e->block = -1;
  // Free slots are chained through lruOlder, so the entry must already be out of the recency list.
  e->lruOlder = tb.cache.freeList;
  tb.cache.freeList = e;
  return TbNoValue;
}

// The hit path stays small: the ways that read or decode are apart.
[[gnu::noinline]] int readFurther(Tablebases& tb, TbCacheEntry* e, TbCacheEntry*& head, unsigned offset) {
  if (!decodeTo(tb, e, offset)) {
    // The entry was found by a hit and is still in both lists, so it has to leave them before
    // dropTable reuses its link.
    unlinkRecency(tb.cache, e);
    unlinkBucket(e, head);
    return dropTable(tb, e, e->classNumber, e->side, static_cast<unsigned>(e->block));
  }
  return static_cast<std::int8_t>(e->data[offset]);
}

[[gnu::noinline]] int readMissing(Tablebases& tb, TbCacheEntry*& head, int classNumber, int side, unsigned block,
                                  unsigned offset) {
  TbCache& cache = tb.cache;
  if (const TbCompressedFile* context = tb.registry[classNumber].compressed[side].get())
    tbPrefetchBlock(*context, block);
  TbCacheEntry* e = cache.freeList;
  if (e) {
    cache.freeList = e->lruOlder;
    e->lruOlder = nullptr;
  } else {
    // With no free slot, every slot is in the recency list, so there is an oldest one to evict.
    // Its bucket is found from its old class, side and block, which must therefore be overwritten
    // only afterwards.
    e = cache.oldest;
    unlinkRecency(cache, e);
    unlinkBucket(e, bucketHead(tb, e->classNumber, e->side, static_cast<unsigned>(e->block)));
  }
  e->classNumber = classNumber;
  e->side = side;
  e->block = static_cast<int>(block);
  if (!fillEntry(tb, e, classNumber, side, block) || (offset >= e->progress.decoded && !decodeTo(tb, e, offset)))
    return dropTable(tb, e, classNumber, side, block);
  // The entry is linked only once the wanted byte is there, so a lookup cannot find a block whose
  // reading failed.
  pushRecency(cache, e);
  pushBucket(e, head);
  return static_cast<std::int8_t>(e->data[offset]);
}

}  // namespace

bool tbCacheInit(Tablebases& tb, std::uint8_t* memory, unsigned bytes) {
  TbCache& cache = tb.cache;
  tbCloseFiles(tb);
  // Clearing the slot count before the arguments are checked leaves the cache off after a refusal,
  // and tbReadByte then answers TbNoValue.
  cache.slots = 0;
  cache.newest = cache.oldest = cache.freeList = nullptr;
  cache.blockReads = 0;
  if (!memory || bytes < TbCacheHeaderSize) return false;
  // Only the pointer is kept: the memory must be aligned for TbCacheEntry and outlive the cache's
  // use of it.
  cache.memory = memory;
  cache.slots = bytes / TbCacheSlotSize;
  tbCacheReset(tb);
  return true;
}

void tbCacheReset(Tablebases& tb) {
  TbCache& cache = tb.cache;
  if (cache.slots == 0) return;
  tbCloseFiles(tb);
  // All headers come first and all data areas after them, so walking the lists does not touch
  // block data.
  std::uint8_t* data = cache.memory + std::size_t{cache.slots} * TbCacheHeaderSize;
  for (unsigned i = 0; i < cache.slots; ++i) {
    TbCacheEntry* next = i + 1 < cache.slots ? entryAt(cache, i + 1) : nullptr;
    new (cache.memory + std::size_t{i} * TbCacheHeaderSize)
        TbCacheEntry{0, 0, -1, {0, 0}, next, nullptr, nullptr, nullptr, data + std::size_t{i} * TbCacheDataSize};
  }
  cache.freeList = entryAt(cache, 0);
  // The bucket heads still point at entries that were just rebuilt as free, so they are cleared
  // along with the recency list.
  for (auto& reg : tb.registry)
    for (int side = 0; side < 2; ++side)
      if (reg.buckets[side])
        for (std::uint32_t b = 0; b <= reg.bucketMask[side]; ++b) reg.buckets[side][b] = nullptr;
  cache.newest = cache.oldest = nullptr;
}

void tbCloseFiles(Tablebases& tb) {
  for (auto& reg : tb.registry)
    for (auto& file : reg.file)
      if (file) {
        std::fclose(file);
        file = nullptr;
      }
}

int tbReadByte(Tablebases& tb, int classNumber, int side, unsigned block, unsigned offset) {
  TbCache& cache = tb.cache;
  if (classNumber < 1 || classNumber > EgtbClassCount || side < 0 || side > 1 || offset >= TbCacheBlockSize)
    return TbNoValue;
  if (cache.slots == 0 || !tb.registry[classNumber].buckets[side]) return TbNoValue;
  TbCacheEntry*& head = bucketHead(tb, classNumber, side, block);
  for (TbCacheEntry* e = head; e; e = e->bucketNext) {
    // Each class and side has buckets of its own, so the block number alone identifies the entry.
    if (e->block != static_cast<int>(block)) continue;
    if (e != cache.newest) {
      unlinkRecency(cache, e);
      pushRecency(cache, e);
    }
    if (e != head) {
      unlinkBucket(e, head);
      pushBucket(e, head);
    }
    // The byte is returned as signed, so 0xFE reads as -2.
    if (offset < e->progress.decoded) [[likely]]
      return static_cast<std::int8_t>(e->data[offset]);
    return readFurther(tb, e, head, offset);
  }
  return readMissing(tb, head, classNumber, side, block, offset);
}

