#pragma once
// Which table files are registered: found in the configured directories,
// checked, and kept with the class rows' registration fields.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "egtb/class_table.h"
#include "egtb/compressed.h"

struct TbCacheEntry;
struct Tablebases;
// Cache chains of a table: 32, or for a large table enough that its blocks in
// a large cache still find short chains.
constexpr int TbBucketCount = 32;
constexpr int TbMaxBucketCount = 8192;
constexpr int TbBlocksPerBucket = 8;
unsigned tbBucketsFor(std::uint64_t blocks);

// The registration fields of one class row, [0] White to move, [1] Black.
struct EgtbRegistration {
  std::unique_ptr<char[]> path[2];  // null: not registered
  std::FILE* file[2] = {};          // opened lazily by the cache
  std::unique_ptr<TbCompressedFile> compressed[2];
  std::unique_ptr<TbCacheEntry*[]> buckets[2];  // bucketMask + 1 chain heads; block b goes to chain b & mask
  std::uint32_t bucketMask[2] = {};
  std::uint32_t size[2] = {};                   // positions, measured at registration
};

// Name buffers hold a directory of at most this many characters.
constexpr int TbNameBufferSize = 256;
constexpr int TbMaxDirectoryLength = 240;
constexpr int TbDirectoryBufferSize = 1024;

// Registers every table in the "," / ";" separated directory list (an empty
// element is the current directory); the men of the largest class found,
// 0 when none. Ends the program on a bad file.
int tbInit(Tablebases& tb, const char* directories);

// Registers one table from `directory`: true when registered (now or
// before), false when no file is there. Ends the program on a bad file.
bool tbRegisterFile(Tablebases& tb, const char* directory, int classNumber, int side);

// Whether the table of a class and side is registered (side 0 for a symmetric class).
bool tbIsRegistered(const Tablebases& tb, int classNumber, int side);

// The table side that holds a class's side to move: 0 for a symmetric class.
inline int tbTableSide(int classNumber, int side) {
  return (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 0 : side;
}

// Builds file name `which` (0..3) of a table in `buffer`; false when the
// directory does not fit.
bool tbTableFileName(char (&buffer)[TbNameBufferSize], const char* directory, int length, int classNumber, int side,
                     int which);
