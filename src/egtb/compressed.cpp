#include "egtb/compressed.h"

#include <climits>
#include <cstring>
#include <new>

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

// Row b holds the literal b and zeros, so that a literal is written as a match is.
constexpr struct LiteralRowTable {
  std::uint8_t row[256][16];
  constexpr LiteralRowTable() : row() {
    for (int b = 0; b < 256; ++b) row[b][0] = static_cast<std::uint8_t>(b);
  }
} LiteralRows;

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

}  // namespace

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

int tbDecodeBlock(TbDecoder& decoder, const TbCompressedFile& context, std::FILE* file, unsigned block,
                  std::uint8_t* output) {
  if (decoder.marker != TbDecoderMarker) return error(AtDecoderMarker, TbBadArgument);
  if (block >= static_cast<unsigned>(context.blockCount) || !file || !output)
    return error(AtBlockNumber, TbBadArgument);
  const int length = tbBlockLength(context, block);
  const std::uint32_t start = context.blockOffsets[block];
  const std::uint32_t packed = context.blockOffsets[block + 1] - start;
  // The shared area holds one block of the one supported size.
  if (length > TbDecodeBlockSize) return error(AtBlockNumber, TbBadArgument);
  if (packed > static_cast<std::uint32_t>(TbDecodeBlockSize)) return error(AtBlockData, TbFileBroken);

  decoder.block = block;
  decoder.uncompressedLength = length;
  decoder.compressedLength = static_cast<int>(packed);
  decoder.outputStart = output;
  decoder.output = output;
  decoder.present = 0;
  if (std::fseek(file, static_cast<long>(start), SEEK_SET) != 0) return error(AtBlockSeek, TbReadError);
  if (std::fread(decoder.input, 1, packed, file) != packed) return error(AtBlockRead, TbReadError);
  if (static_cast<int>(packed) == length) {
    decoder.present = length;
    std::memcpy(output, decoder.input, packed);
    return 0;
  }
  std::memset(decoder.input + packed, 0, TbStreamPadding);

  // The window holds the next bits left-aligned; at least 32 are valid after
  // a refill, enough for any code (31 bits) or any extra bits (17).
  const std::uint8_t* const in = decoder.input;
  const std::uint64_t limitBits = std::uint64_t{packed} * 8;
  std::uint64_t window = 0;
  int valid = 0;
  std::uint64_t loaded = 0;  // bytes moved into the window
  auto refill = [&] {
    if (valid >= 32) return;
    std::uint32_t word;
    std::memcpy(&word, in + loaded, 4);
    window |= std::uint64_t{__builtin_bswap32(word)} << (32 - valid);
    loaded += 4;
    valid += 32;
  };
  auto take = [&](int bits) {
    window <<= bits;
    valid -= bits;
  };
  const std::uint16_t* const entries = context.code.entries;
  constexpr int LookupBits = TbMainCode::Lookup;
  // Literals' slot bits are not a slot: padded so that their look-up reads something.
  std::int32_t distances[32] = {};
  std::memcpy(distances, context.distances, sizeof context.distances);
  int produced = 0;
  while (produced < length) {
    refill();
    std::uint16_t e = entries[window >> (64 - LookupBits)];
    // The common symbols, far from the block's end: a literal, or a match of
    // at most 15 bytes and no longer than its distance, both written as one
    // 16-byte copy chosen without a branch (later symbols overwrite the rest).
    {
      const unsigned symbol = e & 1023, match = symbol - 256;
      const bool literal = symbol < 256;
      const std::uint32_t code = match & 31;
      const std::int32_t distance = distances[(match >> 5) & 31];
      const std::int32_t run = static_cast<std::int32_t>(code) + 1;
      const bool shortMatch = (code <= 14) & (run <= distance) & (distance <= produced);
      if (((e & 0x8000) == 0) & (literal | shortMatch) & (produced + 16 <= length)) {
        // Selected by masks: a branch on the kind of symbol would be mispredicted half the time.
        const std::uintptr_t pick = std::uintptr_t{0} - literal;
        const auto row = reinterpret_cast<std::uintptr_t>(LiteralRows.row[symbol & 255]);
        const auto back = reinterpret_cast<std::uintptr_t>(output) + static_cast<std::uintptr_t>(produced - distance);
        std::uint8_t piece[16];
        std::memcpy(piece, reinterpret_cast<const std::uint8_t*>((row & pick) | (back & ~pick)), 16);
        std::memcpy(output + produced, piece, 16);
        take((e >> 10) & 31);
        produced += run ^ ((run ^ 1) & -static_cast<std::int32_t>(literal));
        if (loaded * 8 - static_cast<std::uint64_t>(valid) > limitBits) return error(AtBlockData, TbFileBroken);
        continue;
      }
    }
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
    if (symbol < 256) {
      output[produced++] = static_cast<std::uint8_t>(symbol);
    } else {
      const unsigned slot = (symbol - 256) >> 5, code = (symbol - 256) & 31;
      std::uint32_t run = code + 1;
      if (code > 14) {
        const int bits = static_cast<int>(code) - 14;
        refill();
        run = (1u << bits) + static_cast<std::uint32_t>(window >> (64 - bits)) + 14;
        take(bits);
      }
      const std::int32_t distance = context.distances[slot];
      // A copy from before the block start has nothing to copy.
      if (distance <= 0 || distance > produced) return error(AtBlockData, TbFileBroken);
      if (run > static_cast<std::uint32_t>(length - produced)) run = static_cast<std::uint32_t>(length - produced);
      copyMatch(output + produced, static_cast<std::uint32_t>(distance), run);
      produced += static_cast<int>(run);
    }
    if (loaded * 8 - static_cast<std::uint64_t>(valid) > limitBits) return error(AtBlockData, TbFileBroken);
  }
  decoder.stream.data = in;
  decoder.stream.position = loaded * 8 - static_cast<std::uint64_t>(valid);
  decoder.stream.limitBits = limitBits;
  decoder.output = output + produced;
  return 0;
}
