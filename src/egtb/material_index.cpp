#include "egtb/material_index.h"

// Leaves below a node with `levels` counts still to choose and budget r:
// C(levels + r, r).
static constexpr int leavesBelow(int levels, int budget) {
  long n = 1;
  for (int i = 1; i <= budget; ++i) n = n * (levels + i) / i;
  return static_cast<int>(n);
}
static_assert(leavesBelow(10, 4) == EgtbMaterialLeaves);

// LeafSkip[level][budget][c]: leaves of the siblings before child c of a node
// at `level` with `budget` men left.
struct LeafSkipTable {
  int skip[10][5][5];
};
static constexpr LeafSkipTable buildLeafSkip() {
  LeafSkipTable t{};
  for (int level = 0; level < 10; ++level) {
    for (int budget = 0; budget <= 4; ++budget) {
      int sum = 0;
      for (int c = 0; c <= budget; ++c) {
        t.skip[level][budget][c] = sum;
        sum += leavesBelow(9 - level, budget - c);
      }
    }
  }
  return t;
}
static constexpr LeafSkipTable LeafSkip = buildLeafSkip();

// Leaf position of ten counts, -1 when a count exceeds what its node allows.
static int leafOf(const int counts[10]) {
  int position = 0, budget = 4;
  for (int level = 0; level < 10; ++level) {
    int c = counts[level];
    if (c < 0 || c > budget) return -1;
    position += LeafSkip.skip[level][budget][c];
    budget -= c;
  }
  return position;
}

bool tbSetClassIndex(EgtbMaterialIndex& index, const EgtbClass& row) {
  int counts[10];
  if (!tbCountsOfName(row.name, counts)) return false;
  int at = leafOf(counts);
  if (at < 0) return false;
  index.leaf[at] = row.id;
  if (row.flags & EgtbSymmetric) return true;
  int exchanged[10];
  for (int i = 0; i < 5; ++i) {
    exchanged[i] = counts[i + 5];
    exchanged[i + 5] = counts[i];
  }
  at = leafOf(exchanged);
  if (at < 0) return false;
  index.leaf[at] = -row.id;
  return true;
}

int tbLookupClass(const EgtbMaterialIndex& index, const int counts[10]) {
  int at = leafOf(counts);
  return at < 0 ? 0 : index.leaf[at];
}
