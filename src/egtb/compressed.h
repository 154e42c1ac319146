#pragma once
// Compressed table files: header and block index, and the block decoder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "egtb/compressed_code.h"

// The 58 text bytes that open every compressed file; CR, LF and four zero bytes follow.
constexpr char TbBannerText[] = "Vendrake endgame table, 8K blocks, matches at 24 distances";
static_assert(sizeof(TbBannerText) - 1 == 58);
constexpr int TbBannerSize = 64;
constexpr std::uint8_t TbFixedBytes[4] = {0, 64, 1, 245};
constexpr int TbHeaderFixedSize = 80;
constexpr int TbMinHeaderSize = 84;
constexpr int TbDistanceCount = 24;
constexpr int TbMaxBlockSizeLog = 16;
constexpr int TbDecodeBlockSize = 8192;
// Room the output of tbDecodeBlock must have beyond the block.
constexpr int TbOutputSlack = 36;

// Error codes: location * 256 + kind.
constexpr int TbReadError = 2;
constexpr int TbOutOfMemory = 5;
constexpr int TbFileBroken = 6;
constexpr int TbBadArgument = 7;
constexpr int tbErrorKind(int code) { return code & 255; }

// The decoder's view of the direct table, an entry for each of its entries:
// the bits (0-3), bytes (8-11) and byte pattern (12-15) of a literal, of two
// that fit in the look-up's bits, or of a match of at most 15 bytes; in bits
// 16-31 the literals' bytes or minus the distance. For any other symbol
// TbFastGeneral and the direct table's entry in bits 16-31.
constexpr std::uint32_t TbFastLiteral = 0x10;
constexpr std::uint32_t TbFastGeneral = 0x80;
// Four more entries: the decoder reads 16 bytes from an entry on.
constexpr int TbFastEntries = TbMainCode::DirectEntries + 4;

struct TbCompressedFile {
  TbMainCode code;
  std::uint32_t fast[TbFastEntries];
  std::int32_t distances[TbDistanceCount];
  int blockSizeLog;
  int blockSize;
  int lastBlockSize;
  int blockCount;
  std::unique_ptr<std::uint32_t[]> blockOffsets;  // blockCount + 1 entries
};

constexpr std::uint32_t TbDecoderMarker = 0x56444543;

struct TbDecoder {
  std::uint32_t marker = TbDecoderMarker;
  std::uint8_t input[TbDecodeBlockSize + TbStreamPadding];
  std::uint8_t* output = nullptr;
  std::uint8_t* outputStart = nullptr;
  unsigned block = 0;
  int uncompressedLength = 0;
  int compressedLength = 0;
  int present = 0;
  TbBitStream stream;
};

// Reads `size` bytes at `offset` of `file` (unbuffered, its position left
// alone on most systems): the bytes read, fewer at the end, or -1 on failure.
long tbReadAt(std::FILE* file, long offset, std::uint8_t* to, std::size_t size);

// Checksum of the header region (0 for no bytes).
std::uint32_t tbChecksum(const std::uint8_t* data, std::size_t size);

// Reads and checks header and index from the start of `file`.
// 0 with `out` set, else an error code with `out` empty.
int tbOpenCompressed(std::unique_ptr<TbCompressedFile>& out, std::FILE* file);

// The shared decoding area. 0, or an error code of kind TbOutOfMemory.
int tbCreateDecoder(std::unique_ptr<TbDecoder>& out);

// Decodes block `block` into `output` (TbDecodeBlockSize + TbOutputSlack bytes).
// 0 or an error code.
int tbDecodeBlock(TbDecoder& decoder, const TbCompressedFile& context, std::FILE* file, unsigned block,
                  std::uint8_t* output);

// How far a block decoded in place in its cache slot has got: its bytes
// present from the start, and the bits of its compressed bytes consumed.
// The compressed bytes sit at the slot's end until the output needs the room.
struct TbBlockProgress {
  std::uint16_t decoded;
  std::uint16_t inputBits;
};

// Reads block `block` into `area` (TbDecodeBlockSize + TbOutputSlack bytes)
// for tbDecodeInPlace: a stored block whole, a compressed one at the end.
// 0 or an error code.
int tbReadBlockInPlace(const TbCompressedFile& context, std::FILE* file, unsigned block, std::uint8_t* area,
                       TbBlockProgress& progress);

// Decodes a block read by tbReadBlockInPlace on until at least `until` of its
// bytes are present, or all of them when its compressed bytes had to be moved
// out of the output's way. 0 or an error code.
int tbDecodeInPlace(TbDecoder& decoder, const TbCompressedFile& context, unsigned block, std::uint8_t* area,
                    TbBlockProgress& progress, int until);

// Of one of many files, the block's index entry and the decoder's table of
// steps are seldom in the processor's caches: fetching them before the block
// is read spares decoding a missed line after another. Always inlined: GCC
// drops a call whose only effects are prefetches.
[[gnu::always_inline]] inline void tbPrefetchBlock(const TbCompressedFile& context, unsigned block) {
  if (block >= static_cast<unsigned>(context.blockCount)) return;
  __builtin_prefetch(&context.blockOffsets[block]);
  const auto* table = reinterpret_cast<const char*>(context.fast);
  for (unsigned i = 0; i < sizeof context.fast; i += 64) __builtin_prefetch(table + i);
}

// Bytes in block `block` once decoded.
inline int tbBlockLength(const TbCompressedFile& context, unsigned block) {
  return block + 1 == static_cast<unsigned>(context.blockCount) ? context.lastBlockSize : context.blockSize;
}
