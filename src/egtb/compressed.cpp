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

  TbBitStream& stream = decoder.stream;
  stream.data = decoder.input;
  stream.position = 0;
  stream.limitBits = std::uint64_t{packed} * 8;
  int produced = 0;
  while (produced < length) {
    unsigned symbol = context.code.decode(stream);
    if (symbol < 256) {
      output[produced++] = static_cast<std::uint8_t>(symbol);
    } else {
      unsigned slot = (symbol - 256) >> 5, code = (symbol - 256) & 31;
      std::uint32_t run = code <= 14 ? code + 1 : (1u << (code - 14)) + stream.read(code - 14) + 14;
      const std::int32_t distance = context.distances[slot];
      // A copy from before the block start has nothing to copy.
      if (distance <= 0 || distance > produced) return error(AtBlockData, TbFileBroken);
      if (run > static_cast<std::uint32_t>(length - produced)) run = static_cast<std::uint32_t>(length - produced);
      std::uint8_t* to = output + produced;
      const std::uint8_t* from = to - distance;
      if (static_cast<std::uint32_t>(distance) >= run)
        std::memcpy(to, from, run);
      else
        for (std::uint32_t i = 0; i < run; ++i) to[i] = from[i];
      produced += static_cast<int>(run);
    }
    if (stream.overrun()) return error(AtBlockData, TbFileBroken);
  }
  decoder.output = output + produced;
  return 0;
}
