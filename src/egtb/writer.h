#pragma once
// Writes tables in the compressed format (for tests and tools; play only reads).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "egtb/compressed.h"

// Runs task(0) .. task(count - 1), in any order or at once, and returns when
// all are done; empty: one after the other.
using TbRunTasks = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

// The whole file for `size` bytes of table data, blocks of 2^blockSizeLog bytes
// (1..13). False when there is no data or the block size is out of range.
// The bytes are the same however `run` spreads the blocks.
bool tbWriteCompressed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                       int blockSizeLog = 13, const TbRunTasks& run = {});

// Everything a header holds; tbWriteHeader lays it out with its checksum.
struct TbHeaderFields {
  int blockSizeLog = 13;
  std::vector<std::uint32_t> packedLengths;  // per block, in bytes
  std::uint32_t lastBlockLength = 0;         // decoded bytes of the last block
  std::int32_t distances[TbDistanceCount] = {};
  std::vector<std::uint32_t> codeLengths;    // 1024 entries, each at most 31
};
bool tbWriteHeader(const TbHeaderFields& fields, std::vector<std::uint8_t>& out);

// tbWriteCompressed into a new file at `path`. False when writing fails.
bool tbWriteCompressedFile(const char* path, const std::uint8_t* data, std::size_t size, int blockSizeLog = 13,
                           const TbRunTasks& run = {});
