#pragma once
// The material index: maps the ten men counts of a position (first side's
// pawns, knights, bishops, rooks, queens, then the second side's) to a signed
// class number: +c for class c, -c for class c with the sides exchanged,
// 0 for none. At most four men besides the kings can be looked up.
//
// Laid out as a tree flattened into one array: a node below counts summing to
// s allows 0..4-s; the leaves of the tenth count hold the class numbers.

#include "egtb/class_table.h"

constexpr int EgtbMaterialLeaves = 1001;  // ten counts with a sum of at most 4

struct EgtbMaterialIndex {
  int leaf[EgtbMaterialLeaves] = {};
};

// Enters a class (+number, and -number with the sides exchanged unless it is
// symmetric); false when its counts do not fit the tree.
bool tbSetClassIndex(EgtbMaterialIndex& index, const EgtbClass& row);

// Signed class number of ten counts, 0 when none or a count exceeds the tree.
int tbLookupClass(const EgtbMaterialIndex& index, const int counts[10]);
