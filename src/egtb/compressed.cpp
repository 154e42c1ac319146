#include "egtb/compressed.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

#ifdef __SSSE3__
#include <tmmintrin.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Failure sites, the high part of an error code.
enum Location {
  AtHeaderRead = 1,
  AtBanner,
  AtHeaderFields,
  AtHeaderAlloc,
  AtIndexRead,
  AtChecksum,
  AtContextAlloc,
  AtIndexFields,
  AtCodeLengths,
  AtCodeBuild,
  AtDecoderAlloc,
  AtDecoderMarker,
  AtBlockNumber,
  AtBlockSeek,
  AtBlockRead,
  AtBlockData,
};

constexpr int error(Location location, int kind) { return location * 256 + kind; }

// Built from x = i by eight steps, xor on an even x: stored files carry this variant.
constexpr struct ChecksumTable {
  std::uint32_t entry[256];
  constexpr ChecksumTable() : entry() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t x = i;
      for (int step = 0; step < 8; ++step) x = (x & 1) ? x >> 1 : (x >> 1) ^ 0xEDB88320u;
      entry[i] = x;
    }
  }
} checksumTable;

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool bannerMatches(const std::uint8_t* header) {
  std::uint8_t expected[TbBannerSize] = {};
  std::memcpy(expected, TbBannerText, sizeof(TbBannerText) - 1);
  expected[58] = '\r';
  expected[59] = '\n';
  return std::memcmp(header, expected, TbBannerSize) == 0;
}

// Bytes from the current position to the end, or -1 when unknown.
long remainingBytes(std::FILE* file) {
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0) return -1;
  return end < here ? -1 : end - here;
}

// Copies `run` bytes from `distance` back, so that a short distance repeats
// the bytes just written. Writes up to 15 bytes past the run, which the
// output's slack allows.
void copyMatch(std::uint8_t* to, std::uint32_t distance, std::uint32_t run) {
  // Most matches: one fixed copy, no loop to mispredict.
  if (distance >= 16 && run <= 16) {
    std::memcpy(to, to - distance, 16);
    return;
  }
  if (distance == 1) {
    std::memset(to, to[-1], run);
    return;
  }
  // A multiple of a short distance repeats the same bytes; from 8 on, 8-byte
  // pieces read only bytes already written.
  std::uint32_t step = distance, i = 0;
  if (step < 8) {
    step *= (8 + step - 1) / step;
    for (; i < run && i < step; ++i) to[i] = *(to + i - distance);
  }
  for (; i < run; i += 8) std::memcpy(to + i, to + i - step, 8);
}

#ifdef __SSSE3__
constexpr bool ShuffleMatches = true;
#else
constexpr bool ShuffleMatches = false;
#endif

// Byte i of row d - 1 is i mod d: shuffled by it, the 16 bytes from a short
// distance back repeat as a match repeats them. Row 15 leaves them as they are.
alignas(16) constexpr struct PatternTable {
  std::uint8_t row[16][16];
  constexpr PatternTable() : row() {
    for (int d = 1; d <= 16; ++d)
      for (int i = 0; i < 16; ++i) row[d - 1][i] = static_cast<std::uint8_t>(i % d);
  }
} Patterns;

static_assert(std::endian::native == std::endian::little, "fast entries keep literals in their bytes 2 and 3");

// Symbols the decoder's unrolled steps can take from the direct table alone:
// a literal, followed by a second one when both codes fit in the look-up's
// bits, or a match of at most 15 bytes (one that overlaps itself only where
// the decoder shuffles bytes). A code of no bits (a single symbol) is left to
// the general step, as are trees and long matches.
void buildFastTable(TbCompressedFile& context) {
  constexpr int Bits = TbMainCode::Lookup;
  constexpr std::uint32_t Unchanged = 15u << 12;
  auto leafBits = [](std::uint16_t e) { return (e & 0x8000) ? 0u : (e >> 10) & 31u; };
  for (int i = 0; i < TbMainCode::DirectEntries; ++i) {
    const std::uint16_t e = context.code.entries[i];
    const std::uint32_t symbol = e & 1023, bits = leafBits(e);
    std::uint32_t entry = TbFastGeneral | (std::uint32_t{e} << 16);
    if (bits > 0 && symbol < 256) {
      entry = bits | TbFastLiteral | (1u << 8) | Unchanged | (symbol << 16);
      // The second code starts where the first ends; its own bits must all be in the look-up.
      const std::uint16_t next = context.code.entries[(i << bits) & (TbMainCode::DirectEntries - 1)];
      const std::uint32_t nextBits = leafBits(next);
      if (nextBits > 0 && (next & 1023) < 256 && bits + nextBits <= static_cast<std::uint32_t>(Bits))
        entry = (bits + nextBits) | TbFastLiteral | (2u << 8) | Unchanged | (symbol << 16) |
                (std::uint32_t{next & 255u} << 24);
    } else if (bits > 0) {
      const std::uint32_t code = (symbol - 256) & 31;
      const std::int32_t distance = context.distances[(symbol - 256) >> 5];
      const auto run = static_cast<std::int32_t>(code) + 1;
      const bool copies = ShuffleMatches ? distance >= 1 : distance >= run;
      if (code <= 14 && copies && distance <= TbDecodeBlockSize) {
        const auto pattern = static_cast<std::uint32_t>(ShuffleMatches ? std::min(distance, 16) - 1 : 15);
        entry = bits | (static_cast<std::uint32_t>(run) << 8) | (pattern << 12) |
                (static_cast<std::uint32_t>(-distance) << 16);
      }
    }
    context.fast[i] = entry;
  }
  for (int i = TbMainCode::DirectEntries; i < TbFastEntries; ++i) context.fast[i] = 0;
}

}  // namespace

long tbReadAt(std::FILE* file, long offset, std::uint8_t* to, std::size_t size) {
#ifndef _WIN32
  // One call where a seek and a read took two: a cold probe makes one such read.
  // Streams without a descriptor (in memory) take the seek and the read.
  if (const int fd = fileno(file); fd >= 0) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = pread(fd, to + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
  }
#endif
  if (std::fseek(file, offset, SEEK_SET) != 0) return -1;
  const std::size_t got = std::fread(to, 1, size, file);
  if (got < size && std::ferror(file)) {
    std::clearerr(file);
    return -1;
  }
  return static_cast<long>(got);
}

std::uint32_t tbChecksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t x = 0;
  for (std::size_t i = 0; i < size; ++i) x = checksumTable.entry[(x ^ data[i]) & 255] ^ (x >> 8);
  return x;
}

int tbOpenCompressed(std::unique_ptr<TbCompressedFile>& out, std::FILE* file) {
  out.reset();
  std::uint8_t fixed[TbHeaderFixedSize];
  if (!file || std::fread(fixed, 1, TbHeaderFixedSize, file) != TbHeaderFixedSize)
    return error(AtHeaderRead, TbReadError);
  if (!bannerMatches(fixed)) return error(AtBanner, TbReadError);

  const std::uint64_t headerSize = bigEndian32(fixed + 64);
  const unsigned sizeLog = fixed[70];
  const std::uint64_t blocks = bigEndian32(fixed + 72);
  if (sizeLog > TbMaxBlockSizeLog || headerSize < TbMinHeaderSize) return error(AtHeaderFields, TbFileBroken);
  if (fixed[71] != TbDistanceCount) return error(AtHeaderFields, TbFileBroken);
  if (std::memcmp(fixed + 76, TbFixedBytes, 4) != 0) return error(AtHeaderFields, TbFileBroken);
  // The index and its bit fields must lie inside the checked region, and offsets are signed 32-bit.
  const std::uint64_t fieldsStart = TbHeaderFixedSize + 8 * blocks;
  const std::uint64_t codeStart = fieldsStart + (sizeLog * (blocks + 25) + 7) / 8;
  if (headerSize > INT32_MAX || codeStart > headerSize - 4) return error(AtHeaderFields, TbFileBroken);

  long available = remainingBytes(file);
  if (available >= 0 && headerSize - TbHeaderFixedSize > static_cast<std::uint64_t>(available))
    return error(AtIndexRead, TbReadError);
  std::unique_ptr<std::uint8_t[]> header(new (std::nothrow) std::uint8_t[headerSize + TbStreamPadding]);
  if (!header) return error(AtHeaderAlloc, TbOutOfMemory);
  std::memcpy(header.get(), fixed, TbHeaderFixedSize);
  std::memset(header.get() + headerSize, 0, TbStreamPadding);
  const std::size_t rest = headerSize - TbHeaderFixedSize;
  if (std::fread(header.get() + TbHeaderFixedSize, 1, rest, file) != rest) return error(AtIndexRead, TbReadError);
  if (tbChecksum(header.get(), headerSize - 4) != bigEndian32(header.get() + headerSize - 4))
    return error(AtChecksum, TbFileBroken);

  std::unique_ptr<TbCompressedFile> context(new (std::nothrow) TbCompressedFile);
  if (!context) return error(AtContextAlloc, TbOutOfMemory);
  context->blockOffsets.reset(new (std::nothrow) std::uint32_t[blocks + 1]);
  if (!context->blockOffsets) return error(AtContextAlloc, TbOutOfMemory);
  context->blockSizeLog = static_cast<int>(sizeLog);
  context->blockSize = 1 << sizeLog;
  context->blockCount = static_cast<int>(blocks);

  TbBitStream stream;
  stream.data = header.get();
  stream.limitBits = (headerSize - 4) * 8;
  stream.position = fieldsStart * 8;
  // Block lengths go into blockOffsets[1..n+1] first and are summed in place below.
  std::uint32_t lastLength = 0;
  for (std::uint64_t i = 0; i <= blocks; ++i) {
    std::uint32_t length = stream.read(sizeLog);
    if (length == 0) length = 1u << sizeLog;
    if (i < blocks)
      context->blockOffsets[i + 1] = length;
    else
      lastLength = length;
  }
  for (auto& distance : context->distances) distance = static_cast<std::int32_t>(stream.read(sizeLog));
  if (stream.overrun()) return error(AtIndexFields, TbFileBroken);

  stream.position = codeStart * 8;
  std::uint32_t lengths[TbSymbols];
  if (!tbReadCodeLengths(stream, lengths, TbSymbols)) return error(AtCodeLengths, TbFileBroken);
  if (!tbBuildPrefixCode(lengths, TbSymbols, context->code)) return error(AtCodeBuild, TbFileBroken);
  buildFastTable(*context);

  context->lastBlockSize = static_cast<int>(lastLength);
  std::uint64_t offset = headerSize;
  context->blockOffsets[0] = static_cast<std::uint32_t>(offset);
  for (std::uint64_t i = 1; i <= blocks; ++i) {
    offset += context->blockOffsets[i];
    if (offset > INT32_MAX) return error(AtIndexFields, TbFileBroken);
    context->blockOffsets[i] = static_cast<std::uint32_t>(offset);
  }
  out = std::move(context);
  return 0;
}

int tbCreateDecoder(std::unique_ptr<TbDecoder>& out) {
  out.reset(new (std::nothrow) TbDecoder);
  return out ? 0 : error(AtDecoderAlloc, TbOutOfMemory);
}

namespace {

// Where `in` starts relative to the output when it lies elsewhere.
constexpr int Apart = INT_MAX / 4;

// One decoding between calls: the compressed bytes (TbStreamPadding readable
// bytes after them), the output and how far both have got.
struct DecodeRun {
  const std::uint8_t* in;
  std::uint32_t packed;
  std::uint8_t* output;
  int length;
  int produced;
  std::uint64_t consumedBits;
  int inputOffset;  // of `in` from `output`: output below it may be written
};

// Decodes on until `until` bytes are present. Compressed bytes in the output's
// way (a block decoded in place) move to the decoder's buffer, and then the
// whole block is decoded, as the buffer is shared.
int decodeSymbols(TbDecoder& decoder, const TbCompressedFile& context, DecodeRun& r, int until) {
  const std::uint8_t* in = r.in;
  std::uint8_t* const output = r.output;
  const int length = r.length;
  int inputOffset = r.inputOffset;
  const std::uint64_t limitBits = std::uint64_t{r.packed} * 8;
  // The window holds the next bits left-aligned; at least 32 are valid after
  // a refill, enough for any code (31 bits) or any extra bits (17).
  std::uint64_t window = 0;
  int valid = 0;
  std::uint64_t loaded = r.consumedBits >> 3;  // bytes moved into the window
  // Without a branch: the bytes after those in the window fill it to at least 56 bits.
  auto refill = [&] {
    std::uint64_t word;
    std::memcpy(&word, in + loaded, 8);
    window |= __builtin_bswap64(word) >> valid;
    loaded += static_cast<std::uint64_t>((63 - valid) >> 3);
    valid |= 56;
  };
  auto take = [&](int bits) {
    window <<= bits;
    valid -= bits;
  };
  auto consumed = [&] { return loaded * 8 - static_cast<std::uint64_t>(valid); };
  // Output below this touches no compressed byte still to be read.
  auto writeLimit = [&] {
    return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(length),
                                                    static_cast<std::uint64_t>(inputOffset) + (consumed() >> 3)));
  };
  refill();
  take(static_cast<int>(r.consumedBits & 7));
  int limit = writeLimit();

  const std::uint16_t* const entries = context.code.entries;
  constexpr int LookupBits = TbMainCode::Lookup;
  int produced = r.produced;
  const std::uint32_t* const fast = context.fast;
  int fastEnd = limit - 16;
  // The common symbols, far from the block's end: one or two literals, or a
  // match of at most 15 bytes, all written as one 16-byte copy chosen without
  // a branch (later symbols overwrite the rest). False, with nothing
  // consumed, for any other symbol.
  auto fastStep = [&] {
    const std::uint32_t* const at = fast + (window >> (64 - LookupBits));
    const std::uint32_t f = *at;
    // Masks, not branches: which kind comes next is a toss-up.
    const std::int32_t literal = -static_cast<std::int32_t>((f / TbFastLiteral) & 1);
    const std::int32_t from = produced + ((static_cast<std::int32_t>(f) >> 16) & ~literal);
    // One test: the general step, a copy from before the block start, output near the end.
    if ((from | (fastEnd - produced) | static_cast<std::int32_t>(f << 24)) < 0) return false;
    // The entry holds its literals in bytes 2 and 3 (in memory order), so a literal is written as a match is.
    const auto back = reinterpret_cast<std::uintptr_t>(output + from);
    const auto own = reinterpret_cast<std::uintptr_t>(at) + 2;
    const auto* source =
        reinterpret_cast<const std::uint8_t*>(back ^ ((back ^ own) & static_cast<std::uintptr_t>(std::intptr_t{literal})));
#ifdef __SSSE3__
    const __m128i piece = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(Patterns.row[(f >> 12) & 15])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + produced), piece);
#else
    std::uint8_t piece[16];
    std::memcpy(piece, source, 16);
    std::memcpy(output + produced, piece, 16);
#endif
    take(static_cast<int>(f & 15));
    produced += static_cast<int>((f >> 8) & 15);
    return true;
  };
  while (produced < until) {
    refill();
    // Four direct-table codes (12 bits at most) fit in the 56 bits of a refill.
    int steps = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      if (produced >= until || !fastStep()) break;
      ++steps;
    }
    if (consumed() > limitBits) return error(AtBlockData, TbFileBroken);
    if (steps == 4 || produced >= until) continue;
    refill();
    const std::uint32_t f = fast[window >> (64 - LookupBits)];
    std::uint16_t e = (f & TbFastGeneral) ? static_cast<std::uint16_t>(f >> 16) : entries[window >> (64 - LookupBits)];
    if (e & 0x8000) {
      take(LookupBits);
      do {
        e = entries[(e & 0x7FFF) + (window >> 63)];
        take(1);
      } while (e & 0x8000);
    } else {
      take((e >> 10) & 31);
    }
    const unsigned symbol = e & 1023;
    std::uint32_t run = 1, distance = 0;
    if (symbol >= 256) {
      const unsigned slot = (symbol - 256) >> 5, code = (symbol - 256) & 31;
      run = code + 1;
      if (code > 14) {
        const int bits = static_cast<int>(code) - 14;
        refill();
        run = (1u << bits) + static_cast<std::uint32_t>(window >> (64 - bits)) + 14;
        take(bits);
      }
      // A copy from before the block start has nothing to copy.
      if (context.distances[slot] <= 0 || context.distances[slot] > produced) return error(AtBlockData, TbFileBroken);
      distance = static_cast<std::uint32_t>(context.distances[slot]);
      if (run > static_cast<std::uint32_t>(length - produced)) run = static_cast<std::uint32_t>(length - produced);
    }
    if (consumed() > limitBits) return error(AtBlockData, TbFileBroken);
    // copyMatch writes up to 15 bytes past a short run, 7 past a long one.
    const std::uint64_t end = static_cast<std::uint64_t>(produced) + (symbol < 256 ? 1 : std::max(16u, run + 8));
    if (end > static_cast<std::uint64_t>(inputOffset) + (consumed() >> 3)) {
      const std::uint64_t from = consumed() >> 3;
      std::memcpy(decoder.input + from, in + from, r.packed - from);
      std::memset(decoder.input + r.packed, 0, TbStreamPadding);
      in = decoder.input;
      inputOffset = Apart;
      until = length;
    }
    if (symbol < 256)
      output[produced] = static_cast<std::uint8_t>(symbol);
    else
      copyMatch(output + produced, distance, run);
    produced += static_cast<int>(run);
    limit = writeLimit();
    fastEnd = limit - 16;
  }
  if (consumed() > limitBits) return error(AtBlockData, TbFileBroken);
  r.in = in;
  r.inputOffset = inputOffset;
  r.produced = produced;
  r.consumedBits = consumed();
  decoder.stream.data = in;
  decoder.stream.position = r.consumedBits;
  decoder.stream.limitBits = limitBits;
  decoder.output = output + produced;
  return 0;
}

// The block's lengths, checked against the one supported size.
int blockLengths(const TbCompressedFile& context, unsigned block, int& length, std::uint32_t& packed) {
  if (block >= static_cast<unsigned>(context.blockCount)) return error(AtBlockNumber, TbBadArgument);
  length = tbBlockLength(context, block);
  packed = context.blockOffsets[block + 1] - context.blockOffsets[block];
  if (length > TbDecodeBlockSize) return error(AtBlockNumber, TbBadArgument);
  if (packed > static_cast<std::uint32_t>(TbDecodeBlockSize)) return error(AtBlockData, TbFileBroken);
  return 0;
}

// The block's compressed bytes, read to `to`.
int readPacked(const TbCompressedFile& context, std::FILE* file, unsigned block, std::uint8_t* to,
               std::uint32_t packed) {
  const long got = tbReadAt(file, static_cast<long>(context.blockOffsets[block]), to, packed);
  if (got < 0) return error(AtBlockSeek, TbReadError);
  if (static_cast<std::uint32_t>(got) != packed) return error(AtBlockRead, TbReadError);
  return 0;
}

// Where the compressed bytes of a block decoded in place start.
int inPlaceOffset(std::uint32_t packed) {
  return TbDecodeBlockSize + TbOutputSlack - TbStreamPadding - static_cast<int>(packed);
}

}  // namespace

int tbDecodeBlock(TbDecoder& decoder, const TbCompressedFile& context, std::FILE* file, unsigned block,
                  std::uint8_t* output) {
  if (decoder.marker != TbDecoderMarker) return error(AtDecoderMarker, TbBadArgument);
  if (!file || !output) return error(AtBlockNumber, TbBadArgument);
  int length;
  std::uint32_t packed;
  if (int rc = blockLengths(context, block, length, packed)) return rc;

  decoder.block = block;
  decoder.uncompressedLength = length;
  decoder.compressedLength = static_cast<int>(packed);
  decoder.outputStart = output;
  decoder.output = output;
  decoder.present = 0;
  if (int rc = readPacked(context, file, block, decoder.input, packed)) return rc;
  if (static_cast<int>(packed) == length) {
    decoder.present = length;
    std::memcpy(output, decoder.input, packed);
    return 0;
  }
  std::memset(decoder.input + packed, 0, TbStreamPadding);
  DecodeRun run{decoder.input, packed, output, length, 0, 0, Apart};
  return decodeSymbols(decoder, context, run, length);
}

int tbReadBlockInPlace(const TbCompressedFile& context, std::FILE* file, unsigned block, std::uint8_t* area,
                       TbBlockProgress& progress) {
  int length;
  std::uint32_t packed;
  if (!file || !area) return error(AtBlockNumber, TbBadArgument);
  if (int rc = blockLengths(context, block, length, packed)) return rc;
  const bool stored = static_cast<int>(packed) == length;
  std::uint8_t* to = stored ? area : area + inPlaceOffset(packed);
  if (int rc = readPacked(context, file, block, to, packed)) return rc;
  if (!stored) std::memset(to + packed, 0, TbStreamPadding);
  progress = {static_cast<std::uint16_t>(stored ? length : 0), 0};
  return 0;
}

int tbDecodeInPlace(TbDecoder& decoder, const TbCompressedFile& context, unsigned block, std::uint8_t* area,
                    TbBlockProgress& progress, int until) {
  if (decoder.marker != TbDecoderMarker) return error(AtDecoderMarker, TbBadArgument);
  int length;
  std::uint32_t packed;
  if (int rc = blockLengths(context, block, length, packed)) return rc;
  if (progress.decoded >= length || until <= progress.decoded) return 0;
  // The progress holds 16 bits of position: a block of that many bits is decoded whole.
  if (packed * 8 > 0xFFFF) until = length;
  DecodeRun run{area + inPlaceOffset(packed), packed, area, length, progress.decoded, progress.inputBits,
                inPlaceOffset(packed)};
  if (int rc = decodeSymbols(decoder, context, run, std::min(until, length))) return rc;
  progress = {static_cast<std::uint16_t>(run.produced), static_cast<std::uint16_t>(run.consumedBits)};
  return 0;
}
