/*
 * Checks the lookup from counts of men to a class number, and the class table behind it. Counts
 * run pawn, knight, bishop, rook, queen, five for White and then five for Black. Classes are
 * entered first, and a lookup then answers the class number, its negative when the colours are
 * exchanged, or 0 for no class.
 */
#include <gtest/gtest.h>

#include "egtb/class_table.h"
#include "egtb/material_index.h"

TEST(EgtbMaterialIndex, FindsEveryClassAndItsColourExchangedForm) {
  EgtbMaterialIndex index;
  // All classes go in before the first lookup, so an entry overwritten by a later class would
  // show.
  for (int c = 1; c <= EgtbClassCount; ++c) ASSERT_TRUE(tbSetClassIndex(index, EgtbClasses[c])) << c;
  for (int c = 1; c <= EgtbClassCount; ++c) {
    int counts[10], exchanged[10];
    ASSERT_TRUE(tbCountsOfName(EgtbClasses[c].name, counts));
    for (int i = 0; i < 5; ++i) {
      exchanged[i] = counts[i + 5];
      exchanged[i + 5] = counts[i];
    }
    bool symmetric = EgtbClasses[c].flags & EgtbSymmetric;
    // kpkp is its own exchanged form and ends up stored negated.
    bool kpkp = c == tbClassNumber("kpkp");
    EXPECT_EQ(tbLookupClass(index, counts), kpkp ? -c : c) << c;
    EXPECT_EQ(tbLookupClass(index, exchanged), symmetric ? c : -c) << c;
  }
  EXPECT_EQ(tbLookupClass(index, (const int[10]){1, 0, 0, 0, 0, 1, 0, 0, 0, 0}), -6);
}

TEST(EgtbMaterialIndex, MaterialOutsideTheTreeOrTheClassesAnswersZero) {
  EgtbMaterialIndex index;
  for (int c = 1; c <= EgtbClassCount; ++c) tbSetClassIndex(index, EgtbClasses[c]);
  const int cases[][10] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // bare kings
      {5, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // beyond the root
      {2, 0, 0, 0, 0, 0, 0, 0, 0, 3},  // sum beyond four
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
      {1, 0, 0, 0, 0, 0, 0, 0, 0, -1},
      {0, 1, 1, 0, 0, 0, 0, 1, 0, 1},  // kbnkbq: no such class
      {4, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // kppppk
  };
  for (const auto& counts : cases) EXPECT_EQ(tbLookupClass(index, counts), 0);
}

TEST(EgtbMaterialIndex, OnlyEnteredClassesAreFound) {
  EgtbMaterialIndex index;
  ASSERT_TRUE(tbSetClassIndex(index, EgtbClasses[tbClassNumber("kqkr")]));
  EXPECT_EQ(tbLookupClass(index, (const int[10]){0, 0, 0, 0, 1, 0, 0, 0, 1, 0}), 19);
  EXPECT_EQ(tbLookupClass(index, (const int[10]){0, 0, 0, 1, 0, 0, 0, 0, 0, 1}), -19);
  EXPECT_EQ(tbLookupClass(index, (const int[10]){0, 0, 0, 0, 1, 0, 0, 0, 0, 0}), 0);
  // A name with more than four men besides the kings does not fit.
  EgtbClass big = EgtbClasses[1];
  std::snprintf(big.name, sizeof big.name, "kqqqkqq");
  EXPECT_FALSE(tbSetClassIndex(index, big));
}

TEST(EgtbClassTable, RowsMatchTheirNames) {
  // The loop includes row 0, the number that also stands for an unknown name.
  for (int c = 0; c <= EgtbClassCount; ++c) EXPECT_EQ(EgtbClasses[c].id, c);
  EXPECT_EQ(tbClassNumber("kqkr"), 19);
  EXPECT_EQ(tbClassNumber("kqqkqq"), 178);
  EXPECT_EQ(tbClassNumber("kkq"), 0);
  EXPECT_EQ(tbClassNumber(""), 0);
  EXPECT_EQ(tbClassNumber(nullptr), 0);
  EXPECT_EQ(tbClassMen(5), 3);
  EXPECT_EQ(tbClassMen(35), 4);
  EXPECT_EQ(tbClassMen(36), 5);
  EXPECT_EQ(tbClassMen(146), 6);
  EXPECT_EQ(tbClassMen(179), 0);
}
