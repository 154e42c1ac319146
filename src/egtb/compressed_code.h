#pragma once
// Bit stream and canonical prefix codes of the compressed table format.

#include <cstdint>
#include <cstring>

// Reads bits most significant first from `data`. The caller guarantees
// TbStreamPadding readable bytes after `limitBits` / 8 and tests overrun()
// after each step, so a broken stream never reads past the padding.
constexpr int TbStreamPadding = 32;

struct TbBitStream {
  const std::uint8_t* data = nullptr;
  std::uint64_t position = 0;  // in bits
  std::uint64_t limitBits = 0;

  // The next 32 bits, without consuming them.
  std::uint32_t peek() const {
    std::uint64_t word;
    std::memcpy(&word, data + (position >> 3), 8);
    word = __builtin_bswap64(word);
    return static_cast<std::uint32_t>((word << (position & 7)) >> 32);
  }
  void skip(unsigned bits) { position += bits; }
  // 0..32 bits.
  std::uint32_t read(unsigned bits) {
    if (bits == 0) return 0;
    std::uint32_t v = peek() >> (32 - bits);
    position += bits;
    return v;
  }
  bool overrun() const { return position > limitBits; }
};

// Decode table: a direct table of 2^LookupBits entries, then the nodes of a
// binary tree for the codes longer than LookupBits (two entries per node).
// Leaf entry: symbol in bits 0-9, code length in bits 10-14. Node entry:
// bit 15 set, index of the node's first child in bits 0-14.
template <int LookupBits, int Symbols>
struct TbPrefixCode {
  static constexpr int Lookup = LookupBits;
  static constexpr int DirectEntries = 1 << LookupBits;
  static constexpr int TreeEntries = 2 * Symbols;
  std::uint16_t entries[DirectEntries + TreeEntries];

  unsigned decode(TbBitStream& stream) const {
    std::uint32_t window = stream.peek();
    std::uint16_t e = entries[window >> (32 - LookupBits)];
    if (!(e & 0x8000)) {
      stream.skip((e >> 10) & 31);
      return e & 1023;
    }
    stream.skip(LookupBits);
    window = stream.peek();
    for (;;) {
      e = entries[(e & 0x7FFF) + (window >> 31)];
      window <<= 1;
      stream.skip(1);
      if (!(e & 0x8000)) return e & 1023;
    }
  }
};

constexpr int TbSymbols = 1024;
constexpr int TbRunSymbols = 64;
// 12 bits: the table stays small enough to be found in the processor's caches
// when blocks of many files are decoded one after the other (13 bits were slower
// over the 5-man files, 11 took the tree more often).
using TbMainCode = TbPrefixCode<12, TbSymbols>;
using TbRunCode = TbPrefixCode<8, TbRunSymbols>;

// Builds the decode table from one length per symbol (0 = unused).
// Returns false for lengths that do not make a usable code.
bool tbBuildPrefixCode(const std::uint32_t* lengths, int count, TbMainCode& code);
bool tbBuildPrefixCode(const std::uint32_t* lengths, int count, TbRunCode& code);

// Reads `count` code lengths in the two-level run coding. Returns false on
// bad data or a stream overrun.
bool tbReadCodeLengths(TbBitStream& stream, std::uint32_t* lengths, int count);
