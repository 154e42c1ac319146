/*
 * Checks the functions that turn both sides' piece lists, an en passant square and a flip into the
 * number of a table entry. Short texts of men become piece lists, and the class table supplies one
 * function per side to move. The first test pins exact numbers. The later ones mainly compare two
 * calls that must agree, or must differ, for boards related by a mirror, a reflection or a swap of
 * like men. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "egtb/class_table.h"
#include "egtb/index_placement.h"
#include "egtb/index_tables.h"

// A piece list from text like "Ke1 Pe5 Pg2"; men of a kind fill its slots in order.
static EgtbPieceList listOf(const char* men) {
  // Slots without a man stay 0, which is the number of a1, so each slot holds a square on the
  // board.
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
    // K is not among the kinds, so at is null for a king; this branch has to leave it unused.
    if (c[0] == 'K') {
      list.squares[EgtbKingSlot] = square;
    } else {
      // Each kind owns three slots: the first queen goes to 4 * 3 + 0 = 12, the second to 13. A
      // fourth man of one kind would run past its slots.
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

TEST(EgtbIndex, ColourExchangedListsWithFlipMatchTheMirroredBoard) {
  // The probe hands Black's men first with flip 1; that is the board turned
  // upside down with the colours exchanged.
  std::mt19937 random(7);
  for (int c = 1; c <= EgtbClassCount; ++c) {
    if (!egtbIndexPlans.plan[c][0].pawnful) continue;
    std::vector<PlacementMan> men = menOfClass(c);
    for (int n = 0; n < 200; ++n) {
      int squares[6];
      for (size_t i = 0; i < men.size(); ++i) {
        // Type 0 is a pawn, kept to squares 8 to 55, the second to the seventh rank. Squares are
        // drawn independently, so men may coincide; only the agreement of the two calls matters.
        squares[i] = men[i].type == 0 ? 8 + static_cast<int>(random() % 48) : static_cast<int>(random() % 64);
      }
      int mirrored[6];
      // XOR with 56 turns the rank over and keeps the file: e2 is 12 and becomes 52, e7.
      for (size_t i = 0; i < men.size(); ++i) mirrored[i] = squares[i] ^ 56;
      int ep = n % 2 ? static_cast<int>(random() % 64) : EgtbNoEnPassant;
      EgtbPieceList a, b, ma, mb;
      placementLists(men, squares, a, b);
      placementLists(men, mirrored, ma, mb);
      for (int side = 0; side < 2; ++side) {
        // The "no square" value must pass unchanged, since an XOR would make another number of it.
        EXPECT_EQ(EgtbClasses[c].indexFn[side](a, b, ep, 1),
                  EgtbClasses[c].indexFn[side](ma, mb, ep == EgtbNoEnPassant ? ep : ep ^ 56, 0))
            << "class " << c;
      }
    }
  }
}

TEST(EgtbIndex, LikeMenInAnySlotOrderGiveOneNumber) {
  struct Case {
    const char* cls;
    int side;
    const char* white;
    const char* black;
  };
  // Lead pairs and triples, trailing pairs, trailing pawns.
  const Case cases[] = {
      {"kbbnk", 0, "Kc2 Bf5 Bb7 Nh1", "Ke7"}, {"kbbnk", 1, "Kc2 Bf5 Bb7 Nh1", "Ke7"},
      {"kqqqk", 0, "Kg6 Qa1 Qd3 Qb8", "Kh1"}, {"kppkp", 1, "Kb1 Pf3 Pc6", "Kh8 Pa5"},
      {"krrkrr", 1, "Kd4 Ra8 Rg2", "Kf8 Rc1 Rh6"},
  };
  for (const Case& c : cases) {
    int number = tbClassNumber(c.cls);
    EgtbPieceList white = listOf(c.white), black = listOf(c.black);
    std::uint32_t index = EgtbClasses[number].indexFn[c.side](white, black, EgtbNoEnPassant, 0);
    int counts[10];
    tbCountsOfName(c.cls, counts);
    for (int colour = 0; colour < 2; ++colour) {
      EgtbPieceList& list = colour ? black : white;
      for (int kind = 0; kind < 5; ++kind) {
        // Of three like men only the first two change places, so the queens a1, d3, b8 become d3,
        // a1, b8.
        if (counts[colour * 5 + kind] >= 2) std::swap(list.squares[kind * 3], list.squares[kind * 3 + 1]);
      }
    }
    EXPECT_EQ(EgtbClasses[number].indexFn[c.side](white, black, EgtbNoEnPassant, 0), index) << c.cls;
  }
}

TEST(EgtbIndex, PawnlessKingsOnTheLongDiagonalAreNotReflected) {
  // Mirror images across a1-h8 with both kings on it keep different numbers;
  // off the diagonal the reflection joins them.
  int number = tbClassNumber("krk");
  // b2 and f6 both lie on a1-h8. Reflection exchanges file and rank, so the rook on a7 goes to g1
  // and the kings stay put.
  EgtbPieceList white = listOf("Kb2 Ra7"), black = listOf("Kf6");
  EgtbPieceList whiteReflected = listOf("Kb2 Rg1");
  std::uint32_t a = EgtbClasses[number].indexFn[0](white, black, EgtbNoEnPassant, 0);
  EXPECT_NE(a, EgtbClasses[number].indexFn[0](whiteReflected, black, EgtbNoEnPassant, 0));
  // f5 is off the diagonal and reflects to e6, so here both kings and rook describe one position
  // seen twice.
  EgtbPieceList offWhite = listOf("Kb2 Ra7"), offBlack = listOf("Kf5");
  EgtbPieceList offWhiteReflected = listOf("Kb2 Rg1"), offBlackReflected = listOf("Ke6");
  EXPECT_EQ(EgtbClasses[number].indexFn[0](offWhite, offBlack, EgtbNoEnPassant, 0),
            EgtbClasses[number].indexFn[0](offWhiteReflected, offBlackReflected, EgtbNoEnPassant, 0));
}

TEST(EgtbIndex, ImpossibleKingsAndBadSquaresGiveADefinedNumber) {
  for (int c = 1; c <= EgtbClassCount; ++c) {
    for (int side = 0; side < 2; ++side) {
      EgtbPieceList touching = listOf("Kd4"), other = listOf("Ke5");
      EXPECT_EQ(EgtbClasses[c].indexFn[side](touching, other, EgtbNoEnPassant, 0), EgtbNoIndex);
      EgtbPieceList wild, wild2;
      for (int i = 0; i < 16; ++i) {
        // The steps of 97 jump from -30 to 67, so no square of either list falls within 0 to 63.
        wild.squares[i] = -1000 + 97 * i;
        wild2.squares[i] = 5000 - 31 * i;
      }
      EgtbClasses[c].indexFn[side](wild, wild2, 99999, 1);  // any number, no fault
      EgtbClasses[c].indexFn[side](wild, wild, -5, 0);
    }
  }
}
