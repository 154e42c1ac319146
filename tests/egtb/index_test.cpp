#include <gtest/gtest.h>

#include <cstring>

#include "egtb/class_table.h"
#include "egtb/index_tables.h"

// A piece list from text like "Ke1 Pe5 Pg2"; men of a kind fill its slots in order.
static EgtbPieceList listOf(const char* men) {
  EgtbPieceList list{};
  int used[5] = {};
  for (const char* c = men; *c;) {
    if (*c == ' ') {
      ++c;
      continue;
    }
    int square = (c[1] - 'a') + 8 * (c[2] - '1');
    const char* kinds = "PNBRQ";
    const char* at = std::strchr(kinds, c[0]);
    if (c[0] == 'K') {
      list.squares[EgtbKingSlot] = square;
    } else {
      int kind = static_cast<int>(at - kinds);
      list.squares[kind * 3 + used[kind]++] = square;
    }
    c += 3;
  }
  return list;
}

static int squareOf(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

TEST(EgtbIndex, WorkedExamples) {
  struct Case {
    const char* cls;
    int side;
    const char* white;
    const char* black;
    const char* ep;
    std::uint32_t index;
  };
  const Case cases[] = {
      {"kqkr", 0, "Kc3 Qd5", "Kg7 Rb2", nullptr, 1266735},
      {"kqkr", 1, "Kc3 Qd5", "Kg7 Rb2", nullptr, 826943},
      {"krkp", 1, "Ke6 Ra1", "Kc2 Pd4", nullptr, 4080900},
      {"kbnk", 0, "Kb1 Bc1 Nd2", "Kh8", nullptr, 299800},
      {"kpk", 0, "Ke1 Pe2", "Ke8", nullptr, 10487},
      {"kppkp", 0, "Ke1 Pe5 Pg2", "Ka8 Pd5", "d6", 83250418},
      {"kppkp", 0, "Ke1 Pe5 Pg2", "Ka8 Pd5", nullptr, 11010034},
  };
  for (const Case& c : cases) {
    int number = tbClassNumber(c.cls);
    ASSERT_GT(number, 0) << c.cls;
    EgtbPieceList white = listOf(c.white), black = listOf(c.black);
    int ep = c.ep ? squareOf(c.ep) : EgtbNoEnPassant;
    EXPECT_EQ(EgtbClasses[number].indexFn[c.side](white, black, ep, 0), c.index) << c.cls << " side " << c.side;
  }
}
