#include "egtb/cache.h"

#include <cstring>
#include <new>

#include "egtb/registry.h"

static_assert(sizeof(TbCacheEntry) == TbCacheHeaderSize, "slot headers are laid out back to back");
static_assert(TbCacheDataSize == TbDecodeBlockSize + TbOutputSlack);

TbCache tbCache;

namespace {

TbCacheEntry* entryAt(unsigned slot) {
  return std::launder(reinterpret_cast<TbCacheEntry*>(tbCache.memory + std::size_t{slot} * TbCacheHeaderSize));
}

TbCacheEntry*& bucketHead(int classNumber, int side, unsigned block) {
  return egtbRegistry[classNumber].buckets[side][block % TbBucketCount];
}

void unlinkRecency(TbCacheEntry* e) {
  if (e->lruNewer)
    e->lruNewer->lruOlder = e->lruOlder;
  else
    tbCache.newest = e->lruOlder;
  if (e->lruOlder)
    e->lruOlder->lruNewer = e->lruNewer;
  else
    tbCache.oldest = e->lruNewer;
  e->lruOlder = e->lruNewer = nullptr;
}

void pushRecency(TbCacheEntry* e) {
  e->lruNewer = nullptr;
  e->lruOlder = tbCache.newest;
  if (tbCache.newest) tbCache.newest->lruNewer = e;
  tbCache.newest = e;
  if (!tbCache.oldest) tbCache.oldest = e;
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

std::FILE* openTable(EgtbRegistration& reg, int side) {
  if (reg.file[side]) return reg.file[side];
  if (!reg.path[side]) return nullptr;
  std::FILE* f = std::fopen(reg.path[side].get(), "rb");
  if (!f) {
    // Most likely too many open files.
    tbCloseFiles();
    f = std::fopen(reg.path[side].get(), "rb");
  }
  reg.file[side] = f;
  return f;
}

// Reads a block into the entry's data area. Bytes past the table's end read
// as "unknown", never as what an earlier block left there.
bool fillEntry(TbCacheEntry* e, int classNumber, int side, unsigned block) {
  EgtbRegistration& reg = egtbRegistry[classNumber];
  std::FILE* f = openTable(reg, side);
  if (!f) return false;
  ++tbCache.blockReads;
  std::size_t got;
  if (reg.compressed[side]) {
    // Positions past the last block are not stored, as past the end of a plain file.
    const TbCompressedFile& context = *reg.compressed[side];
    if (block >= static_cast<unsigned>(context.blockCount)) {
      got = 0;
    } else {
      if (!egtbDecoder || tbDecodeBlock(*egtbDecoder, context, f, block, e->data) != 0) return false;
      got = static_cast<std::size_t>(tbBlockLength(context, block));
    }
  } else {
    if (std::fseek(f, static_cast<long>(block) * TbCacheBlockSize, SEEK_SET) != 0) return false;
    got = std::fread(e->data, 1, TbCacheBlockSize, f);
    if (got < TbCacheBlockSize && std::ferror(f)) {
      std::clearerr(f);
      return false;
    }
  }
  const bool wide = EgtbClasses[classNumber].flags & EgtbWideValues;
  for (std::size_t i = got; i < TbCacheBlockSize; ++i) e->data[i] = (wide && !(i & 1)) ? 0xFF : 0x7F;
  return true;
}

}  // namespace

bool tbCacheInit(std::uint8_t* memory, unsigned bytes) {
  tbCloseFiles();
  tbCache.slots = 0;
  tbCache.newest = tbCache.oldest = tbCache.freeList = nullptr;
  tbCache.blockReads = 0;
  if (!memory || bytes < TbCacheHeaderSize) return false;
  tbCache.memory = memory;
  tbCache.slots = bytes / TbCacheSlotSize;
  tbCacheReset();
  return true;
}

void tbCacheReset() {
  if (tbCache.slots == 0) return;
  tbCloseFiles();
  std::uint8_t* data = tbCache.memory + std::size_t{tbCache.slots} * TbCacheHeaderSize;
  for (unsigned i = 0; i < tbCache.slots; ++i) {
    TbCacheEntry* next = i + 1 < tbCache.slots ? entryAt(i + 1) : nullptr;
    new (tbCache.memory + std::size_t{i} * TbCacheHeaderSize)
        TbCacheEntry{0, 0, -1, next, nullptr, nullptr, nullptr, data + std::size_t{i} * TbCacheDataSize};
  }
  tbCache.freeList = entryAt(0);
  for (auto& reg : egtbRegistry)
    for (auto& buckets : reg.buckets)
      if (buckets)
        for (int b = 0; b < TbBucketCount; ++b) buckets[b] = nullptr;
  tbCache.newest = tbCache.oldest = nullptr;
}

void tbCloseFiles() {
  for (auto& reg : egtbRegistry)
    for (auto& file : reg.file)
      if (file) {
        std::fclose(file);
        file = nullptr;
      }
}

int tbReadByte(int classNumber, int side, unsigned block, unsigned offset) {
  if (classNumber < 1 || classNumber > EgtbClassCount || side < 0 || side > 1 || offset >= TbCacheBlockSize)
    return TbNoValue;
  if (tbCache.slots == 0 || !egtbRegistry[classNumber].buckets[side]) return TbNoValue;
  TbCacheEntry*& head = bucketHead(classNumber, side, block);
  for (TbCacheEntry* e = head; e; e = e->bucketNext) {
    if (e->block != static_cast<int>(block)) continue;
    if (e != tbCache.newest) {
      unlinkRecency(e);
      pushRecency(e);
    }
    if (e != head) {
      unlinkBucket(e, head);
      pushBucket(e, head);
    }
    return static_cast<std::int8_t>(e->data[offset]);
  }

  TbCacheEntry* e = tbCache.freeList;
  if (e) {
    tbCache.freeList = e->lruOlder;
    e->lruOlder = nullptr;
  } else {
    e = tbCache.oldest;
    unlinkRecency(e);
    unlinkBucket(e, bucketHead(e->classNumber, e->side, static_cast<unsigned>(e->block)));
  }
  e->classNumber = classNumber;
  e->side = side;
  e->block = static_cast<int>(block);
  if (!fillEntry(e, classNumber, side, block)) {
    egtbRegistry[classNumber].path[side].reset();
    e->lruOlder = tbCache.freeList;
    tbCache.freeList = e;
    return TbNoValue;
  }
  pushRecency(e);
  pushBucket(e, head);
  return static_cast<std::int8_t>(e->data[offset]);
}
