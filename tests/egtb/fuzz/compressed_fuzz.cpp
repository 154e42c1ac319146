// libFuzzer target: compressed table files, headers and blocks.
// The first input byte picks the mode: odd bytes reseal the header checksum
// first, so mutations get past it into the code description and the blocks;
// its other bits set the steps of a block decoded in place, which must give
// what decoding the whole block gives.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "egtb/compressed.h"

namespace {

void reseal(std::vector<std::uint8_t>& file) {
  if (file.size() < 68) return;
  const std::uint64_t h =
      (std::uint64_t{file[64]} << 24) | (std::uint64_t{file[65]} << 16) | (std::uint64_t{file[66]} << 8) | file[67];
  if (h < 84 || h > file.size()) return;
  const std::uint32_t sum = tbChecksum(file.data(), h - 4);
  for (int i = 0; i < 4; ++i) file[h - 4 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
}

// Decodes a block in place in steps; traps when it differs from the whole block's decoding.
void decodeInSteps(TbDecoder& decoder, const TbCompressedFile& context, std::FILE* f, unsigned block, int step,
                   const std::uint8_t* whole, bool wholeOk) {
  static std::uint8_t area[TbDecodeBlockSize + TbOutputSlack];
  TbBlockProgress progress;
  if (tbReadBlockInPlace(context, f, block, area, progress) != 0) {
    if (wholeOk) __builtin_trap();
    return;
  }
  const int length = tbBlockLength(context, block);
  for (int until = step; progress.decoded < length; until += step) {
    if (tbDecodeInPlace(decoder, context, block, area, progress, until) != 0) {
      if (wholeOk) __builtin_trap();
      return;
    }
    if (progress.decoded < std::min(until, length)) __builtin_trap();
  }
  if (!wholeOk || std::memcmp(area, whole, static_cast<std::size_t>(length)) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<std::uint8_t> file(data + 1, data + size);
  if (data[0] & 1) reseal(file);
  std::FILE* f = fmemopen(file.data(), file.size(), "rb");
  if (!f) return 0;
  std::unique_ptr<TbCompressedFile> context;
  static std::unique_ptr<TbDecoder> decoder;
  if (!decoder) tbCreateDecoder(decoder);
  static std::uint8_t slot[TbDecodeBlockSize + TbOutputSlack];
  const int step = 1 + (data[0] >> 1) * 61;
  if (tbOpenCompressed(context, f) == 0) {
    const int blocks = context->blockCount < 64 ? context->blockCount : 64;
    for (int b = 0; b < blocks; ++b) {
      const bool ok = tbDecodeBlock(*decoder, *context, f, static_cast<unsigned>(b), slot) == 0;
      decodeInSteps(*decoder, *context, f, static_cast<unsigned>(b), step, slot, ok);
    }
    // Past the last block: a defined refusal.
    tbDecodeBlock(*decoder, *context, f, static_cast<unsigned>(context->blockCount), slot);
  }
  std::fclose(f);
  return 0;
}
