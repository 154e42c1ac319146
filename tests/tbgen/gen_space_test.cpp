#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "egtb/class_table.h"
#include "gen_board.h"
#include "gen_space.h"
#include "generator.h"

namespace {

using Slot = std::tuple<int, int, std::uint32_t>;  // class, side, number

Slot slotOf(const GenBoard& b, const GenClassMap& classes) {
  const GenSlot s = genCanonicalSlotOf(b, classes, false);
  return {s.classNumber, s.side, s.index};
}

// A legal board of the class with random squares (pawns on ranks 2 to 7), and
// often, when both sides have pawns, a pair of them side by side where one
// may just have made its double step, in its en passant form.
bool randomLegal(const GenBoard& men, std::mt19937& random, GenBoard& out) {
  GenBoard b = men;
  for (int i = 0; i < b.men; ++i)
    b.square[i] = b.type[i] == GenPawn ? 8 + static_cast<int>(random() % 48) : static_cast<int>(random() % 64);
  b.side = static_cast<int>(random() % 2);
  int pawn[2] = {-1, -1};
  for (int i = 0; i < b.men; ++i)
    if (b.type[i] == GenPawn) pawn[b.colour[i]] = i;
  if (pawn[0] >= 0 && pawn[1] >= 0 && random() % 2) {
    const int file = 1 + static_cast<int>(random() % 6), rank = b.side == 0 ? 4 : 3;
    b.square[pawn[0]] = rank * 8 + file;
    b.square[pawn[1]] = rank * 8 + file + (random() % 2 ? 1 : -1);
  }
  if (!genLegal(b)) return false;
  GenBoard variants[5];
  const int n = genEnPassantVariants(b, variants);
  out = n > 0 && random() % 2 ? variants[random() % n] : b;
  return true;
}

// The number of a position in the solver's numbering and back: the position it visits there.
GenPos visitedAt(const GenSpace& space, int side, std::uint32_t n, bool& found) {
  GenPos pos;
  found = false;
  genSpaceForEach(space, side, n, n + 1, [&](std::uint32_t, const GenPos& p) {
    pos = p;
    found = true;
  });
  return pos;
}

}  // namespace

// The solver's numbering, its moves and the moves it takes back give the
// positions, and the engine's numbers, that the generator's plain board rules give.
TEST(TbgenSpace, MovesAndNumbersAgreeWithTheBoardRules) {
  GenClassMap classes;
  std::mt19937 random(7);
  for (const char* name : {"kqk", "kpk", "kpkp", "kbnk", "krkr", "kppkp", "kqpkp", "knnnk", "kbbkn", "krbkr", "kpppk"}) {
    const int c = tbClassNumber(name);
    GenSpace space;
    genSpaceOf(c, space);
    const GenBoard men = genBoardOfClass(c);
    int tested = 0, enPassant = 0;
    for (int attempt = 0; attempt < 200000 && tested < 250; ++attempt) {
      GenBoard b;
      if (!randomLegal(men, random, b)) continue;
      ++tested;
      enPassant += b.ep != EgtbNoEnPassant;
      const std::uint32_t n = genSpaceIndex(space, genPosOf(space, b));
      bool found = false;
      const GenPos pos = visitedAt(space, b.side, n, found);
      ASSERT_TRUE(found) << name << ": " << genFen(b);
      const GenBoard back = genBoardOf(space, pos);
      ASSERT_EQ(slotOf(back, classes), slotOf(b, classes)) << name << ": " << genFen(b) << " came back as " << genFen(back);
      int sides[8];
      std::uint32_t numbers[8];
      const int slots = genSlots(space, pos, sides, numbers);
      const GenSlot own = genSlotOf(b, classes, false);
      bool listed = false;
      for (int j = 0; j < slots; ++j) listed |= sides[j] == own.side && numbers[j] == own.index;
      EXPECT_TRUE(listed) << name << ": " << genFen(b);

      std::multiset<std::pair<Slot, bool>> expected, got;
      GenChild children[256];
      for (int k = 0, m = genChildren(back, children); k < m; ++k)
        expected.insert({slotOf(children[k].board, classes), children[k].converts});
      genSpaceChildren(space, pos, [&](const GenMove& move, const GenPos& child) {
        GenBoard after = genBoardOf(space, child);
        if (move.promotion) after.type[move.man] = move.promotion;
        if (move.captured >= 0) {
          for (int i = move.captured; i + 1 < after.men; ++i) {
            after.colour[i] = after.colour[i + 1];
            after.type[i] = after.type[i + 1];
            after.square[i] = after.square[i + 1];
          }
          --after.men;
        }
        got.insert({slotOf(after, classes), move.converts});
        if (!move.converts) {
          EXPECT_EQ(genSpaceIndexAfter(space, n, pos, move.man, child), genSpaceIndex(space, child)) << name;
        }
      });
      EXPECT_EQ(got, expected) << name << ": " << genFen(back);

      std::multiset<Slot> before, taken;
      GenBoard parents[512];
      for (int k = 0, m = genParents(back, parents); k < m; ++k) before.insert(slotOf(parents[k], classes));
      genSpaceParents(space, pos, [&](const GenPos& p) {
        taken.insert(slotOf(genBoardOf(space, p), classes));
        int man = 0;
        while (p.sq[man] == pos.sq[man]) ++man;
        EXPECT_EQ(genSpaceIndexAfter(space, n, pos, man, p), genSpaceIndex(space, p)) << name;
      });
      EXPECT_EQ(taken, before) << name << ": " << genFen(back);
    }
    EXPECT_EQ(tested, 250) << name;
    if (space.epClass) {
      EXPECT_GT(enPassant, 25) << name;
    }
  }
}

// Bytes of tables built by the generator before it had a numbering of its
// own: every table keeps them.
TEST(TbgenSpace, TablesKeepTheirBytes) {
  struct Case {
    const char* name;
    std::uint64_t hash[2];  // FNV-1a of the White-to-move and Black-to-move tables
  };
  const Case cases[] = {
      {"knk", {0x97b5780c9dd7480d, 0x58edb30b74b2d975}}, {"kbk", {0x8bd272384d91f3c2, 0x58edb30b74b2d975}},
      {"krk", {0x4a120a0a30e50a70, 0x8cb7bbee11e999aa}}, {"kqk", {0x6a9126fc69a8de27, 0x6f2d3444c1d225da}},
      {"kpk", {0xe2c75cd1b8b29b64, 0x121415afc76d535a}}, {"krkn", {0xb9571b0d27e03842, 0xd1ffbcfe21727ec4}},
      {"kbnk", {0x8818ff21d2a845ec, 0x227b437f443e8518}},
  };
  GenPool pool(4);
  const GenWorkers workers{&pool, 0, nullptr};
  GenTableStore store;
  for (const Case& c : cases) {
    const int number = tbClassNumber(c.name);
    GenResult r = genGenerateClass(number, store, workers);
    ASSERT_TRUE(r.ok) << r.error;
    for (int t = 0; t < 2; ++t) {
      std::uint64_t h = 0xcbf29ce484222325u;
      for (std::int8_t b : r.table[t]) h = (h ^ static_cast<std::uint8_t>(b)) * 0x100000001b3u;
      EXPECT_EQ(h, c.hash[t]) << c.name << " side " << t;
      store.table[number][t] = std::move(r.table[t]);
    }
  }
}
