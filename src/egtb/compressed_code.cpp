/*
 * Turns code lengths into decode tables for canonical prefix codes, and reads such lengths from a
 * bit stream. A long list depends on the table building itself: two codes of 64 symbols come
 * first, are built, and then decode the real lengths. Bad data returns false and may leave the
 * output half filled.
 */
#include "egtb/compressed_code.h"

namespace {

constexpr std::uint32_t MaxCodeLength = 31;

std::uint16_t leaf(unsigned symbol, unsigned length) {
  return static_cast<std::uint16_t>(symbol | (length << 10));
}

template <int LookupBits, int Symbols>
bool buildCode(const std::uint32_t* lengths, int count, TbPrefixCode<LookupBits, Symbols>& code) {
  using Code = TbPrefixCode<LookupBits, Symbols>;
  if (count < 0 || count > Symbols) return false;
  for (auto& e : code.entries) e = 0;

  int perLength[MaxCodeLength + 1] = {};
  int used = 0, only = 0;
  for (int s = 0; s < count; ++s) {
    if (lengths[s] > MaxCodeLength) return false;
    if (lengths[s]) {
      ++perLength[lengths[s]];
      ++used;
      only = s;
    }
  }
  // Zero or one symbol: decoding reads no bits.
  if (used <= 1) {
    // A lone symbol must have length 1. With none used, only is still 0, so decoding yields symbol
    // 0.
    if (used == 1 && lengths[only] != 1) return false;
    for (auto& e : code.entries) e = leaf(static_cast<unsigned>(only), 0);
    return true;
  }
  // The code must be complete.
  std::uint64_t pending = 0;
  // From the deepest level up, each two nodes join into a parent; an odd count leaves one without
  // a sibling. Lengths 1, 2, 2: 2 halves to 1, then 1 + 1 = 2 halves to 1.
  for (int len = MaxCodeLength; len >= 1; --len) {
    pending += static_cast<std::uint64_t>(perLength[len]);
    if (pending & 1) return false;
    pending >>= 1;
  }
  if (pending != 1) return false;

  std::uint32_t next[MaxCodeLength + 2] = {};
  std::uint32_t c = 0;
  // First code of each length. Lengths 1, 2, 2 give next[2] = (0 + 1) << 1 = 2, so the codes are
  // 0, 10 and 11.
  for (std::uint32_t len = 1; len <= MaxCodeLength; ++len) {
    c = (c + static_cast<std::uint32_t>(perLength[len - 1])) << 1;
    next[len] = c;
  }
  // next[1] starts at 0: perLength[0] is always 0.
  int treeUsed = 0;
  for (int s = 0; s < count; ++s) {
    std::uint32_t len = lengths[s];
    if (!len) continue;
    std::uint32_t bits = next[len]++;
    if (len <= static_cast<std::uint32_t>(LookupBits)) {
      // Every index beginning with the code gets its leaf: with 11 look-up bits, code 10 fills 512
      // entries from 1024.
      std::uint32_t first = bits << (LookupBits - len);
      std::uint32_t span = 1u << (LookupBits - len);
      for (std::uint32_t i = 0; i < span; ++i) code.entries[first + i] = leaf(static_cast<unsigned>(s), len);
      continue;
    }
    std::uint16_t* slot = &code.entries[bits >> (len - LookupBits)];
    // The remaining bits each pick one of a node's two entries. Nodes are made on first visit,
    // which relies on the entries having been zeroed.
    for (int b = static_cast<int>(len - LookupBits) - 1; b >= 0; --b) {
      if (!(*slot & 0x8000)) {
        if (treeUsed + 2 > Code::TreeEntries) return false;
        int node = Code::DirectEntries + treeUsed;
        treeUsed += 2;
        *slot = static_cast<std::uint16_t>(0x8000 | node);
      }
      int node = *slot & 0x7FFF;
      slot = &code.entries[node + ((bits >> b) & 1)];
      // Length 0, as decode has already skipped these bits one by one.
      if (b == 0) *slot = leaf(static_cast<unsigned>(s), 0);
    }
  }
  return true;
}

// Lengths of a short list: a width, then values with zero runs.
bool readShortLengths(TbBitStream& stream, std::uint32_t* lengths, int count) {
  if (stream.read(1)) {
    for (int i = 0; i < count; ++i) lengths[i] = 0;
    return !stream.overrun();
  }
  unsigned width = stream.read(5);
  int produced = 0;
  while (produced < count) {
    std::uint32_t v = stream.read(width);
    lengths[produced++] = v;
    if (v == 0) {
      // Counts further zeros, so a zero value stands for 1 to 16 of them.
      std::uint32_t zeros = stream.read(4);
      if (zeros > static_cast<std::uint32_t>(count - produced)) return false;
      for (std::uint32_t z = 0; z < zeros; ++z) lengths[produced++] = 0;
    }
    if (stream.overrun()) return false;
  }
  return true;
}

}  // namespace

bool tbBuildPrefixCode(const std::uint32_t* lengths, int count, TbMainCode& code) {
  return buildCode(lengths, count, code);
}

bool tbBuildPrefixCode(const std::uint32_t* lengths, int count, TbRunCode& code) {
  return buildCode(lengths, count, code);
}

bool tbReadCodeLengths(TbBitStream& stream, std::uint32_t* lengths, int count) {
  if (count <= 128) return readShortLengths(stream, lengths, count);
  if (stream.read(1)) {
    for (int i = 0; i < count; ++i) lengths[i] = 0;
    return !stream.overrun();
  }
  std::uint32_t runLengths[2 * TbRunSymbols];
  if (!readShortLengths(stream, runLengths, 2 * TbRunSymbols)) return false;
  TbRunCode values, runs;
  if (!tbBuildPrefixCode(runLengths, TbRunSymbols, values)) return false;
  if (!tbBuildPrefixCode(runLengths + TbRunSymbols, TbRunSymbols, runs)) return false;

  int produced = 0;
  while (produced < count) {
    unsigned d = values.decode(stream);
    if (d <= 31) {
      lengths[produced++] = d;
    } else {
      unsigned e = runs.decode(stream);
      std::uint64_t run;
      if (e <= 31) {
        run = e + 2;
      } else {
        // Continues where e + 2 ends at 33: e = 32 gives 1 + 0 + 33 = 34, e = 33 reads one bit for
        // 35 or 36. At k = 31 the sum can pass 32 bits.
        unsigned k = e - 32;
        std::uint64_t x = stream.read(k);
        run = (std::uint64_t{1} << k) + x + 33;
      }
      if (run > static_cast<std::uint64_t>(count - produced)) return false;
      for (std::uint64_t r = 0; r < run; ++r) lengths[produced++] = d - 32;
    }
    if (stream.overrun()) return false;
  }
  return true;
}
