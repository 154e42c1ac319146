// Compressed table files: checksum, prefix codes, header checks, block
// decoding, and round trips through the writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "egtb/compressed.h"
#include "egtb/writer.h"
#include "tb_files.h"

namespace {

// Bits given as text ("0110"), packed most significant first, padded with
// TbStreamPadding zero bytes as the decoder's buffers are.
struct BitText {
  // Streams made by stream() point into this buffer, so the BitText has to outlive them and must
  // not be changed while one is in use.
  Bytes bytes;
  // The bit count is rounded up to whole bytes before the padding is added, so 6 bits take one
  // byte and 9 bits take two.
  explicit BitText(const std::string& bits) : bytes((bits.size() + 7) / 8 + TbStreamPadding, 0) {
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  // The limit counts text bits only. Neither the filler bits of the last byte nor the padding
  // belong to the stream, so a test can make it end in the middle of a byte.
  TbBitStream stream(std::size_t bitCount) const {
    TbBitStream s;
    s.data = bytes.data();
    s.limitBits = bitCount;
    return s;
  }
};

// Writes the low `length` bits of `code`, highest bit first, the order in which BitText packs
// them. Code 6 of length 3 becomes "110".
std::string codeText(std::uint32_t code, std::uint32_t length) {
  std::string s;
  for (int b = static_cast<int>(length) - 1; b >= 0; --b) s += ((code >> b) & 1) ? '1' : '0';
  return s;
}

TEST(TbChecksum, KnownValues) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(tbChecksum(abc, 3), 0xCADBBEC2u);
  // With a length of zero the checksum is 0, whatever the pointer refers to.
  EXPECT_EQ(tbChecksum(abc, 0), 0u);
}

TEST(TbPrefixCode, ShortCompleteCodeIsCanonical) {
  // These lengths fill the code space exactly, 1/2 + 1/4 + 1/4 = 1. Codes are handed out by length
  // and then by symbol: symbol 0 gets 0, symbol 1 gets 10, symbol 2 gets 11.
  const std::uint32_t lengths[3] = {1, 2, 2};
  TbMainCode code;
  ASSERT_TRUE(tbBuildPrefixCode(lengths, 3, code));
  BitText bits("0" "10" "11" "0");
  TbBitStream s = bits.stream(6);
  // Each pair is the decoded symbol and the stream position after it. The positions 1, 3, 5, 6
  // show that a decode consumes just the bits of its own code.
  const unsigned expected[][2] = {{0, 1}, {1, 3}, {2, 5}, {0, 6}};
  for (const auto& e : expected) {
    EXPECT_EQ(code.decode(s), e[0]);
    EXPECT_EQ(s.position, e[1]);
  }
}

TEST(TbPrefixCode, RejectsLengthsThatAreNoCompleteCode) {
  const std::vector<std::vector<std::uint32_t>> cases = {
      {1, 2, 3},     // incomplete
      {2, 2, 2},     // incomplete
      {1, 1, 1},     // oversubscribed
      {0, 2, 0},     // a lone symbol must have length 1
      {1, 32},       // too long
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16},  // oversubscribed past the table
  };
  for (const auto& lengths : cases) {
    TbMainCode code;
    TbRunCode runCode;
    // Every list goes to both code types, because they are separate instantiations and each has to
    // refuse it.
    EXPECT_FALSE(tbBuildPrefixCode(lengths.data(), static_cast<int>(lengths.size()), code)) << lengths.size();
    EXPECT_FALSE(tbBuildPrefixCode(lengths.data(), static_cast<int>(lengths.size()), runCode)) << lengths.size();
  }
}

TEST(TbPrefixCode, NoneOrOneSymbolDecodesWithoutBits) {
  const std::uint32_t none[4] = {0, 0, 0, 0};
  const std::uint32_t one[4] = {0, 0, 1, 0};
  const struct {
    const std::uint32_t* lengths;
    unsigned symbol;
  } cases[] = {{none, 0}, {one, 2}};
  for (const auto& c : cases) {
    TbMainCode code;
    ASSERT_TRUE(tbBuildPrefixCode(c.lengths, 4, code));
    // The bits are all ones, so a decoder that did read them would move the position away from 0.
    // Decoding twice shows that the answer does not depend on a first call.
    BitText bits("1111");
    TbBitStream s = bits.stream(4);
    EXPECT_EQ(code.decode(s), c.symbol);
    EXPECT_EQ(code.decode(s), c.symbol);
    EXPECT_EQ(s.position, 0u);
  }
}

// Codes of 1..21 bits: the long ones continue through the tree behind the direct table.
template <typename Code>
void checkLongCodes() {
  // Lengths 1 to 21 leave exactly one code of 21 bits free, and the second 21 appended below takes
  // it. Without it the code would be incomplete and the build would refuse it.
  std::vector<std::uint32_t> lengths;
  for (std::uint32_t len = 1; len <= 21; ++len) lengths.push_back(len);
  lengths.push_back(21);
  // Scatter the symbols so that symbol order differs from length order.
  std::vector<std::uint32_t> scattered(64, 0);
  std::vector<unsigned> symbolOf;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // Since 37 is odd it shares no factor with 64, so the 22 lengths land on 22 different symbols:
    // 0, 37, 10, 47 and so on. A multiplier with a common factor could overwrite a length and
    // break completeness.
    unsigned symbol = static_cast<unsigned>((i * 37) % 64);
    scattered[symbol] = lengths[i];
  }
  // Canonical codes: by length, then by symbol.
  std::string text;
  std::vector<unsigned> order;
  std::uint32_t next = 0, previousLength = 0;
  for (std::uint32_t len = 1; len <= 21; ++len)
    for (unsigned s = 0; s < 64; ++s)
      if (scattered[s] == len) {
        // Moving to a longer length appends zero bits to the next free code. Length 1 gets 0,
        // leaving 1; shifted, that gives 10 for length 2, then 110 for length 3. The two codes of
        // length 21 differ in their last bit only.
        next <<= (len - previousLength);
        previousLength = len;
        text += codeText(next++, len);
        // Records the symbols in the order their codes enter the text, which is the order the
        // decoder has to return them.
        order.push_back(s);
      }
  Code code;
  ASSERT_TRUE(tbBuildPrefixCode(scattered.data(), 64, code));
  BitText bits(text);
  TbBitStream s = bits.stream(text.size());
  for (unsigned expected : order) EXPECT_EQ(code.decode(s), expected);
  // The text holds each code once, 231 + 21 = 252 bits, and decoding has to end exactly there. A
  // wrong code length would show here even if the symbols happened to match.
  EXPECT_EQ(s.position, text.size());
}

TEST(TbPrefixCode, LongCodesDecodeThroughTheTree) {
  checkLongCodes<TbMainCode>();
  checkLongCodes<TbRunCode>();
}

TEST(TbCodeLengths, ShortListsWithZeroRuns) {
  // Left uninitialised on purpose of the check below: all ten entries are compared, so the zeros
  // of a run have to be written too.
  std::uint32_t lengths[10];
  // flag 0, width 3, then 3 | 0 +2 zeros | 1 | 0 +0 | 2 | 7 | 0 +1
  const char* text = "0" "00011" "011" "000" "0010" "001" "000" "0000" "010" "111" "000" "0001";
  BitText bits(text);
  TbBitStream s = bits.stream(std::strlen(text));
  ASSERT_TRUE(tbReadCodeLengths(s, lengths, 10));
  const std::uint32_t expected[10] = {3, 0, 0, 0, 1, 0, 2, 7, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lengths[i], expected[i]) << i;

  // Only the result is checked here. In the second case a zero followed by the count 15 stands for
  // 16 zeros, more than the 10 entries; in the third the bits end after a single length.
  const struct {
    const char* bits;
    bool ok;
  } cases[] = {
      {"1", true},                        // all zero
      {"0" "00011" "000" "1111", false},  // a zero run past the end
      {"0" "00011" "011", false},         // the stream ends first
  };
  for (const auto& c : cases) {
    BitText b(c.bits);
    TbBitStream st = b.stream(std::strlen(c.bits));
    EXPECT_EQ(tbReadCodeLengths(st, lengths, 10), c.ok) << c.bits;
  }
}

// Table data of several kinds.
Bytes repeated(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
Bytes noise(std::size_t n) {
  // The fixed seed gives the same bytes on every run and platform, so a failure can be repeated.
  std::mt19937 rng(7);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}
// Like a distance-to-mate table: long runs, a few values, rows of 64 and strides of 61.
Bytes tableLike(std::size_t n) {
  std::mt19937 rng(11);
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t row = i / 64, col = i % 64;
    // Later assignments win. At i = 3 the row rule gives 0, then the stride rule replaces it with
    // 127, and the random rule may still replace that. The stride of 61 does not line up with the
    // rows of 64, so repeats compete at different distances.
    std::uint8_t v = static_cast<std::uint8_t>((row * 7 + col / 8) % 5 == 0 ? 0 : 100 + (row + col) % 9);
    if (i % 61 == 3) v = 127;
    if (rng() % 97 == 0) v = static_cast<std::uint8_t>(rng());
    b[i] = v;
  }
  return b;
}

TEST(TbCompressedRoundTrip, EveryTableDecodesByteForByte) {
  const struct {
    const char* name;
    Bytes data;
    int blockSizeLog;
    int maxPercent;  // of the data size, 0 for no bound
  } cases[] = {
      {"one byte", repeated(1, 9), 13, 0},
      {"one repeated byte, several blocks", repeated(3 * 8192 + 1053, 0x81), 13, 50},
      {"zeros, one block exactly", repeated(8192, 0), 13, 50},
      {"noise, stored blocks", noise(2 * 8192 + 17), 13, 0},
      {"table-like, 25629 bytes", tableLike(25629), 13, 50},
      {"table-like, one byte past a block", tableLike(8193), 13, 50},
      {"table-like, many blocks", tableLike(40 * 8192 + 5), 13, 50},
      {"table-like, 4096-byte blocks", tableLike(10000), 12, 50},
      // Repeats of every period from 1 to 24, some of them ending in a block's last bytes.
      {"short periods", [] {
         // The periods cycle through 1 to 24 while the lengths are 3 to 47, so some units are cut
         // off before they repeat once and others repeat many times. The loop stops only after
         // passing the target size, so the total is not exact.
         Bytes b;
         std::mt19937 rng(5);
         for (int round = 0; b.size() < 3 * 8192 + 700; ++round) {
           const int period = 1 + round % 24, length = 3 + static_cast<int>(rng() % 45);
           Bytes unit(static_cast<std::size_t>(period));
           for (auto& u : unit) u = static_cast<std::uint8_t>(rng() % 6);
           for (int i = 0; i < length; ++i) b.push_back(unit[static_cast<std::size_t>(i % period)]);
         }
         return b;
       }(), 13, 75},
      {"half noise half runs", [] {
         // The noise fills exactly the first 8192-byte block and the table-like data the second,
         // so one file has a block that hardly compresses next to one that does.
         Bytes b = noise(8192);
         Bytes r = tableLike(8192);
         b.insert(b.end(), r.begin(), r.end());
         return b;
       }(), 13, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file;
    ASSERT_TRUE(tbWriteCompressed(c.data.data(), c.data.size(), file, c.blockSizeLog));
    Bytes decoded;
    ASSERT_EQ(decodeAll(file, decoded), 0);
    EXPECT_TRUE(decoded == c.data);
    if (c.maxPercent) {
      // Compares percentages in whole numbers, without division: a bound of 50 means strictly less
      // than half the data size.
      EXPECT_LT(file.size() * 100, c.data.size() * c.maxPercent);
    }
    // Blocks that do not pay are stored: the file never grows beyond data plus header.
    const std::size_t blocks = (c.data.size() >> c.blockSizeLog) + 1;
    // The block count above may be one too high, which only loosens the bound. For 8192 bytes it
    // is 2, so the limit is 8192 + 20 + 400 = 8612 bytes.
    EXPECT_LT(file.size(), c.data.size() + 10 * blocks + 400);
  }
}

TEST(TbCompressedRoundTrip, WriterRefusesWhatItCannotWrite) {
  Bytes out;
  const std::uint8_t byte = 1;
  // Refused are an empty table and the block size exponents 14 and 0. The round trips above show
  // 12 and 13 accepted.
  EXPECT_FALSE(tbWriteCompressed(&byte, 0, out));
  EXPECT_FALSE(tbWriteCompressed(&byte, 1, out, 14));
  EXPECT_FALSE(tbWriteCompressed(&byte, 1, out, 0));
}

TEST(TbCompressedRoundTrip, IndexDescribesTheBlocks) {
  Bytes data = tableLike(3 * 8192 + 1053);
  Bytes file;
  ASSERT_TRUE(tbWriteCompressed(data.data(), data.size(), file));
  FilePtr f = fileWith(file);
  std::unique_ptr<TbCompressedFile> context;
  ASSERT_EQ(tbOpenCompressed(context, f.get()), 0);
  EXPECT_EQ(context->blockCount, 4);
  EXPECT_EQ(context->blockSize, 8192);
  EXPECT_EQ(context->blockSizeLog, 13);
  EXPECT_EQ(context->lastBlockSize, 1053);
  // The offsets have one entry more than there are blocks. The last one is the end of the last
  // block, and as nothing follows the blocks it equals the file size.
  EXPECT_EQ(context->blockOffsets[4], file.size());
}

TEST(TbOpenCompressed, RejectsBrokenHeaders) {
  Bytes good;
  Bytes data = tableLike(20000);
  ASSERT_TRUE(tbWriteCompressed(data.data(), data.size(), good));
  // The header length is stored most significant byte first in bytes 64 to 67. The cases below
  // need it to find the checksum, which fills the last four header bytes.
  const std::size_t h = (std::size_t{good[64]} << 24) | (good[65] << 16) | (good[66] << 8) | good[67];
  const struct {
    const char* name;
    std::function<void(Bytes&)> change;
    int kind;
  } cases[] = {
      {"banner", [](Bytes& f) { f[10] ^= 0x20; }, TbReadError},
      {"banner line end", [](Bytes& f) { f[63] = 1; }, TbReadError},
      {"shorter than 80 bytes", [](Bytes& f) { f.resize(79); }, TbReadError},
      {"fixed bytes 0 64 1 244", [](Bytes& f) { f[79] = 244; }, TbFileBroken},
      {"23 distances", [](Bytes& f) { f[71] = 23; }, TbFileBroken},
      {"H of 83", [](Bytes& f) { f[64] = f[65] = f[66] = 0, f[67] = 83; }, TbFileBroken},
      {"block size exponent 17", [](Bytes& f) { f[70] = 17; }, TbFileBroken},
      {"index larger than H", [](Bytes& f) { f[72] = 0x10; }, TbFileBroken},
      {"H beyond the file", [](Bytes& f) { f[64] = 0x40; }, TbReadError},
      {"cut inside the header", [h](Bytes& f) { f.resize(h - 1); }, TbReadError},
      {"checksum", [h](Bytes& f) { f[h - 1] ^= 1; }, TbFileBroken},
      {"header byte under the checksum", [h](Bytes& f) { f[h - 6] ^= 0x10; }, TbFileBroken},
      {"code description all ones", [h](Bytes& f) {
         // For the three blocks of this 20000-byte table this comes to 80 + 24 + 46 = 150. The
         // fill starts one byte later and stops before the checksum, which is then renewed so that
         // the code description itself is what gets tested.
         std::size_t start = 80 + 8 * 3 + (13 * (3 + 25) + 7) / 8;
         for (std::size_t i = start + 1; i < h - 4; ++i) f[i] = 0xFF;
         resealHeader(f);
       }, TbFileBroken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so the changes do not add up.
    Bytes file = good;
    c.change(file);
    FilePtr f = fileWith(file);
    // Starts with a context already present, so the null check below proves that a failed open
    // clears it and leaves no stale or half-filled one.
    std::unique_ptr<TbCompressedFile> context(new TbCompressedFile);
    int rc = tbOpenCompressed(context, f.get());
    EXPECT_EQ(tbErrorKind(rc), c.kind) << rc;
    // The bits above the low byte must be set too, so an error carries more than its kind.
    EXPECT_NE(rc >> 8, 0);
    EXPECT_EQ(context, nullptr);
  }
  std::unique_ptr<TbCompressedFile> context;
  EXPECT_EQ(tbErrorKind(tbOpenCompressed(context, nullptr)), TbReadError);
}

TEST(TbOpenCompressed, RejectsCodesThatAreNotComplete) {
  TbHeaderFields fields;
  fields.packedLengths = {1};
  fields.lastBlockLength = 8;
  fields.codeLengths.assign(TbSymbols, 0);
  // Lengths 1, 2, 3 cover only 7/8 of the code space. The header is otherwise written by the
  // normal writer, and the single zero byte appended below matches the packed length of 1.
  fields.codeLengths[1] = 1, fields.codeLengths[2] = 2, fields.codeLengths[3] = 3;
  Bytes file;
  ASSERT_TRUE(tbWriteHeader(fields, file));
  file.push_back(0);
  Bytes out;
  EXPECT_EQ(tbErrorKind(decodeAll(file, out)), TbFileBroken);
}

// One block of hand-written bits under a given code and distances.
struct CraftedBlock {
  const char* name;
  // Symbols not listed keep length 0 and have no code. The bits must follow the canonical order,
  // by length and then by symbol, not the order of this list.
  std::vector<std::pair<unsigned, std::uint32_t>> code;  // symbol, code length
  std::vector<std::pair<int, std::int32_t>> distances;   // slot, distance
  const char* bits;
  // The decoded length of the block. It also tells how many characters of `expected` count, since
  // that text may contain zero bytes.
  std::uint32_t length;
  const char* expected;  // decoded text, or null for a broken block
};

// Builds a whole file with a single block: a header from the given code and distances, then the
// packed bits. The padding that BitText adds is left out of the file.
Bytes craft(const CraftedBlock& c) {
  TbHeaderFields fields;
  fields.codeLengths.assign(TbSymbols, 0);
  for (auto [symbol, len] : c.code) fields.codeLengths[symbol] = len;
  for (auto [slot, distance] : c.distances) fields.distances[slot] = distance;
  BitText bits(c.bits);
  // At least one byte: a block of no bits still has a packed length.
  Bytes packed(std::max<std::size_t>(1, bits.bytes.size() - TbStreamPadding), 0);
  // When there are no bits nothing is copied, and the one zero byte already in `packed` stands as
  // the block.
  std::copy(bits.bytes.begin(), bits.bytes.end() - TbStreamPadding, packed.begin());
  fields.packedLengths = {static_cast<std::uint32_t>(packed.size())};
  fields.lastBlockLength = c.length;
  Bytes file;
  tbWriteHeader(fields, file);
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

// Match symbols: 256 + slot * 32 + code.
constexpr unsigned matchSymbol(int slot, int code) { return static_cast<unsigned>(256 + slot * 32 + code); }

TEST(TbDecodeBlock, LiteralsMatchesAndBrokenBlocks) {
  // Small match codes mean a length of code + 1. In the literal pair case A, B, A is followed by
  // four matches of 15 and one of 3: 3 + 60 + 3 = 66 bytes. In the overlapping case two literals
  // and a match of 7 give 9.
  const CraftedBlock cases[] = {
      // A, then distance 1 with code 16: k = 2 bits x = 2, length 4 + 2 + 14 = 20.
      {"distance 1 length 20", {{'A', 1}, {matchSymbol(0, 16), 1}}, {{0, 1}}, "0" "1" "10", 21,
       "AAAAAAAAAAAAAAAAAAAAA"},
      {"overlapping copy", {{matchSymbol(1, 6), 1}, {'A', 2}, {'B', 2}}, {{1, 2}}, "10" "11" "0", 9, "ABABABABA"},
      {"match cut at the block end", {{'A', 1}, {matchSymbol(0, 16), 1}}, {{0, 1}}, "0" "1" "10", 10, "AAAAAAAAAA"},
      // Code 17: k = 3 bits x = 5, length 8 + 5 + 14 = 27.
      {"long match", {{'x', 1}, {matchSymbol(23, 17), 1}}, {{23, 1}}, "0" "1" "101", 28,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"every length zero gives zero bytes", {}, {}, "11111111", 8, "\0\0\0\0\0\0\0\0"},
      // Far enough from the end for the decoder's unrolled steps: two literals in one look-up,
      // short matches at distance 3 (overlapping themselves) and 7, then the general step.
      {"literal pairs and short matches", {{'A', 2}, {'B', 2}, {matchSymbol(0, 14), 2}, {matchSymbol(1, 2), 2}},
       {{0, 3}, {1, 7}}, "00" "01" "00" "10" "10" "11" "10" "10", 66,
       "ABAABAABAABAABAABAABAABAABAABAABAAABAABAABAABAABAABAABAABAABAABAAB"},
      {"copy from before the block", {{'A', 1}, {matchSymbol(2, 0), 1}}, {{2, 5}}, "0" "1", 5, nullptr},
      {"copy from before the block, far from its end",
       {{'A', 2}, {'B', 2}, {matchSymbol(0, 14), 2}, {matchSymbol(2, 0), 2}}, {{0, 3}, {2, 100}},
       "00" "01" "00" "10" "10" "10" "11" "10" "10" "00", 80, nullptr},
      {"copy at distance 0", {{'A', 1}, {matchSymbol(3, 0), 1}}, {{3, 0}}, "0" "1", 5, nullptr},
      {"bits run out", {{'A', 1}, {'B', 1}}, {}, "01010101", 20, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    int rc = decodeAll(craft(c), out);
    if (c.expected) {
      ASSERT_EQ(rc, 0);
      // The explicit length keeps zero bytes in the comparison; without it the block of eight
      // zeros would be compared with an empty string.
      EXPECT_EQ(std::string(out.begin(), out.end()), std::string(c.expected, c.length));
    } else {
      // A copy must start inside what the block has already produced. After one literal, distance
      // 5 points before the block; in the longer case 3 + 45 = 48 bytes exist when distance 100 is
      // asked for. The last case has 8 one-bit literals for 20 bytes.
      EXPECT_EQ(tbErrorKind(rc), TbFileBroken);
    }
  }
}

// Files read with one call, streams in memory (no descriptor) by seek and read; short at the end.
TEST(TbReadAt, FilesAndStreamsInMemory) {
  Bytes data = noise(5000);
  FilePtr file = fileWith(data);
  // The stream reads straight from `data`, which is declared first and therefore outlives it.
  FilePtr memory(fmemopen(data.data(), data.size(), "rb"));
  for (std::FILE* f : {file.get(), memory.get()}) {
    ASSERT_NE(f, nullptr);
    std::uint8_t buffer[100];
    ASSERT_EQ(tbReadAt(f, 4000, buffer, 100), 100);
    EXPECT_EQ(std::memcmp(buffer, data.data() + 4000, 100), 0);
    // Only 50 of the 100 bytes exist from offset 4950 on. The short count is returned, not an
    // error, and the bytes that were read are valid.
    ASSERT_EQ(tbReadAt(f, 4950, buffer, 100), 50);
    EXPECT_EQ(std::memcmp(buffer, data.data() + 4950, 50), 0);
  }
}

TEST(TbDecodeBlock, StoredBlockIsCopied) {
  Bytes data = noise(8192);
  TbHeaderFields fields;
  fields.codeLengths.assign(TbSymbols, 0);
  // The packed length equals the block length, which marks the block as stored. With the same
  // all-zero code lengths, a shorter packed block decodes to zero bytes instead, as a crafted case
  // above shows.
  fields.packedLengths = {8192};
  fields.lastBlockLength = 8192;
  Bytes file;
  ASSERT_TRUE(tbWriteHeader(fields, file));
  file.insert(file.end(), data.begin(), data.end());
  Bytes out;
  ASSERT_EQ(decodeAll(file, out), 0);
  EXPECT_TRUE(out == data);
}

TEST(TbDecodeBlock, BadArgumentsAndShortFiles) {
  Bytes data = tableLike(2 * 8192 + 100);
  Bytes file;
  ASSERT_TRUE(tbWriteCompressed(data.data(), data.size(), file));
  // Three bytes are missing from the last of the three blocks. The header is whole, so opening
  // succeeds, and the loss shows only when block 2 is read.
  Bytes cut(file.begin(), file.end() - 3);
  FilePtr f = fileWith(cut);
  std::unique_ptr<TbCompressedFile> context;
  ASSERT_EQ(tbOpenCompressed(context, f.get()), 0);
  std::unique_ptr<TbDecoder> decoder;
  ASSERT_EQ(tbCreateDecoder(decoder), 0);
  // The output buffer needs the slack beyond a full block, even when the block decoded is shorter.
  std::vector<std::uint8_t> slot(TbDecodeBlockSize + TbOutputSlack);
  EXPECT_EQ(tbDecodeBlock(*decoder, *context, f.get(), 0, slot.data()), 0);
  EXPECT_EQ(tbErrorKind(tbDecodeBlock(*decoder, *context, f.get(), 2, slot.data())), TbReadError);
  // Blocks are numbered 0 to 2, so 3 is a bad argument and not a read error.
  EXPECT_EQ(tbErrorKind(tbDecodeBlock(*decoder, *context, f.get(), 3, slot.data())), TbBadArgument);
  // Block 0 decoded without error above, so the refusal now can only come from the changed marker.
  decoder->marker ^= 1;
  EXPECT_EQ(tbErrorKind(tbDecodeBlock(*decoder, *context, f.get(), 0, slot.data())), TbBadArgument);
}

}  // namespace
