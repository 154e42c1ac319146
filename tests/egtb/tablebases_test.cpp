// The tablebase object: start-up, probing positions and reading values.

#include <gtest/gtest.h>

#include <fstream>
#include <random>


#include "board/position.h"
#include "egtb/cache.h"
#include "egtb/class_table.h"
#include "egtb/registry.h"
#include "egtb/tablebases.h"
#include "support/engine_process.h"
#include "tb_files.h"

namespace {

// Writes tablebase files into temporary directories and checks that probing through a Tablebases
// object returns what was written. One-time set-up makes full K+Q v K+R tables whose bytes follow
// a hash rule, and sparse tables where chosen indexes hold a value and the rest read as unknown.
// Expected scores are worked out from that rule or from the list of chosen entries. Fixture tests
// share the directories but open their own object, in a child process where printed output is
// checked. The last test runs the engine binary over files of its own.
constexpr int Kpk = 1, Kpkp = 6, Krkr = 15, Kqkr = 19, Kppkp = 36;
constexpr std::uint32_t KqkrWhiteSize = 1563735, KqkrBlackSize = 1649196;

// Scrambles its input so that neighbouring indexes get unrelated bytes; a probe that is off by one
// then usually reads a different value.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

// Stored bytes of the rule tables: every special byte occurs.
constexpr std::int8_t RuleBytes[9] = {0, 1, 2, 126, 127, -1, -126, -127, -128};
// Doubling the index and adding the side keeps the two tables apart: index 5 hashes 10 for side 0
// and 11 for side 1. A test can thus recompute an expected byte without opening the file.
std::uint8_t ruleByte(int side, std::uint32_t index) {
  return static_cast<std::uint8_t>(RuleBytes[mix(index * 2 + static_cast<std::uint32_t>(side)) % 9]);
}
Bytes ruleTable(int side, std::uint32_t size) {
  Bytes b(size);
  for (std::uint32_t i = 0; i < size; ++i) b[i] = ruleByte(side, i);
  return b;
}

int squareOf(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Men as "Kc3 Qd5": the piece list of one side, kinds filled from their lowest slot.
EgtbPieceList listOf(const std::string& men) {
  EgtbPieceList list{};
  int used[5] = {};
  // A man takes three characters and a space, hence the step of four: "Kc3 Qd5" has 7 characters
  // and is read at 0 and 4. An empty string gives no man.
  for (std::size_t i = 0; i + 2 < men.size() + 1; i += 4) {
    const char kind = men[i];
    const int square = squareOf(men.c_str() + i + 1);
    if (kind == 'K') {
      list.squares[EgtbKingSlot] = square;
      continue;
    }
    // Each kind owns three consecutive slots: pawns 0-2, knights 3-5, bishops 6-8, rooks 9-11,
    // queens 12-14. A second rook lands in 3 * 3 + 1 = 10; a fourth man of one kind would spill
    // into the next kind's slots.
    const int k = kind == 'P' ? 0 : kind == 'N' ? 1 : kind == 'B' ? 2 : kind == 'R' ? 3 : 4;
    list.squares[k * 3 + used[k]++] = square;
  }
  return list;
}

// Both sides are given in capitals and Black's letters are lowered here. Men must stand on
// different squares, since a later one overwrites an earlier one. The castling field is fixed at
// none.
std::string fenOf(const std::string& white, const std::string& black, char side, const char* ep = "-") {
  char board[64];
  std::fill(board, board + 64, '.');
  for (int colour = 0; colour < 2; ++colour) {
    const std::string& men = colour ? black : white;
    for (std::size_t i = 0; i + 2 < men.size() + 1; i += 4)
      board[squareOf(men.c_str() + i + 1)] = colour ? static_cast<char>(men[i] - 'A' + 'a') : men[i];
  }
  return fenPlacement(board) + " " + side + " - " + ep;
}

struct Probed {
  bool found;
  int score;
};

// The score starts at 12345 so that a miss which writes to it shows up; randomKqkr uses the same
// number as the expected score of a miss.
Probed probeFen(Tablebases& tb, const std::string& fen) {
  Position p;
  EXPECT_EQ(setFromFen(p, fen.c_str()), 0) << fen;
  Probed r{false, 12345};
  r.found = tb.probe(p, r.score);
  if (!r.found) {
    EXPECT_EQ(r.score, 12345) << "a miss leaves the score alone: " << fen;
  }
  return r;
}

// Goes through the library's own conversion, which WidenedBytesAndScores pins to fixed numbers.
int scoreOfByte(std::uint8_t byte) { return tbScoreOfValue(tbWidenByte(static_cast<std::int8_t>(byte))); }

// Positions whose stored byte the tests set, with the index the numbering gives.
struct Known {
  const char* name;
  std::string white, black;
  char side;
  const char* ep;
  const char* file;  // the table file read
  std::uint32_t index;
  // Read as a signed byte: 0x80 is -128, a win in 127, and 0x81 is -127, a loss in 126.
  std::uint8_t byte;
};

class TbProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plain = new TempDir;
    packed = new TempDir;
    sparse = new TempDir;
    const Bytes white = ruleTable(0, KqkrWhiteSize), black = ruleTable(1, KqkrBlackSize);
    writeFile(plain->file("kqkr.nbw"), white);
    writeFile(plain->file("kqkr.nbb"), black);
    // The two compressed files use different name patterns, ".nbw.emd" and "_nbb.emd".
    // EveryPathGivesTheSameValues expects both sides to be registered from this directory, so both
    // spellings have to be recognised.
    tbWriteCompressedFile(packed->file("kqkr.nbw.emd").c_str(), white.data(), white.size());
    tbWriteCompressedFile(packed->file("kqkr_nbb.emd").c_str(), black.data(), black.size());

    known = {
        // The numbering's own worked examples.
        {"kqkr white to move", "Kc3 Qd5", "Kg7 Rb2", 'w', "-", "kqkr.nbw", 1266735, 126},
        {"kqkr black to move", "Kc3 Qd5", "Kg7 Rb2", 'b', "-", "kqkr.nbb", 826943, 0x80},
        {"krkp black to move", "Ke6 Ra1", "Kc2 Pd4", 'b', "-", "krkp.nbb", 4080900, 0x81},
        {"kpk", "Ke1 Pe2", "Ke8", 'w', "-", "kpk.nbw", 10487, 1},
        {"kbnk", "Kb1 Bc1 Nd2", "Kh8", 'w', "-", "kbnk.nbw", 299800, 0xFF},
        {"kppkp en passant", "Ke1 Pe5 Pg2", "Ka8 Pd5", 'w', "d6", "kppkp.nbw", 83250418, 5},
        {"kppkp", "Ke1 Pe5 Pg2", "Ka8 Pd5", 'w', "-", "kppkp.nbw", 11010034, 6},
        // Black holds the queen: the same table entries with the colours exchanged.
        {"kqkr exchanged, black to move", "Kg7 Rb2", "Kc3 Qd5", 'b', "-", "kqkr.nbw", 1266735, 126},
        {"kqkr exchanged, white to move", "Kg7 Rb2", "Kc3 Qd5", 'w', "-", "kqkr.nbb", 826943, 0x80},
        // Indexes from the numbering with the lists, en passant square and flip the probe must pass.
        {"kpkp white to move, en passant d6", "Kb1 Pe5", "Ke8 Pd5", 'w', "d6", "kpkp.nbb",
         EgtbClasses[Kpkp].indexFn[1](listOf("Ke8 Pd5"), listOf("Kb1 Pe5"), squareOf("d6"), 1), 7},
        {"kpkp black to move, en passant e3", "Ke1 Pe4", "Ke8 Pd4", 'b', "e3", "kpkp.nbw",
         EgtbClasses[Kpkp].indexFn[0](listOf("Ke8 Pd4"), listOf("Ke1 Pe4"), squareOf("e3"), 1), 8},
        {"krkr black to move reads the one file", "Ka1 Rh1", "Kc7 Rd4", 'b', "-", "krkr.nbw",
         EgtbClasses[Krkr].indexFn[1](listOf("Ka1 Rh1"), listOf("Kc7 Rd4"), 127, 0), 9},
        {"krkr white to move", "Ka1 Rh1", "Kc7 Rd4", 'w', "-", "krkr.nbw",
         EgtbClasses[Krkr].indexFn[0](listOf("Ka1 Rh1"), listOf("Kc7 Rd4"), 127, 0), 10},
    };
    // Uncompressed table lengths in bytes, one per position. There is no krkr.nbb: both sides to
    // move are answered from krkr.nbw.
    const std::pair<const char*, std::uint32_t> sizes[] = {
        {"kqkr.nbw", KqkrWhiteSize}, {"kqkr.nbb", KqkrBlackSize}, {"krkp.nbb", 4981504}, {"kpk.nbw", 81664},
        {"kbnk.nbw", 1550620},       {"kppkp.nbw", 84219361},    {"kppkp.nbb", 89391280}, {"kpkp.nbw", 3863492},
        {"kpkp.nbb", 3863492},       {"krkr.nbw", 1649196}};
    for (auto [name, size] : sizes) {
      // Gathers this file's chosen entries. The plain and the exchanged K+Q v K+R positions name
      // the same index with the same byte, so they merge into one entry.
      std::map<std::uint64_t, std::uint8_t> set;
      for (const Known& k : known)
        if (std::string(k.file) == name) set[k.index] = k.byte;
      // Every other position reads as unknown, so a wrong index cannot pass.
      writeFile(sparse->file(std::string(name) + ".emd"), sparseCompressed(size, 127, set));
    }
    // A plain table of 12288 two-byte entries, filled with 0x7F7F. Entry i lies at bytes 2i and 2i
    // + 1, low byte first; entry 8193 starts at byte 16386, in the third run of 8192 bytes, so
    // reading beyond the start is covered too.
    Bytes wide(3 * 8192, 0x7F);
    const std::pair<std::uint32_t, std::uint16_t> pairs[] = {{5, 0x1234}, {6, 0x7FFF}, {7, 0x8002}, {8193, 0xFFFF}};
    for (auto [index, value] : pairs) {
      wide[2 * index] = static_cast<std::uint8_t>(value);
      wide[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // The one table here with six men, which is why tests on this directory expect maxMen to be 6.
    writeFile(sparse->file("krnknn.nbw"), wide);
  }
  static void TearDownTestSuite() {
    delete plain;
    delete packed;
    delete sparse;
  }
  // The old object is destroyed before the new one is built, so two caches are not alive together.
  // A reference from an earlier call dangles after the next one.
  Tablebases& open(const std::string& directories, unsigned megabytes = 1) {
    tb.reset();
    tb = std::make_unique<Tablebases>(directories.c_str(), megabytes);
    return *tb;
  }

  static TempDir* plain;
  static TempDir* packed;
  static TempDir* sparse;
  static std::vector<Known> known;
  std::unique_ptr<Tablebases> tb;
};

TempDir* TbProbeTest::plain;
TempDir* TbProbeTest::packed;
TempDir* TbProbeTest::sparse;
std::vector<Known> TbProbeTest::known;

// Bytes 1 to 126 widen by adding 32640 and -1 to -126 by subtracting it, while -127 and -128 stand
// for -32640 and 32640. A win in n scores 99999 - 2n and a loss in n scores -99999 + 2n: byte 1
// gives 32641, a win in 126, hence 99747.
TEST(TbValues, WidenedBytesAndScores) {
  const struct {
    int byte, value, score;
  } cases[] = {
      {0, 0, 0},
      {1, 32641, 99747},        // win in 126
      {126, 32766, 99997},      // mate with the next move
      {-1, -32641, -99749},     // loss in 125
      {-126, -32766, -99999},   // already mated
      {-127, -32640, -99747},   // loss in 126
      {-128, 32640, 99745},     // win in 127
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tbWidenByte(c.byte), c.value) << c.byte;
    EXPECT_EQ(tbScoreOfValue(c.value), c.score) << c.byte;
  }
  // 127 marks an unknown entry, so it has a widened value but no score to check.
  EXPECT_EQ(tbWidenByte(127), 32767);
  // One step past the longest loss a byte can express: a loss in 127, -99999 + 254.
  // ReadValueOfTwoByteTablesAndSpecialIndexes meets this value.
  EXPECT_EQ(tbScoreOfValue(-32639), -99745);
}

TEST_F(TbProbeTest, KnownPositionsReadTheirEntries) {
  Tablebases& t = open(sparse->path);
  EXPECT_EQ(t.maxMen, 6);
  for (const Known& k : known) {
    SCOPED_TRACE(k.name);
    Probed r = probeFen(t, fenOf(k.white, k.black, k.side, k.ep));
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.score, scoreOfByte(k.byte));
  }
}

// The first case moves the queen one square from a known position and so lands on a filler byte.
// The cases with four knights and four pawns have six men, within maxMen, so the count of men
// cannot be what turns them away; seven men do exceed it.
TEST_F(TbProbeTest, PositionsThatAreNotFound) {
  Tablebases& t = open(sparse->path);
  const struct {
    const char* name;
    std::string white, black;
    char side;
  } cases[] = {
      {"stored unknown", "Kc3 Qd6", "Kg7 Rb2", 'w'},
      {"no file for the class", "Kc3 Qd5", "Kg7", 'w'},
      {"bare kings", "Ka1", "Kh8", 'b'},
      {"four knights", "Ka1 Nb3 Nc3 Nd3 Ne3", "Kh8", 'w'},
      {"four pawns", "Ka1 Pb3 Pc3 Pd3 Pe3", "Kh8", 'w'},
      {"seven men", "Ka1 Qb3 Qc3 Rd3", "Kh8 Ra8 Rb8", 'w'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(probeFen(t, fenOf(c.white, c.black, c.side)).found);
  }
}

TEST_F(TbProbeTest, TooManyMenTouchNoFile) {
  Tablebases& t = open(plain->path);
  ASSERT_EQ(t.maxMen, 4);
  // Taken after opening, so that only reads caused by the three five-man probes could change the
  // counter.
  const unsigned long reads = t.cache.blockReads;
  EXPECT_FALSE(probeFen(t, fenOf("Kc3 Qd5 Pa2", "Kg7 Rb2", 'w')).found);
  EXPECT_FALSE(probeFen(t, fenOf("Kc3 Qd5 Ra2", "Kg7 Rb2", 'w')).found);
  EXPECT_FALSE(probeFen(t, fenOf("Kc3 Pa2 Pb2", "Kg7 Pb7", 'w')).found);
  EXPECT_EQ(t.cache.blockReads, reads);
}

TEST_F(TbProbeTest, MissingSideIsNotFound) {
  TempDir d;
  writeFile(d.file("kqkr.nbb"), ruleTable(1, KqkrBlackSize));
  Tablebases& t = open(d.path);
  EXPECT_FALSE(probeFen(t, fenOf("Kc3 Qd5", "Kg7 Rb2", 'w')).found);
  Probed r = probeFen(t, fenOf("Kc3 Qd5", "Kg7 Rb2", 'b'));
  EXPECT_TRUE(r.found);
  // The rule must not yield 127 at this index, or the probe would rightly be a miss.
  EXPECT_EQ(r.score, scoreOfByte(ruleByte(1, 826943)));
}

// Random K+Q v K+R positions, either side holding the queen; the expected
// value follows from the rule the tables were filled with.
struct RandomPosition {
  std::string fen;
  bool found;
  int score;
};

// The fixed seed gives every path the same positions. Squares are drawn in the order strong king,
// weak king, queen, rook; draws with shared squares, touching kings or a FEN that setFromFen
// refuses are thrown away, so the result holds exactly `count` accepted positions.
std::vector<RandomPosition> randomKqkr(int count) {
  std::mt19937 rng(2026);
  std::vector<RandomPosition> out;
  auto name = [](int s) { return std::string{static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)}; };
  while (static_cast<int>(out.size()) < count) {
    int sq[4];
    for (int& s : sq) s = static_cast<int>(rng() % 64);
    if (sq[0] == sq[1] || sq[0] == sq[2] || sq[0] == sq[3] || sq[1] == sq[2] || sq[1] == sq[3] || sq[2] == sq[3])
      continue;
    if (std::abs(sq[0] % 8 - sq[1] % 8) <= 1 && std::abs(sq[0] / 8 - sq[1] / 8) <= 1) continue;
    const std::string strong = "K" + name(sq[0]) + " Q" + name(sq[2]), weak = "K" + name(sq[1]) + " R" + name(sq[3]);
    const bool exchanged = rng() & 1;
    const int toMove = static_cast<int>(rng() & 1);
    // The table's side 0 is the side with the queen. When Black holds it and White is to move,
    // toMove is 0 and the table side becomes 1, the .nbb file.
    const int tableSide = exchanged ? 1 - toMove : toMove;
    // 127 stands for no en passant square, and the last argument tells the numbering that the
    // colours are exchanged.
    const std::uint32_t index = EgtbClasses[Kqkr].indexFn[tableSide](listOf(strong), listOf(weak), 127, exchanged);
    const std::string fen = exchanged ? fenOf(weak, strong, toMove ? 'b' : 'w') : fenOf(strong, weak, toMove ? 'b' : 'w');
    Position p;
    if (setFromFen(p, fen.c_str()) != 0) continue;
    const std::uint8_t byte = ruleByte(tableSide, index);
    // An entry of 127 is expected as a miss with the score left at probeFen's starting number.
    out.push_back({fen, byte != 127, byte != 127 ? scoreOfByte(byte) : 12345});
  }
  return out;
}

TEST_F(TbProbeTest, EveryPathGivesTheSameValues) {
  const std::vector<RandomPosition> positions = randomKqkr(300);
  const struct {
    const char* name;
    TempDir* dir;
    unsigned slots;  // 0: all of 1 MB
    bool reopen;
  } paths[] = {
      {"plain", plain, 0, false},
      {"compressed", packed, 0, false},
      {"plain, one slot", plain, 1, false},
      {"compressed, one slot", packed, 1, false},
      {"compressed, three slots, files reopened", packed, 3, true},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    Tablebases& t = open(path.dir->path);
    if (path.slots) {
      // Sets the cache up again inside the memory it already owns, cut down to a few slots, so
      // that probes keep displacing each other's blocks.
      ASSERT_TRUE(tbCacheInit(t, t.cacheMemory, path.slots * TbCacheSlotSize));
    }
    // The second pass meets blocks left by the first where they survived, so cached and fresh
    // reads must agree.
    for (int pass = 0; pass < 2; ++pass)
      for (const RandomPosition& rp : positions) {
        // Closing before each probe means a cache miss has to open its file again, which must not
        // drop the table.
        if (path.reopen) tbCloseFiles(t);
        Probed r = probeFen(t, rp.fen);
        ASSERT_EQ(r.found, rp.found) << rp.fen;
        EXPECT_EQ(r.score, rp.score) << rp.fen;
      }
    EXPECT_TRUE(tbIsRegistered(t, Kqkr, 0));
    EXPECT_TRUE(tbIsRegistered(t, Kqkr, 1));
  }
}

TEST_F(TbProbeTest, RemovedFileDropsItsTable) {
  TempDir d;
  writeFile(d.file("kqkr.nbw"), ruleTable(0, KqkrWhiteSize));
  Tablebases& t = open(d.path);
  const std::string cached = fenOf("Kc3 Qd5", "Kg7 Rb2", 'w');
  const Probed first = probeFen(t, cached);
  std::filesystem::remove(d.file("kqkr.nbw"));
  // Without this, an open handle could still read the deleted file and the next miss would not
  // notice the removal.
  tbCloseFiles(t);
  // Another block of the table: the miss finds no file.
  EXPECT_FALSE(probeFen(t, fenOf("Ka1 Qh8", "Kd4 Rb2", 'w')).found);
  EXPECT_FALSE(tbIsRegistered(t, Kqkr, 0));
  // The first position's block was read before the removal, yet it must no longer be found once
  // the table is dropped, and without another read.
  const unsigned long reads = t.cache.blockReads;
  EXPECT_FALSE(probeFen(t, cached).found);
  EXPECT_EQ(t.cache.blockReads, reads);
  // The entry may itself be the unknown byte, so the expectation follows the rule instead of
  // assuming a hit.
  EXPECT_EQ(first.found, ruleByte(0, 1266735) != 127);
}

TEST_F(TbProbeTest, NoCacheSlotFindsNothing) {
  Tablebases& t = open(sparse->path, 0);
  EXPECT_EQ(t.maxMen, 6);
  EXPECT_FALSE(probeFen(t, fenOf("Kc3 Qd5", "Kg7 Rb2", 'w')).found);
  // With a cache, this index reads as -32639 without a stored value; with no slot even that answer
  // is withheld.
  EXPECT_EQ(tbReadValue(t, Kppkp, 1, 56802428), TbNoValue);
}

TEST_F(TbProbeTest, ReadValueOfTwoByteTablesAndSpecialIndexes) {
  Tablebases& t = open(sparse->path);
  // In the two-byte table 0x7FFF is the unknown marker, 0x8002 is -32766, and the filler 0x7F7F is
  // an ordinary value. Krkr with side 1 reads byte 10 from the single file, giving 10 + 32640 =
  // 32650. The kppkp cases show that a special index counts for side 1 alone and that its
  // neighbour stays unknown. Class 0, class 179 and side 2 give no value.
  const struct {
    int classNumber, side;
    std::uint32_t index;
    int value;
  } cases[] = {
      {151, 0, 5, 0x1234},
      {151, 0, 6, TbNoValue},
      {151, 0, 7, -32766},
      {151, 0, 8193, -1},
      {151, 0, 9, 0x7F7F},
      {151, 1, 5, TbNoValue},  // no file
      {Kpk, 0, 10487, 32641},
      {Krkr, 1, EgtbClasses[Krkr].indexFn[0](listOf("Ka1 Rh1"), listOf("Kc7 Rd4"), 127, 0), 32650},
      {Kppkp, 0, 56802428, TbNoValue},
      {Kppkp, 1, 56802429, TbNoValue},
      {0, 0, 0, TbNoValue},
      {179, 0, 0, TbNoValue},
      {Kpk, 2, 0, TbNoValue},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tbReadValue(t, c.classNumber, c.side, c.index), c.value) << c.classNumber << " " << c.index;
  // Mated in 127 moves: seven kppkp positions no byte can hold.
  for (std::uint32_t index : {56802428u, 56811076u, 56849992u, 56858640u, 59592489u, 67775659u, 71071628u}) {
    // The sparse kppkp.nbb holds 127 at these indexes, so the answer cannot come from the stored
    // byte.
    EXPECT_EQ(tbReadValue(t, Kppkp, 1, index), -32639) << index;
    EXPECT_EQ(tbScoreOfValue(tbReadValue(t, Kppkp, 1, index)), -99745);
  }
}

TEST_F(TbProbeTest, StartUpLinesAndCacheMemoryFailure) {
  ChildRun run = runInChild([&] {
    Tablebases t(sparse->path.c_str(), 1);
    std::printf("slots %u\n", t.cache.slots);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Egtbs initializated(6)\nEgtb cache size 1M\nslots 126\n");

  // The error stream is captured as well, since the message about memory is part of the expected
  // text. After the failure the object must still answer: no men, no table registered, and a probe
  // that finds nothing.
  run = runInChild(
      [&] {
        Tablebases t(sparse->path.c_str(), 2048);
        Position p;
        setFromFen(p, fenOf("Kc3 Qd5", "Kg7 Rb2", 'w').c_str());
        int score = 0;
        std::printf("men %d memory %d found %d registered %d\n", t.maxMen, t.cacheMemory != nullptr,
                    t.probe(p, score), tbIsRegistered(t, Kqkr, 0));
      },
      true);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Out of memory error: Cannot allocate memory\nmen 0 memory 0 found 0 registered 0\n");
}

// What would leave probing off without a word is told on standard error; standard output keeps its lines.
TEST_F(TbProbeTest, NoCacheAndMissingDirectoriesAreToldOnStandardError) {
  TempDir d;
  const std::string errors = d.file("errors");
  const std::string missing = d.file("no-such-directory");
  // Directories are separated by semicolons. A missing one is named while the next is still used,
  // and an empty one is passed over without a warning.
  const struct {
    std::string directories;
    unsigned megabytes;
    const char* out;
    std::string err;
  } cases[] = {
      {sparse->path, 0, "Egtbs initializated(6)\nEgtb cache size 0M\n",
       "Warning: EGTB_CACHE_SIZE 0 holds no block; the tablebases are not probed\n"},
      {missing + ";" + sparse->path, 1, "Egtbs initializated(6)\nEgtb cache size 1M\n",
       "Warning: tablebase directory " + missing + " does not exist\n"},
      {";" + sparse->path, 1, "Egtbs initializated(6)\nEgtb cache size 1M\n", ""},
  };
  for (const auto& c : cases) {
    ChildRun run = runInChild([&] {
      // Redirects the stream in the child alone; if that fails, nothing is printed and the
      // comparison of standard output reports it. Each case starts the file afresh.
      if (!std::freopen(errors.c_str(), "w", stderr)) return;
      Tablebases t(c.directories.c_str(), c.megabytes);
    });
    EXPECT_EQ(run.out, c.out) << c.directories;
    std::ifstream in(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.err) << c.directories;
  }
}

}  // namespace

namespace {

// Through the real binary: the start-up lines, and a search that ends its
// lines in the tables. Every kqk position is stored as a draw.
TEST(TbEngine, StartUpLinesAndSearchIntoTheTables) {
  const char* ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\nEGTB_PATH .\nEGTB_CACHE_SIZE 1\n";
  // A zero byte is a draw, so these strings are complete tables for both sides to move.
  EngineProcess engine(ini, {{"kqk.nbw", std::string(25629, '\0')}, {"kqk.nbb", std::string(28644, '\0')}});
  std::vector<std::string> start = engine.readUntil("feature done=1");
  auto at = std::find(start.begin(), start.end(), "Egtbs initializated(3)");
  ASSERT_NE(at, start.end());
  // Makes sure a line follows the one found before at[1] is read.
  ASSERT_NE(at + 1, start.end());
  EXPECT_EQ(at[1], "Egtb cache size 1M");
  engine.sendLine("force");
  engine.sendLine("setboard 8/8/8/4k3/8/8/8/KQ6 w - -");
  engine.sendLine("post");
  engine.sendLine("sd 4");
  engine.sendLine("go");
  std::vector<std::string> lines = engine.readUntil("move ");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("move ", 0), 0u);
  // Looks for a search line whose last five characters are " EGTB"; the length check keeps the
  // subtraction in the loop from wrapping round on short lines.
  bool endsInTables = false;
  for (const std::string& l : lines)
    if (l.size() > 5 && l.compare(l.size() - 5, 5, " EGTB") == 0) endsInTables = true;
  EXPECT_TRUE(endsInTables);
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(), 0);
}

}  // namespace
