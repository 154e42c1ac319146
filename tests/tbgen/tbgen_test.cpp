#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/attack.h"
#include "board/position.h"
#include "support/engine_process.h"
#include "egtb/class_table.h"
#include "egtb/tablebases.h"
#include "gen_board.h"
#include "gen_write.h"
#include "generator.h"

namespace {

// A board from text like "Kc6 Pc5 / Kc8" (White's men, then Black's), with the side to move.
GenBoard boardOf(const char* text, int side) {
  // Each man takes exactly three characters, and the men keep the order of the text. "Kb6" gives
  // type 5 and square 1 + 8 * 5 = 41.
  GenBoard b;
  int colour = 0;
  for (const char* c = text; *c;) {
    if (*c == ' ') {
      ++c;
    } else if (*c == '/') {
      colour = 1;
      ++c;
    } else {
      const char* types = "PNBRQK";
      b.colour[b.men] = colour;
      b.type[b.men] = static_cast<int>(std::string(types).find(c[0]));
      b.square[b.men] = (c[1] - 'a') + 8 * (c[2] - '1');
      ++b.men;
      c += 3;
    }
  }
  b.side = side;
  return b;
}

// The 3-man tables, built once in memory for the tests below.
const GenTableStore& threeManStore() {
  // The first caller builds the tables and later tests share them, which is why they are handed
  // out as const: a test that wants to change a byte has to copy them first.
  static GenTableStore* store = [] {
    auto* s = new GenTableStore;
    // kpk comes last because a promotion leads into each of the other four, and genGenerateClass
    // looks those values up in the store filled so far.
    for (const char* name : {"knk", "kbk", "krk", "kqk", "kpk"}) {
      int c = tbClassNumber(name);
      GenResult r = genGenerateClass(c, *s);
      EXPECT_TRUE(r.ok) << r.error;
      s->table[c][0] = r.table[0];
      s->table[c][1] = r.table[1];
    }
    return s;
  }();
  return *store;
}

// The process number keeps test runs that overlap apart, and leftovers under the same name are
// removed first.
std::string tempDirectory(const char* name) {
  std::string dir = (std::filesystem::temp_directory_path() / ("vendrake_tbgen_" + std::string(name) + "_" +
                                                               std::to_string(::getpid())))
                        .string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(TbgenValues, ByteEncodingAtTheEdges) {
  struct Case {
    int value;
    int byte;
  };
  // A win in n is stored as 127 - n and a loss in n as n - 126. The formulas would give 0, the
  // draw, for a win in 127 and a loss in 126, so these two take the spare bytes -128 and -127.
  const Case cases[] = {{0, 0},
                        {genWinIn(1), 126},
                        {genWinIn(126), 1},
                        {genWinIn(127), -128},
                        {genLossIn(0), -126},
                        {genLossIn(125), -1},
                        {genLossIn(126), -127}};
  for (const Case& c : cases) {
    std::int8_t byte = 0;
    ASSERT_TRUE(genByteOf(c.value, byte)) << c.value;
    EXPECT_EQ(byte, c.byte) << c.value;
    EXPECT_EQ(genValueOfByte(byte), c.value);
  }
  std::int8_t byte;
  // One step beyond the edges no byte is left, and genByteOf must refuse instead of wrapping
  // round. The byte 127 is the mark for an unknown value.
  EXPECT_FALSE(genByteOf(genWinIn(128), byte));
  EXPECT_FALSE(genByteOf(genLossIn(127), byte));
  EXPECT_EQ(genValueOfByte(127), GenUnknown);
  // Distances count the winner's moves: being mated now becomes a win in 1 for the side that moved
  // there, while a win in 3 for the opponent stays a loss in 3.
  EXPECT_EQ(genBackUp(genLossIn(0)), genWinIn(1));
  EXPECT_EQ(genBackUp(genWinIn(3)), genLossIn(3));
}

TEST(TbgenThreeMan, TablesPassTheSuccessorCheckWithKnownLongestMates) {
  const GenTableStore& store = threeManStore();
  struct Case {
    const char* name;
    int longestWhiteWin;  // moves, White to move
    int longestBlackLoss;
  };
  // Table 0 has White to move and table 1 Black. With White holding the extra man, White's longest
  // win and Black's longest loss are the same number of moves.
  const Case cases[] = {{"kqk", 10, 10}, {"krk", 16, 16}, {"kpk", 28, 28}, {"kbk", 0, 0}, {"knk", 0, 0}};
  for (const Case& c : cases) {
    GenResult r = genVerifyClass(tbClassNumber(c.name), store);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.stats[0].longestWin, c.longestWhiteWin) << c.name;
    EXPECT_EQ(r.stats[1].longestLoss, c.longestBlackLoss) << c.name;
    // The bare king can't win, so White has no losses and Black no wins. The counts are unsigned,
    // so their sum is 0 just when both are.
    EXPECT_EQ(r.stats[0].losses + r.stats[1].wins, 0u) << c.name;
    // The engine's own class list states how many bytes a table has; a different size would put
    // its index beside the right entry.
    EXPECT_EQ(store.table[tbClassNumber(c.name)][0].size(), EgtbClasses[tbClassNumber(c.name)].expectedSize[0]);
  }
}

TEST(TbgenThreeMan, KnownPositions) {
  const GenTableStore& store = threeManStore();
  struct Case {
    const char* men;
    int side;
    int value;
  };
  // The third column is the value for the side to move, so the mated king has a loss in 0 and the
  // stalemated one a plain 0.
  const Case cases[] = {
      {"Ke5 Pe4 / Ke7", 0, 0},               // opposition with White to move: draw
      {"Kb1 Pa2 / Ka8", 0, 0},               // rook pawn, king in the corner
      {"Kb6 Qc1 / Ka8", 0, genWinIn(1)},     // Qc8 mate
      {"Kb6 Qc7 / Ka8", 1, 0},               // stalemate
      {"Kb6 Qb7 / Kb8", 1, genLossIn(0)},    // mated
  };
  for (const Case& c : cases) {
    int v = store.probe(boardOf(c.men, c.side));
    EXPECT_EQ(v, c.value) << c.men << " side " << c.side << " got " << v;
  }
  // King in front of its pawn on the sixth rank wins whoever moves; Black's pawn one step from queening wins.
  EXPECT_TRUE(genIsLoss(store.probe(boardOf("Ke6 Pe5 / Ke8", 1))));
  EXPECT_TRUE(genIsWin(store.probe(boardOf("Ke6 Pe5 / Ke8", 0))));
  // Here Black owns the pawn while the store holds kpk for White's pawn, so probe has to find the
  // position with the colours exchanged.
  EXPECT_TRUE(genIsWin(store.probe(boardOf("Ka1 / Kh8 Pe2", 1))));
}

// One class split over a pool gives the bytes, statistics and first error of one thread.
TEST(TbgenThreads, SplitWorkMatchesOneThread) {
  const GenTableStore& alone = threeManStore();
  GenPool pool(4);
  const GenWorkers workers{&pool, 0, nullptr};
  GenTableStore store;
  // The longest positions are compared as well as the numbers, so among several positions of equal
  // length the split run must pick the same one as a single thread.
  auto same = [](const GenTableStats& a, const GenTableStats& b) {
    return a.legal == b.legal && a.wins == b.wins && a.draws == b.draws && a.losses == b.losses &&
           a.longestWin == b.longestWin && a.longestLoss == b.longestLoss &&
           genFen(a.longestWinBoard) == genFen(b.longestWinBoard) &&
           genFen(a.longestLossBoard) == genFen(b.longestLossBoard);
  };
  // These classes are copied from the finished tables, so that the split work is put to the test
  // on kqk and kpk alone.
  for (const char* name : {"knk", "kbk", "krk"}) {
    const int c = tbClassNumber(name);
    for (int t = 0; t < 2; ++t) store.table[c][t] = alone.table[c][t];
  }
  // kqk goes first because kpk promotes into it; the kpk run therefore reads the kqk table that
  // the pool has made.
  for (const char* name : {"kqk", "kpk"}) {
    const int c = tbClassNumber(name);
    GenResult split = genGenerateClass(c, store, workers), one = genGenerateClass(c, alone);
    ASSERT_TRUE(split.ok) << split.error;
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(split.table[t], alone.table[c][t]) << name;
      EXPECT_TRUE(same(split.stats[t], one.stats[t])) << name;
      // The move leaves split.table empty, so the comparison has to come before it, and the
      // verification after it, because that reads the table from the store.
      store.table[c][t] = std::move(split.table[t]);
    }
    GenResult checked = genVerifyClass(c, store, workers);
    EXPECT_TRUE(checked.ok) << checked.error;
    EXPECT_TRUE(same(checked.stats[0], one.stats[0])) << name;
  }
  int kpk = tbClassNumber("kpk");
  // Three wrong bytes far apart can fall to different threads, and any of them may be found first.
  // The error reported must still be the one with the lowest number, 5000.
  for (std::uint32_t i : {70000u, 30000u, 5000u}) store.table[kpk][0][i] ^= 1;
  EXPECT_EQ(genVerifyClass(kpk, store, workers).error, genVerifyClass(kpk, store).error);
  EXPECT_NE(genVerifyClass(kpk, store).error.find("number 5000:"), std::string::npos);
}

TEST(TbgenThreeMan, TheCheckFindsAWrongValue) {
  // A copy of the shared tables, as the bytes are changed below and other tests use the originals.
  GenTableStore store;
  for (const char* name : {"knk", "kbk", "krk", "kqk", "kpk"}) {
    int c = tbClassNumber(name);
    store.table[c][0] = threeManStore().table[c][0];
    store.table[c][1] = threeManStore().table[c][1];
  }
  int kqk = tbClassNumber("kqk");
  GenSlot slot = genSlotOf(boardOf("Kb6 Qc1 / Ka8", 0), store.classes);
  ASSERT_EQ(slot.classNumber, kqk);
  struct Case {
    int side;
    std::uint32_t index;
    std::int8_t byte;
  };
  GenSlot stalemate = genSlotOf(boardOf("Kb6 Qc7 / Ka8", 1), store.classes);
  GenSlot impossible = genSlotOf(boardOf("Kb6 Qb7 / Ka8", 0), store.classes);  // Black in check, White to move
  // Each byte is a valid code in itself but wrong for its place. The true value of the first is a
  // win in 1, byte 126, and 125 means a win in 2. The last gives a value to a position that can't
  // occur, because the side to move could take the king.
  const Case cases[] = {
      {slot.side, slot.index, 125},             // mate in 1 stored as mate in 2
      {stalemate.side, stalemate.index, -126},  // stalemate stored as mate
      {impossible.side, impossible.index, 0},   // no legal position there
  };
  for (const Case& c : cases) {
    std::int8_t& byte = store.table[kqk][c.side][c.index];
    std::int8_t saved = byte;
    byte = c.byte;
    EXPECT_FALSE(genVerifyClass(kqk, store).ok) << int(c.byte);
    // Putting the byte back leaves one fault at a time, and the check after the loop proves that
    // nothing else was wrong.
    byte = saved;
  }
  EXPECT_TRUE(genVerifyClass(kqk, store).ok);
  // A class whose conversions reach a missing table is refused.
  GenTableStore empty;
  // The promotions of kpk have no tables to go to here, so generation must stop with an error that
  // says what is needed, not fill in values.
  GenResult r = genGenerateClass(tbClassNumber("kpk"), empty);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("needs"), std::string::npos);
}

TEST(TbgenFiles, WritesTablesTheEngineProbesAndDoesNotRebuildThem) {
  std::string top = tempDirectory("files");
  std::string dir = top + "/tables";  // made by the generator
  std::string command = std::string(TBGEN_BINARY) + " -d " + dir + " -v kqk > " + top + "/out1.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // A plain file is the table itself, one byte for each position, so its length is known
  // beforehand.
  EXPECT_EQ(std::filesystem::file_size(dir + "/kqk.nbw"), 25629u);
  EXPECT_EQ(std::filesystem::file_size(dir + "/kqk.nbb"), 28644u);
  // kqk already lies there as a plain file and is kept, although -z asks for compressed ones. The
  // directory ends up with one class of each kind for the engine to read.
  command = std::string(TBGEN_BINARY) + " -d " + dir + " -z kqk krk > " + top + "/out2.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/krk.nbw.emd"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/krk.nbw"));
  std::FILE* out = std::fopen((top + "/out2.txt").c_str(), "r");
  ASSERT_NE(out, nullptr);
  // The array starts as zeros and one byte less than its size is read, so the text stays
  // terminated.
  char text[4096] = {};
  std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_NE(std::string(text).find("kqk: found, not rebuilt"), std::string::npos) << text;

  // The engine reads both kinds: plain kqk, compressed krk.
  Tablebases tables(dir.c_str(), 1);
  ASSERT_EQ(tables.maxMen, 3);
  struct Case {
    const char* fen;
    bool found;
    int score;
  };
  // 12345 is put into score before each probe. Where no table applies it must still be there,
  // which shows that a failed probe leaves the caller's score alone.
  const Case cases[] = {
      {"k7/8/1K6/8/8/8/8/2Q5 w - -", true, 99997},   // Qc8 mate in 1
      {"k7/8/1K6/8/8/8/8/2R5 w - -", true, 99997},   // Rc8 mate in 1, compressed file
      {"k7/1QK5/8/8/8/8/8/8 b - -", true, -99999},   // mated
      {"k7/2Q5/1K6/8/8/8/8/8 b - -", true, 0},       // stalemate
      {"8/8/8/8/8/8/8/K6k w - -", false, 12345},     // bare kings are not a class
      {"k7/8/1K6/8/8/8/8/2B5 w - -", false, 12345},  // kbk not built
  };
  for (const Case& c : cases) {
    Position position;
    ASSERT_EQ(setFromFen(position, c.fen), 0) << c.fen;
    int score = 12345;
    EXPECT_EQ(tables.probe(position, score), c.found) << c.fen;
    EXPECT_EQ(score, c.score) << c.fen;
  }
  command = std::string(TBGEN_BINARY) + " -d " + dir + " -c kqk krk > " + dir + "/out3.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove_all(top);
}

// A table cut short (as by a run stopped while writing) is built again on the
// next run; --verify names the tables whose values break the rules.
TEST(TbgenFiles, DamagedTablesAreBuiltAgainAndVerifyNamesThem) {
  const std::string top = tempDirectory("damaged"), dir = top + "/tables";
  auto run = [&](const std::string& args, std::string& out) {
    const std::string command = std::string(TBGEN_BINARY) + " " + args + " > " + top + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    out = readFile(top + "/out.txt");
    return status;
  };
  std::string out;
  ASSERT_EQ(run("-z -d " + dir + " kqk krk", out), 0) << out;
  const std::string kqk = dir + "/kqk.nbw.emd", whole = readFile(kqk);
  std::filesystem::resize_file(kqk, whole.size() - 7);
  EXPECT_EQ(run("-z -d " + dir + " kqk krk", out), 0) << out;
  EXPECT_NE(out.find("kqk: " + kqk + " is damaged, built again"), std::string::npos) << out;
  EXPECT_NE(out.find("krk: found, not rebuilt"), std::string::npos) << out;
  EXPECT_EQ(readFile(kqk), whole);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();

  EXPECT_EQ(run("--verify " + dir, out), 0) << out;
  EXPECT_NE(out.find("2 classes checked, 0 damaged, 0 not checked"), std::string::npos) << out;
  // One wrong value that still decodes, and one file whose block no longer decodes.
  GenTableStore store;
  ASSERT_TRUE(store.load(dir, tbClassNumber("krk")));
  std::vector<std::int8_t>& krk = store.table[tbClassNumber("krk")][0];
  const auto win = std::find_if(krk.begin(), krk.end(), [](std::int8_t b) { return b > 0 && b < 120; });
  ASSERT_NE(win, krk.end());
  ++*win;
  ASSERT_TRUE(genWriteTable(dir, tbClassNumber("krk"), 0, krk, true));
  std::string bytes = readFile(kqk);
  bytes[bytes.size() - 300] = static_cast<char>(bytes[bytes.size() - 300] ^ 0x55);
  writeFile(kqk, bytes);
  EXPECT_EQ(run("--verify " + dir, out), 1 << 8) << out;
  EXPECT_NE(out.find("kqk: damaged"), std::string::npos) << out;
  EXPECT_NE(out.find("krk: damaged: krk table 0 number " + std::to_string(win - krk.begin()) + ": stored"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" checked, 2 damaged, 0 not checked"), std::string::npos) << out;
  // A rerun checks each table against the sum written beside it: the damaged
  // kqk is built again, the krk written above with its wrong value and its sum
  // is left. Without a sum it says what it checked.
  EXPECT_EQ(run("-z -d " + dir + " kqk krk", out), 0) << out;
  EXPECT_NE(out.find("kqk: " + kqk + " is damaged, built again"), std::string::npos) << out;
  EXPECT_NE(out.find("krk: found, not rebuilt"), std::string::npos) << out;
  EXPECT_NE(out.find("3 table files found were checked against the sums written with them"), std::string::npos) << out;
  EXPECT_EQ(readFile(kqk), whole);
  std::filesystem::remove(dir + "/krk.nbw.emd.sum");
  EXPECT_EQ(run("-z -d " + dir + " kqk krk", out), 0) << out;
  EXPECT_NE(out.find("1 table files found have no sum: only their sizes, headers and that their blocks decode"),
            std::string::npos)
      << out;
  // --verify gives a sum to the sound tables that have none, not to the damaged krk.
  std::filesystem::remove(kqk + ".sum");
  EXPECT_EQ(run("--verify " + dir, out), 1 << 8) << out;
  EXPECT_TRUE(std::filesystem::exists(kqk + ".sum"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/krk.nbw.emd.sum"));
  EXPECT_EQ(run("--verify " + top + "/nothing-here", out), 1 << 8) << out;
  EXPECT_EQ(out, "no tables in " + top + "/nothing-here\n");
  std::filesystem::remove_all(top);
}

TEST(TbgenFiles, BadArgumentsGiveUsageOnStandardErrorAndHelpAndVersionAnswer) {
  // stdoutStart is compared with the beginning of standard output only. For wrong arguments
  // nothing may appear there, so a script that reads the output never takes usage text for an
  // answer.
  struct Case {
    const char* args;
    int exitCode;
    const char* stdoutStart;  // nullptr: nothing on standard output
  };
  const Case cases[] = {{"kzk", 2, nullptr}, {"-j", 2, nullptr},    {"kqqqkqq", 2, nullptr},
                        {"-x", 2, nullptr},  {"--verify", 2, nullptr}, {"--help", 0, "usage: vendrake-tbgen"},
                        {"--version", 0, "vendrake-tbgen 2.28\n"}};
  const std::string out = ::testing::TempDir() + "tbgen_args.txt";
  for (const Case& c : cases) {
    const std::string command = std::string(TBGEN_BINARY) + " " + c.args + " > " + out + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only for a process that ended by itself, so that is settled first.
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.stdoutStart == nullptr) EXPECT_EQ(text, "") << c.args;
    else EXPECT_EQ(text.rfind(c.stdoutStart, 0), 0u) << c.args << ": " << text;
  }
}

namespace {

// Plays a coordinate move ("e7e8q") on a generator board; false when no man stands on its from-square.
bool playMove(GenBoard& b, const std::string& text) {
  // Legality isn't checked here; the caller passes moves the engine has chosen. A promotion needs
  // the fifth character.
  if (text.size() < 4) return false;
  int from = (text[0] - 'a') + 8 * (text[1] - '1'), to = (text[2] - 'a') + 8 * (text[3] - '1');
  int man = -1, victim = -1;
  for (int i = 0; i < b.men; ++i) {
    // The moving man must belong to the side to move, while a man of either colour on the target
    // square counts as taken.
    if (b.square[i] == from && b.colour[i] == b.side) man = i;
    if (b.square[i] == to) victim = i;
  }
  if (man < 0) return false;
  // A pawn that changes file onto an empty square captures en passant, and its victim stands on
  // the target's file and the starting rank. For e5d6, from 36 to 43, that is 3 + 8 * 4 = 35, or
  // d5.
  if (b.type[man] == GenPawn && victim < 0 && (from & 7) != (to & 7)) {
    for (int i = 0; i < b.men; ++i) {
      if (b.square[i] == (to & 7) + 8 * (from >> 3)) victim = i;
    }
  }
  // The square a double step passes over: e2e4 goes from 12 to 28 and leaves 20, e3.
  int passed = b.type[man] == GenPawn && (to - from == 16 || from - to == 16) ? (from + to) / 2 : EgtbNoEnPassant;
  // The man is moved and promoted before the victim is taken out, because closing the gap shifts
  // the later men down and man could then point at the wrong one.
  b.square[man] = to;
  if (text.size() > 4 && b.type[man] == GenPawn) b.type[man] = static_cast<int>(std::string("pnbrqk").find(text[4]));
  if (victim >= 0) {
    for (int i = victim; i + 1 < b.men; ++i) {
      b.colour[i] = b.colour[i + 1];
      b.type[i] = b.type[i + 1];
      b.square[i] = b.square[i + 1];
    }
    --b.men;
  }
  b.side = 1 - b.side;
  b.ep = passed;
  return true;
}

// The engine plays both sides from `start` (each move from a fresh setboard, so
// neither side resigns); the number of moves the side to move needs to mate,
// or -1. `sawTablebase` tells whether a thinking line ended in the tables.
int engineMatesIn(const std::string& tables, const GenBoard& start, int limit, bool& sawTablebase) {
  // At three plies the engine can't see a long mate itself, so an exact count has to come from the
  // tables.
  std::string ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\nMINOUT 1\nEGTB_CACHE_SIZE 4\nEGTB_PATH " + tables + "\n";
  EngineProcess engine(ini.c_str());
  engine.readUntil("feature done=1");
  engine.sendLine("xboard");
  engine.sendLine("post");
  engine.sendLine("sd 3");
  GenBoard board = start;
  GenChild children[256];
  sawTablebase = false;
  // limit counts moves of one side, so twice as many plies are allowed before the search for a
  // mate is given up.
  for (int ply = 0; ply < 2 * limit; ++ply) {
    engine.sendLine("force");
    engine.sendLine("setboard " + genFen(board));
    engine.sendLine("go");
    std::vector<std::string> lines = engine.readUntil("move ");
    // After a time-out or the end of output the last line is a marker and not a move.
    if (lines.empty() || lines.back().rfind("move ", 0) != 0) return -1;
    for (const std::string& line : lines) sawTablebase |= line.find(" EGTB") != std::string::npos;
    if (!playMove(board, lines.back().substr(5))) return -1;
    if (genChildren(board, children) == 0) {
      // playMove has already passed the turn on, so this asks whether the side without a move
      // stands in check; otherwise it is stalemate and counts as no mate.
      bool mated = genAttacked(board, genKingSquare(board, board.side), 1 - board.side);
      // Even plies belong to the side that started: a mate at ply 0 is 1 move, at ply 18 it is 10.
      // A mate at an odd ply hit the starting side itself and gives -1.
      return mated && ply % 2 == 0 ? ply / 2 + 1 : -1;
    }
  }
  return -1;
}

}  // namespace

namespace {

// Generates the named classes in order into `store` and writes their plain files to `dir`.
void generateInto(const std::string& dir, std::initializer_list<const char*> names, GenTableStore& store) {
  // Names must be listed with the classes they convert into first; kqkr, for example, comes after
  // kqk and krk.
  for (const char* name : names) {
    const int c = tbClassNumber(name);
    GenResult r = genGenerateClass(c, store);
    // ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_TRUE(r.ok) << r.error;
    for (int t = 0; t < 2; ++t) {
      std::FILE* file = std::fopen(genFileName(dir, c, t).c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(r.table[t].data(), 1, r.table[t].size(), file);
      std::fclose(file);
    }
    // The tables go into the store after they have been written, as the move empties r. Later
    // names then find them there.
    store.table[c][0] = std::move(r.table[0]);
    store.table[c][1] = std::move(r.table[1]);
  }
}

}  // namespace

TEST(TbgenEngine, MatesFromTheLongestPositionsInExactlyTheTablesDistance) {
  std::string dir = tempDirectory("engine");
  GenTableStore store;
  struct Case {
    const char* name;
    int moves;
  };
  const Case cases[] = {{"kqk", 10}, {"krk", 16}};
  ASSERT_NO_FATAL_FAILURE(generateInto(dir, {"kqk", "krk"}, store));
  for (const Case& c : cases) {
    // Verification is run for its statistics, which contain the longest position as well as its
    // length.
    GenResult r = genVerifyClass(tbClassNumber(c.name), store);
    ASSERT_EQ(r.stats[0].longestWin, c.moves);
    bool sawTablebase = false;
    // Five spare moves let a mate that comes too late be reported with its real length. The exact
    // match tests both sides: the winner may not waste a move and the loser may not shorten the
    // game.
    EXPECT_EQ(engineMatesIn(dir, r.stats[0].longestWinBoard, c.moves + 5, sawTablebase), c.moves)
        << genFen(r.stats[0].longestWinBoard);
    EXPECT_TRUE(sawTablebase) << c.name;
  }
  std::filesystem::remove_all(dir);
}

// Strong mode counts a table's mate from the root: the longest KQK win shows as xboard's mate in 10.
TEST(TbgenEngine, StrongModeShowsTheTablesMateDistance) {
  std::string dir = tempDirectory("strong");
  GenTableStore store;
  ASSERT_NO_FATAL_FAILURE(generateInto(dir, {"kqk"}, store));
  GenResult r = genVerifyClass(tbClassNumber("kqk"), store);
  ASSERT_EQ(r.stats[0].longestWin, 10);
  const std::string ini = "HASH_SIZE 4\nMINOUT 1\nSEARCH_MODE strong\nEGTB_PATH " + dir + "\n";
  EngineProcess engine(ini.c_str());
  engine.sendLine("xboard");
  engine.sendLine("force");
  engine.sendLine("setboard " + genFen(r.stats[0].longestWinBoard));
  engine.sendLine("post");
  engine.sendLine("sd 6");
  engine.sendLine("go");
  const std::vector<std::string> lines = engine.readUntil("move ");
  ASSERT_GE(lines.size(), 2u);
  // readUntil ends with the move line, so the line before it is the last line of thinking.
  const std::string& last = lines[lines.size() - 2];
  int depth = 0, score = 0;
  ASSERT_EQ(std::sscanf(last.c_str(), "%d %d", &depth, &score), 2) << last;
  // A mate in n is shown as 100000 + n, so the ten moves of the longest kqk win give 100010. A
  // search of depth 6 could not reach that mate without the table.
  EXPECT_EQ(score, 100010) << last;
  engine.sendLine("quit");
  EXPECT_EQ(engine.wait(), 0);
  std::filesystem::remove_all(dir);
}

// The classic search's score of a position: the last thinking line's, from White's view.
int classicScore(const std::string& tables, const std::string& fen) {
  const std::string ini = "HASH_SIZE 4\nMINOUT 1\nEGTB_PATH " + tables + "\n";
  EngineProcess engine(ini.c_str());
  engine.sendLine("xboard");
  engine.sendLine("post");
  engine.sendLine("sd 6");
  engine.sendLine("force");
  engine.sendLine("setboard " + fen);
  engine.sendLine("go");
  const std::vector<std::string> lines = engine.readUntil("move ");
  int depth = 0, score = 0;
  for (const std::string& line : lines) std::sscanf(line.c_str(), "%d %d", &depth, &score);
  engine.sendLine("quit");
  engine.wait();
  return score;
}

// With one side's table missing (as after a damaged one is dropped), the
// positions of that side are read through their moves: scores stay those of
// the whole table, where a mate probed a ply deeper used to count one move short.
TEST(TbgenEngine, OneSideOfATableScoresAsBoth) {
  const std::string whole = tempDirectory("whole");
  std::string command = std::string(TBGEN_BINARY) + " -j 2 -d " + whole + " krkp > " + whole + "/out.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  struct Case {
    const char* fen;
    const char* missing;
  };
  const Case cases[] = {{"R7/5p2/3k4/8/8/8/8/4K3 b - -", "krkp.nbw"},  // Black is mated in 18
                        {"R7/5p2/3k4/8/8/8/8/4K3 b - -", "krkp.nbb"},
                        {"R7/5p2/8/3k4/8/8/8/4K3 w - -", "krkp.nbb"}};
  EXPECT_EQ(classicScore(whole, cases[0].fen), 99999 - 2 * 18);
  for (const Case& c : cases) {
    const int full = classicScore(whole, c.fen);
    const std::string part = tempDirectory("part");
    for (const auto& entry : std::filesystem::directory_iterator(whole))
      if (entry.path().filename() != c.missing) std::filesystem::copy_file(entry.path(), part + "/" + entry.path().filename().string());
    EXPECT_EQ(classicScore(part, c.fen), full) << c.fen << " without " << c.missing;
    std::filesystem::remove_all(part);
  }
  std::filesystem::remove_all(whole);
}

TEST(TbgenFourMan, SlowKqkrVerifiesAndTheEngineMatesInItsLongestDistance) {
  std::string dir = tempDirectory("kqkr");
  GenTableStore store;
  // Taking the rook leads to kqk, and taking the queen leads to krk with the colours exchanged, so
  // both are generated first.
  ASSERT_NO_FATAL_FAILURE(generateInto(dir, {"kqk", "krk", "kqkr"}, store));
  GenResult r = genVerifyClass(tbClassNumber("kqkr"), store);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats[0].longestWin, 35);
  // Unlike the three-man classes this one has wins for Black too: with the move, the side with the
  // rook can sometimes win.
  EXPECT_EQ(r.stats[1].longestWin, 19);
  bool sawTablebase = false;
  EXPECT_EQ(engineMatesIn(dir, r.stats[0].longestWinBoard, 40, sawTablebase), 35)
      << genFen(r.stats[0].longestWinBoard);
  EXPECT_TRUE(sawTablebase);
  std::filesystem::remove_all(dir);
}

// A 5-man class built in the test: three knights mate a bare king in at most 21
// moves, as the generator's own check of every position finds too, and the
// engine mates from the longest position in exactly that many.
TEST(TbgenFiveMan, SlowKnnnkLongestMateMatchesTheCheck) {
  const std::string dir = tempDirectory("knnnk");
  GenPool pool(2);
  const GenWorkers workers{&pool, 0, nullptr};
  GenTableStore store;
  const int knnnk = tbClassNumber("knnnk");
  GenResult built;
  for (const char* name : {"knk", "knnk", "knnnk"}) {
    const int c = tbClassNumber(name);
    built = genGenerateClass(c, store, workers);
    ASSERT_TRUE(built.ok) << built.error;
    for (int t = 0; t < 2; ++t) {
      ASSERT_TRUE(genWriteTable(dir, c, t, built.table[t], true, workers));
      store.table[c][t] = std::move(built.table[t]);
    }
  }
  const GenResult checked = genVerifyClass(knnnk, store, workers);
  ASSERT_TRUE(checked.ok) << checked.error;
  EXPECT_EQ(checked.stats[0].longestWin, 21);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(checked.stats[t].longestWin, built.stats[t].longestWin) << t;
    EXPECT_EQ(checked.stats[t].longestLoss, built.stats[t].longestLoss) << t;
    EXPECT_EQ(genFen(checked.stats[t].longestWinBoard), genFen(built.stats[t].longestWinBoard)) << t;
    EXPECT_EQ(checked.stats[t].legal, built.stats[t].legal) << t;
  }
  bool sawTablebase = false;
  EXPECT_EQ(engineMatesIn(dir, checked.stats[0].longestWinBoard, 25, sawTablebase), 21)
      << genFen(checked.stats[0].longestWinBoard);
  EXPECT_TRUE(sawTablebase);
  std::filesystem::remove_all(dir);
}

namespace {

// The men on random squares (pawns on ranks 2 to 7) with a random side to move; with
// `diagonalKings` both kings on the long diagonal, where pawnless numbers split mirror
// images; with `sideBySide` a White and a Black pawn beside each other on the fourth rank
// of the side not to move, where en passant can follow.
GenBoard randomBoard(const GenBoard& men, std::mt19937& random, bool diagonalKings, bool sideBySide) {
  // Men may share a square or leave a king in check; callers throw such boards away with genLegal
  // and try again.
  GenBoard b = men;
  for (int i = 0; i < b.men; ++i)
    b.square[i] = b.type[i] == GenPawn ? 8 + static_cast<int>(random() % 48) : static_cast<int>(random() % 64);
  if (diagonalKings) {
    // Multiples of 9 are the squares a1, b2 up to h8. This relies on the two kings being the first
    // two men of the board.
    b.square[0] = 9 * static_cast<int>(random() % 8);
    b.square[1] = 9 * static_cast<int>(random() % 8);
  }
  b.side = static_cast<int>(random() % 2);
  int whitePawn = -1, blackPawn = -1;
  for (int i = 0; i < b.men; ++i)
    if (b.type[i] == GenPawn) (b.colour[i] == 0 ? whitePawn : blackPawn) = i;
  if (sideBySide && whitePawn >= 0 && blackPawn >= 0) {
    // Files b to g, so that the neighbour one file to either side stays on the board.
    const int file = 1 + static_cast<int>(random() % 6);
    // With White to move both pawns stand on the fifth rank, where Black's pawn arrives by a
    // double step from the seventh; with Black to move it is the fourth rank for the same reason.
    const int rank = b.side == 0 ? 4 : 3;
    b.square[whitePawn] = rank * 8 + file;
    b.square[blackPawn] = rank * 8 + file + (random() % 2 ? 1 : -1);
  }
  return b;
}

}  // namespace

TEST(TbgenBoard, ParentsAndChildrenInsideAClassMatch) {
  // The retrograde step counts on it: C is a successor of P inside the class
  // exactly when P is among the positions that lead into C.
  GenClassMap classes;
  // A fixed seed gives the same boards on each run, so a failure can be repeated.
  std::mt19937 random(99);
  for (const char* name : {"kpkp", "kppkp", "kqpkp", "krkr", "kbnk", "kppk"}) {
    int c = tbClassNumber(name);
    GenBoard men = genBoardOfClass(c);
    int tested = 0, withEnPassant = 0;
    for (int attempt = 0; attempt < 200000 && tested < 300; ++attempt) {
      // The attempts take turns: kings on the diagonal, pawns side by side, and no restriction.
      GenBoard b = randomBoard(men, random, attempt % 3 == 0 && men.men < 6, attempt % 3 == 1);
      if (!genLegal(b)) continue;
      GenBoard variants[5];
      variants[0] = b;
      // The board without en passant comes first and its variants with a capture available follow,
      // so each is tested as a position of its own.
      int count = 1 + genEnPassantVariants(b, variants + 1);
      withEnPassant += count > 1;
      for (int v = 0; v < count; ++v) {
        const GenBoard& p = variants[v];
        // Positions are compared by their place in the table and not man by man, since mirror
        // images and another order of equal men must count as the same position.
        GenSlot ps = genCanonicalSlotOf(p, classes, false);
        GenChild children[256];
        int n = genChildren(p, children);
        for (int k = 0; k < n; ++k) {
          // A capture or promotion leaves the class, and the step back within the class doesn't
          // cover it.
          if (children[k].converts) continue;
          GenBoard parents[512];
          int m = genParents(children[k].board, parents);
          bool found = false;
          for (int j = 0; j < m && !found; ++j) {
            GenSlot s = genCanonicalSlotOf(parents[j], classes, false);
            found = s.side == ps.side && s.index == ps.index;
          }
          EXPECT_TRUE(found) << name << ": " << genFen(p) << " -> " << genFen(children[k].board);
        }
        // Now the other direction: each parent that genParents names must have this position among
        // its own children. A parent too many would spread wrong values just as a missing one
        // would.
        GenBoard parents[512];
        int m = genParents(p, parents);
        for (int j = 0; j < m; ++j) {
          GenChild grand[256];
          int g = genChildren(parents[j], grand);
          bool found = false;
          for (int k = 0; k < g && !found; ++k) {
            if (grand[k].converts) continue;
            GenSlot s = genCanonicalSlotOf(grand[k].board, classes, false);
            found = s.side == ps.side && s.index == ps.index;
          }
          EXPECT_TRUE(found) << name << ": " << genFen(parents[j]) << " -> " << genFen(p);
        }
      }
      ++tested;
    }
    // The attempts are limited, so this makes sure that the loop found its 300 legal boards and
    // didn't pass by testing too few.
    EXPECT_EQ(tested, 300) << name;
    int counts[10];
    tbCountsOfName(name, counts);
    // Entries 0 and 5 are White's and Black's pawns. Where both exist, enough boards must have
    // offered en passant, or the hardest case would go untested unnoticed.
    if (counts[0] > 0 && counts[5] > 0) {
      EXPECT_GT(withEnPassant, 20) << name;
    }
  }
}

namespace {

// Coordinate text of the move from `parent` to `child`.
std::string moveTextOf(const GenBoard& parent, const GenBoard& child) {
  int from = -1, to = -1, promotion = -1;
  for (int i = 0; i < parent.men; ++i) {
    if (parent.colour[i] != parent.side) continue;
    bool stays = false;
    for (int j = 0; j < child.men; ++j) stays |= child.square[j] == parent.square[i] && child.colour[j] == parent.side;
    // The start is the square where the mover no longer has a man. Types are left out of the
    // comparison, and so are the opponent's men, so captures and en passant don't disturb it.
    if (!stays) from = parent.square[i];
  }
  for (int j = 0; j < child.men; ++j) {
    if (child.colour[j] != parent.side) continue;
    bool was = false;
    for (int i = 0; i < parent.men; ++i) was |= parent.square[i] == child.square[j] && parent.colour[i] == parent.side;
    if (!was) {
      to = child.square[j];
      for (int i = 0; i < parent.men; ++i) {
        // A pawn left and something else arrived, so the text needs the letter of the new piece.
        // from has to be known by now, which is why the parent is searched first.
        if (parent.square[i] == from && parent.type[i] == GenPawn && child.type[j] != GenPawn) promotion = child.type[j];
      }
    }
  }
  std::string text = {static_cast<char>('a' + (from & 7)), static_cast<char>('1' + (from >> 3)),
                      static_cast<char>('a' + (to & 7)), static_cast<char>('1' + (to >> 3))};
  if (promotion >= 0) text += "pnbrqk"[promotion];
  return text;
}

}  // namespace

TEST(TbgenBoard, LegalMovesAgreeWithTheEngine) {
  // The generator's own move rules (en passant, promotions, pins, checks)
  // against the engine's generator and make.
  std::mt19937 random(2024);
  for (const char* name : {"kpkp", "kppkp", "kqpkp", "krkp", "kbnk", "kqkr", "knpkn"}) {
    GenBoard men = genBoardOfClass(tbClassNumber(name));
    int tested = 0;
    for (int attempt = 0; attempt < 100000 && tested < 400; ++attempt) {
      GenBoard b = randomBoard(men, random, false, attempt % 2 == 1);
      if (!genLegal(b)) continue;
      GenBoard variants[5];
      variants[0] = b;
      int count = 1 + genEnPassantVariants(b, variants + 1);
      for (int v = 0; v < count; ++v) {
        const GenBoard& p = variants[v];
        GenChild children[256];
        int n = genChildren(p, children);
        std::vector<std::string> ours;
        for (int k = 0; k < n; ++k) ours.push_back(moveTextOf(p, children[k].board));
        Position position;
        ASSERT_EQ(setFromFen(position, genFen(p).c_str()), 0) << genFen(p);
        Move list[MaxMoves];
        int m = generateMoves(position, list, inCheck(position, static_cast<int>(position.side)));
        std::vector<std::string> theirs;
        for (int k = 0; k < m; ++k) {
          UndoRecord record;
          record.move = list[k];
          char text[8] = {};
          // The text is made before the move, while the man still stands on its starting square.
          moveToText(position, list[k], text);
          makeMove(position, record);
          // The engine's list can hold moves that leave the mover's own king in check. After
          // makeMove the turn has passed, so side ^ 1 is the one that moved.
          if (!inCheck(position, static_cast<int>(position.side) ^ 1)) {
            std::string t = text;
            // Lower case makes promotion letters agree with the ones moveTextOf writes.
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            theirs.push_back(t);
          }
          // The position must be restored for skipped moves too, as the next entry of the list
          // belongs to the original one.
          unmakeMove(position, record);
        }
        // The two generators list moves in different orders, so both lists are sorted. Duplicates
        // are kept, and a move listed twice by one side shows up as a difference.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs) << genFen(p);
      }
      ++tested;
    }
    EXPECT_EQ(tested, 400) << name;
  }
}
