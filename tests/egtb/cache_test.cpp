// The block cache: slot layout, recency order, bucket chains, lazy files and
// dropping tables whose blocks cannot be read.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <initializer_list>
#include <random>
#include <string>

#include "egtb/cache.h"
#include "egtb/registry.h"
#include "egtb/tablebases.h"
#include "tb_files.h"

namespace {

constexpr int Kqk = 5, Krnknn = 151, Krbknn = 153;

std::uint8_t patternByte(int seed, std::uint32_t i) {
  return static_cast<std::uint8_t>(i * 131 + static_cast<std::uint32_t>(seed) * 17 + (i >> 13) * 7);
}

Bytes pattern(int seed, std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = patternByte(seed, static_cast<std::uint32_t>(i));
  return b;
}

// Runs of values with some noise: compresses, with literals and matches.
Bytes runs(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i / 40) % 5 == 0 ? i % 251 : (i / 200) % 9);
  return b;
}

int expectedByte(const Bytes& table, std::uint32_t block, std::uint32_t offset) {
  std::size_t at = std::size_t{block} * 8192 + offset;
  return at < table.size() ? static_cast<std::int8_t>(table[at]) : 127;
}

class TbCacheTest : public ::testing::Test {
 protected:
  // Two-byte classes take uncompressed files of any size, handy for many blocks.
  const Bytes wide = pattern(1, 40 * 8192 + 100);
  const Bytes wide2 = pattern(2, 5 * 8192);
  const Bytes kqkWhite = pattern(3, 25629);
  const Bytes kqkBlack = runs(28644);

  void SetUp() override {
    ASSERT_TRUE(writeFile(dir.file("krnknn.nbw"), wide));
    ASSERT_TRUE(writeFile(dir.file("krbknn.nbb"), wide2));
    ASSERT_TRUE(writeFile(dir.file("kqk.nbw"), kqkWhite));
    ASSERT_TRUE(tbWriteCompressedFile(dir.file("kqk.nbb.emd").c_str(), kqkBlack.data(), kqkBlack.size()));
    ASSERT_EQ(tbInit(tb, dir.path.c_str()), 6);
  }
  void useSlots(unsigned slots) {
    memory.assign(std::size_t{slots} * TbCacheSlotSize, 0);
    ASSERT_TRUE(tbCacheInit(tb, memory.data(), static_cast<unsigned>(memory.size())));
    ASSERT_EQ(tb.cache.slots, slots);
  }
  // Reads one byte and checks it against the file contents; the file reads it took.
  unsigned long readChecked(int classNumber, int side, unsigned block, unsigned offset, const Bytes& table) {
    unsigned long before = tb.cache.blockReads;
    EXPECT_EQ(tbReadByte(tb, classNumber, side, block, offset), expectedByte(table, block, offset))
        << "class " << classNumber << " block " << block << " offset " << offset;
    return tb.cache.blockReads - before;
  }

  // Registers only a kqk table for Black of four blocks, each `blockBytes`
  // under a code of one-bit symbols, with two slots; the file's path.
  std::string useCraftedTable(std::initializer_list<int> oneBitSymbols, const Bytes& blockBytes) {
    TbHeaderFields fields;
    fields.packedLengths.assign(4, static_cast<std::uint32_t>(blockBytes.size()));
    fields.lastBlockLength = 28644 - 3 * 8192;
    fields.codeLengths.assign(TbSymbols, 0);
    for (int symbol : oneBitSymbols) fields.codeLengths[symbol] = 1;
    Bytes file;
    EXPECT_TRUE(tbWriteHeader(fields, file));
    for (int block = 0; block < 4; ++block) file.insert(file.end(), blockBytes.begin(), blockBytes.end());
    EXPECT_TRUE(writeFile(crafted.file("kqk.nbb.emd"), file));
    EXPECT_EQ(tbInit(tb, crafted.path.c_str()), 3);
    useSlots(2);
    return crafted.file("kqk.nbb.emd");
  }

  TempDir dir, crafted;
  Tablebases tb;
  std::vector<std::uint8_t> memory;
};

TEST_F(TbCacheTest, SlotsAndLayout) {
  const struct {
    unsigned bytes;
    bool ok;
    unsigned slots;
  } cases[] = {{0, false, 0}, {55, false, 0}, {56, true, 0}, {8283, true, 0}, {8284, true, 1}, {1048576, true, 126}};
  for (const auto& c : cases) {
    memory.assign(std::max(c.bytes, 1u), 0);
    EXPECT_EQ(tbCacheInit(tb, memory.data(), c.bytes), c.ok) << c.bytes;
    EXPECT_EQ(tb.cache.slots, c.slots) << c.bytes;
  }
  // 1 MB: all headers first, then the data areas in slot order, free list in slot order.
  auto* first = reinterpret_cast<TbCacheEntry*>(memory.data());
  TbCacheEntry* e = tb.cache.freeList;
  for (unsigned i = 0; i < 126; ++i, e = e->lruOlder) {
    ASSERT_EQ(e, first + i);
    EXPECT_EQ(e->data, memory.data() + 126 * 56 + i * 8228);
  }
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(tb.cache.newest, nullptr);
  EXPECT_EQ(tb.cache.oldest, nullptr);
}

TEST_F(TbCacheTest, NoSlotMeansNoValue) {
  memory.assign(8283, 0);
  ASSERT_TRUE(tbCacheInit(tb, memory.data(), 8283));
  EXPECT_EQ(tbReadByte(tb, Kqk, 0, 0, 0), TbNoValue);
  EXPECT_EQ(tbReadValue(tb, Kqk, 0, 0), TbNoValue);
  EXPECT_TRUE(tbIsRegistered(tb, Kqk, 0));
  EXPECT_EQ(tb.cache.blockReads, 0u);
}

TEST_F(TbCacheTest, OneSlotEvictsThePreviousBlock) {
  useSlots(1);
  EXPECT_EQ(readChecked(Krnknn, 0, 3, 10, wide), 1u);
  EXPECT_EQ(readChecked(Krnknn, 0, 3, 8191, wide), 0u);
  EXPECT_EQ(readChecked(Krnknn, 0, 4, 0, wide), 1u);
  EXPECT_EQ(readChecked(Krnknn, 0, 3, 10, wide), 1u);
}

TEST_F(TbCacheTest, BlocksOfOneChainStayApart) {
  useSlots(2);
  // 3 and 35 share chain 3.
  EXPECT_EQ(readChecked(Krnknn, 0, 3, 5, wide), 1u);
  EXPECT_EQ(readChecked(Krnknn, 0, 35, 5, wide), 1u);
  EXPECT_EQ(readChecked(Krnknn, 0, 3, 6, wide), 0u);
  EXPECT_EQ(readChecked(Krnknn, 0, 35, 6, wide), 0u);
  EXPECT_EQ(readChecked(Krnknn, 0, 3, 7, wide), 0u);
}

// A table of many blocks gets chains enough that a large cache full of its
// blocks still finds each in a few steps; small tables keep 32.
TEST(TbCacheChains, LargeTablesGetMoreChains) {
  struct Case {
    std::uint64_t blocks;
    unsigned chains;
  };
  const Case cases[] = {{0, 32}, {4, 32}, {256, 32}, {257, 64}, {620, 128}, {36622, 8192}, {664000, 8192}};
  for (const Case& c : cases) EXPECT_EQ(tbBucketsFor(c.blocks), c.chains) << c.blocks;
}

TEST_F(TbCacheTest, LeastRecentlyUsedOverAllTables) {
  useSlots(2);
  EXPECT_EQ(readChecked(Krnknn, 0, 0, 1, wide), 1u);
  EXPECT_EQ(readChecked(Krbknn, 1, 0, 1, wide2), 1u);
  // A hit touches no file and makes its block the newest.
  EXPECT_EQ(readChecked(Krnknn, 0, 0, 2, wide), 0u);
  EXPECT_EQ(tb.cache.newest->classNumber, Krnknn);
  EXPECT_EQ(tb.cache.oldest->classNumber, Krbknn);
  // So the other table's block goes first.
  EXPECT_EQ(readChecked(Kqk, 0, 1, 1, kqkWhite), 1u);
  EXPECT_EQ(readChecked(Krnknn, 0, 0, 3, wide), 0u);
  EXPECT_EQ(readChecked(Krbknn, 1, 0, 3, wide2), 1u);
  // Every slot is on the recency list, newest first.
  int seen = 0;
  for (TbCacheEntry* e = tb.cache.newest; e; e = e->lruOlder) ++seen;
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(tb.cache.freeList, nullptr);
}

TEST_F(TbCacheTest, ShortLastBlockAndBytesPastTheEnd) {
  useSlots(4);
  // kqk.nbw has 25629 bytes: block 3 holds 1053 of them.
  EXPECT_EQ(readChecked(Kqk, 0, 0, 0, kqkWhite), 1u);
  EXPECT_EQ(readChecked(Kqk, 0, 3, 1052, kqkWhite), 1u);
  EXPECT_EQ(tbReadByte(tb, Kqk, 0, 3, 1053), 127);
  EXPECT_EQ(tbReadByte(tb, Kqk, 0, 9, 0), 127);
  EXPECT_TRUE(tbIsRegistered(tb, Kqk, 0));
  // Past the end of a two-byte table the pair reads as unknown.
  EXPECT_EQ(tbReadValue(tb, Krnknn, 0, 40 * 4096 + 49), static_cast<std::int8_t>(wide[40 * 8192 + 99]) * 256 + wide[40 * 8192 + 98]);
  EXPECT_EQ(tbReadValue(tb, Krnknn, 0, 40 * 4096 + 50), TbNoValue);
  EXPECT_EQ(tbReadByte(tb, Kqk, 0, 0, 8192), TbNoValue);
  EXPECT_EQ(tbReadByte(tb, Kqk, 2, 0, 0), TbNoValue);
}

TEST_F(TbCacheTest, CompressedBlocksDecodeIntoSlots) {
  useSlots(2);
  for (std::uint32_t i = 0; i < kqkBlack.size(); i += 97) readChecked(Kqk, 1, i / 8192, i % 8192, kqkBlack);
  // The last block holds 28644 - 3 * 8192 = 4068 bytes.
  readChecked(Kqk, 1, 3, 4067, kqkBlack);
  EXPECT_EQ(tbReadByte(tb, Kqk, 1, 3, 4068), 127);
  // Past the last block nothing is stored, and the table stays.
  EXPECT_EQ(tbReadByte(tb, Kqk, 1, 4, 0), 127);
  EXPECT_EQ(tbReadByte(tb, Kqk, 1, 1000, 8191), 127);
  EXPECT_TRUE(tbIsRegistered(tb, Kqk, 1));
  readChecked(Kqk, 1, 2, 17, kqkBlack);
}

// A compressed block is decoded as far as a probe asks; later probes go on from
// there without another read, and the bytes match a decoding of the whole block.
TEST_F(TbCacheTest, PartlyDecodedBlocksGoOnWhereTheyStopped) {
  // Zeros, then bytes that barely compress: the output reaches the compressed
  // bytes at the slot's end before they are read, and they move out of its way.
  Bytes crowded(kqkBlack.size());
  std::mt19937 rng(5);
  for (std::size_t i = 0; i < crowded.size(); ++i) crowded[i] = i % 8192 < 6000 ? 0 : static_cast<std::uint8_t>(rng());
  useSlots(3);
  auto entryOf = [&](int classNumber, int side, unsigned block) {
    TbCacheEntry* e = tb.registry[classNumber].buckets[side][block & tb.registry[classNumber].bucketMask[side]];
    while (e && e->block != static_cast<int>(block)) e = e->bucketNext;
    return e;
  };
  const struct {
    unsigned block, offset;
    unsigned long reads;
    int decodedAtLeast, decodedAtMost;  // bytes present afterwards
  } steps[] = {
      {1, 100, 1, 101, 400},    {1, 99, 0, 101, 400},     {1, 0, 0, 101, 400},      {1, 5000, 0, 5001, 5300},
      {1, 8191, 0, 8192, 8192}, {3, 3000, 1, 3001, 3300}, {3, 3500, 0, 3501, 3800}, {3, 4067, 0, 8192, 8192},
      {0, 8191, 1, 8192, 8192}, {2, 7, 1, 8, 300},         {2, 7000, 0, 7001, 7300},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(readChecked(Kqk, 1, step.block, step.offset, kqkBlack), step.reads) << step.block << " " << step.offset;
    TbCacheEntry* e = entryOf(Kqk, 1, step.block);
    ASSERT_NE(e, nullptr);
    EXPECT_GE(e->progress.decoded, step.decodedAtLeast) << step.block << " " << step.offset;
    EXPECT_LE(e->progress.decoded, step.decodedAtMost) << step.block << " " << step.offset;
  }
  // The last block (4068 bytes) is filled up once it is decoded; its end reads as unknown.
  EXPECT_EQ(tbReadByte(tb, Kqk, 1, 3, 5000), 127);

  TempDir d;
  ASSERT_TRUE(tbWriteCompressedFile(d.file("kqk.nbb.emd").c_str(), crowded.data(), crowded.size()));
  ASSERT_EQ(tbInit(tb, d.path.c_str()), 3);
  useSlots(3);
  for (unsigned block = 0; block < 4; ++block) {
    EXPECT_EQ(readChecked(Kqk, 1, block, 10, crowded), 1u);
    EXPECT_EQ(entryOf(Kqk, 1, block)->progress.decoded, 8192) << block;
    for (unsigned offset = 0; offset < 8192; offset += 7) readChecked(Kqk, 1, block, offset, crowded);
  }
  EXPECT_TRUE(tbIsRegistered(tb, Kqk, 1));
}

// Damage found by a later probe of a partly decoded block drops the table then;
// the bytes before it were answered.
TEST_F(TbCacheTest, DamageFoundLaterInABlockDropsTheTable) {
  // Literal 0 is the code 0, a match at distance 0 the code 1: eight zeros, then the bad match.
  const std::string path = useCraftedTable({0, 256}, {0x00, 0x80});
  ChildRun run = runInChild(
      [&] {
        const int early = tbReadByte(tb, Kqk, 1, 1, 3), late = tbReadByte(tb, Kqk, 1, 1, 20);
        std::printf("%d %d %d %d\n", early, late, tbIsRegistered(tb, Kqk, 1),
                    tb.registry[Kqk].buckets[1][1] == nullptr);
      },
      true);
  EXPECT_EQ(run.out,
            "Warning: block 1 of " + path + " cannot be read; the table is not used any more\n0 32767 0 1\n");
}

TEST_F(TbCacheTest, UnreadableTablesAreDropped) {
  useSlots(3);
  EXPECT_EQ(readChecked(Kqk, 0, 0, 0, kqkWhite), 1u);
  EXPECT_EQ(readChecked(Kqk, 1, 0, 0, kqkBlack), 1u);
  // Cut the compressed file inside block 3, and remove the plain one.
  std::filesystem::resize_file(dir.file("kqk.nbb.emd"), std::filesystem::file_size(dir.file("kqk.nbb.emd")) - 5);
  std::filesystem::remove(dir.file("kqk.nbw"));
  tbCloseFiles(tb);
  // Cached blocks stay valid.
  EXPECT_EQ(readChecked(Kqk, 0, 0, 1, kqkWhite), 0u);
  EXPECT_EQ(tbReadByte(tb, Kqk, 0, 1, 0), TbNoValue);
  EXPECT_FALSE(tbIsRegistered(tb, Kqk, 0));
  EXPECT_EQ(readChecked(Kqk, 1, 1, 0, kqkBlack), 1u);
  EXPECT_EQ(tbReadByte(tb, Kqk, 1, 3, 0), TbNoValue);
  EXPECT_FALSE(tbIsRegistered(tb, Kqk, 1));
  EXPECT_NE(tb.cache.freeList, nullptr);
  // The failed slots went back to the free list and serve other tables.
  EXPECT_EQ(readChecked(Krnknn, 0, 7, 7, wide), 1u);
  EXPECT_EQ(readChecked(Krbknn, 1, 4, 7, wide2), 1u);
}

// A block that cannot be decoded during play is named on standard error, once.
TEST_F(TbCacheTest, UndecodableBlockIsToldOnStandardError) {
  // Every block decodes to a match at distance 0, which no block can hold.
  const std::string path = useCraftedTable({256}, {0});
  ChildRun run = runInChild(
      [&] {
        const int first = tbReadByte(tb, Kqk, 1, 2, 5), second = tbReadByte(tb, Kqk, 1, 0, 0);
        std::printf("%d %d %d\n", first, second, tbIsRegistered(tb, Kqk, 1));
      },
      true);
  EXPECT_EQ(run.out,
            "Warning: block 2 of " + path + " cannot be read; the table is not used any more\n32767 32767 0\n");
}

TEST_F(TbCacheTest, FilesOpenLazilyAndReopenWhenOutOfHandles) {
  useSlots(8);
  EXPECT_EQ(tb.registry[Kqk].file[0], nullptr);
  readChecked(Kqk, 0, 0, 0, kqkWhite);
  EXPECT_NE(tb.registry[Kqk].file[0], nullptr);
  ChildRun run = runInChild([&] {
    tbCloseFiles(tb);
    // Room for exactly one more open file.
    int spare = open("/dev/null", O_RDONLY);
    close(spare);
    rlimit limit{static_cast<rlim_t>(spare + 1), static_cast<rlim_t>(spare + 1)};
    setrlimit(RLIMIT_NOFILE, &limit);
    int a = tbReadByte(tb, Krnknn, 0, 1, 1);
    int b = tbReadByte(tb, Krbknn, 1, 1, 1);
    std::printf("%d %d %d %d\n", a == expectedByte(wide, 1, 1), b == expectedByte(wide2, 1, 1),
                tb.registry[Krnknn].file[0] == nullptr, tbIsRegistered(tb, Krbknn, 1));
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "1 1 1 1\n");
}

}  // namespace

namespace {

// Flipped bits in the blocks either decode to some bytes or drop the table;
// flipped bits in the header end registration (see the registry tests).
TEST(TbCacheDamage, FlippedBlockBitsNeverReadOutsideTheSlot) {
  Bytes data = runs(28644), file;
  ASSERT_TRUE(tbWriteCompressed(data.data(), data.size(), file));
  const std::size_t h = (std::size_t{file[64]} << 24) | (file[65] << 16) | (file[66] << 8) | file[67];
  std::vector<std::uint8_t> memory(4 * TbCacheSlotSize);
  std::mt19937 rng(3);
  int dropped = 0;
  for (int trial = 0; trial < 30; ++trial) {
    TempDir d;
    Tablebases tb;
    Bytes damaged = file;
    damaged[h + rng() % (damaged.size() - h)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    ASSERT_TRUE(writeFile(d.file("kqk.nbb.emd"), damaged));
    ASSERT_EQ(tbInit(tb, d.path.c_str()), 3);
    ASSERT_TRUE(tbCacheInit(tb, memory.data(), static_cast<unsigned>(memory.size())));
    for (std::uint32_t i = 0; i < data.size(); i += 61) {
      int v = tbReadByte(tb, 5, 1, i / 8192, i % 8192);
      ASSERT_TRUE(v == TbNoValue || (v >= -128 && v <= 127)) << v;
    }
    dropped += !tbIsRegistered(tb, 5, 1);
  }
  EXPECT_GT(dropped, 0);
}

}  // namespace
