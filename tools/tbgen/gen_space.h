#pragma once
// The generator's own numbering of a class's positions, made for retrograde
// analysis: the two kings as one digit reduced by symmetry (the White king on
// files a-d, or in the a1-d1-d4 triangle without pawns), then one digit per
// man. A number turns back into its position with a few divisions, a move
// changes few digits, and every position and its symmetric images share one
// number. Finished tables are written in the engine's numbering (genSlots).

#include <cstdint>

#include "egtb/index.h"
#include "gen_board.h"
#include "gen_values.h"

constexpr int GenSpaceMen = 5;

// A position of the class being built: the squares in the man order of
// genBoardOfClass (kings first), the side to move, and the man that has just
// made a double step (en passant possible), or -1.
struct GenPos {
  int sq[GenSpaceMen] = {};
  int side = 0;
  int epMan = -1;
};

// Where a position whose men changed by a capture or a promotion is read:
// its class, the colours as the table holds them, and each man's slot there.
struct GenTarget {
  int classNumber = 0;  // 0: bare kings, a draw
  int flip = 0;
  bool symmetric = false;
  EgtbIndexFn fn[2] = {};
  signed char list[GenSpaceMen] = {};  // -1: the captured man
  signed char slot[GenSpaceMen] = {};
};

struct GenSpace {
  int classNumber = 0;
  int men = 0;
  int colour[GenSpaceMen] = {};
  int type[GenSpaceMen] = {};
  bool pawnless = false;
  bool epClass = false;  // pawns of both colours: en passant positions have numbers of their own
  int radix[GenSpaceMen] = {};          // of men 2..; the kings' digit is numbered apart
  std::uint32_t stride[GenSpaceMen] = {};  // stride[1]: of the kings' digit
  int kingConfigs = 0;
  std::uint32_t size = 0;  // numbers per side to move
  int groupStart[GenSpaceMen] = {};  // of each man's group of like men: the first
  int groupEnd[GenSpaceMen] = {};    // and one past the last
  // target[captured + 1][promoted + 1][promotion type]: captured and promoted are
  // man numbers (-1: none), the promotion type a generator type (0: none).
  GenTarget target[GenSpaceMen + 1][GenSpaceMen + 1][5];
};

// The numbering of a class (3 to 5 men).
void genSpaceOf(int classNumber, GenSpace& space);

// The number of a position, any of its symmetric images, like men in any order.
std::uint32_t genSpaceIndex(const GenSpace& space, const GenPos& pos);

// The number of `next`, reached from `pos` (number `n`, in its own
// orientation as genSpaceForEach gives it) by a move of man m.
std::uint32_t genSpaceIndexAfter(const GenSpace& space, std::uint32_t n, const GenPos& pos, int m, const GenPos& next);

// Visits every number of [begin, end) of one side to move that stands for a
// legal position (or an en passant form of one) in its own orientation:
// visit(number, position).
template <class Visit>
void genSpaceForEach(const GenSpace& space, int side, std::uint32_t begin, std::uint32_t end, Visit&& visit);

// A legal move: the man, its square after, the captured man (-1 none) and
// the promotion (a generator type, 0 none). `child` is the position after it
// (the captured man's square is stale); `converts` when it leaves the class.
struct GenMove {
  int man, to, captured, promotion;
  bool converts;
};
template <class Visit>  // visit(const GenMove&, const GenPos& child)
void genSpaceChildren(const GenSpace& space, const GenPos& pos, Visit&& visit);

// Positions that reach `pos` by one legal move inside the class, en passant
// forms included: visit(const GenPos& parent).
template <class Visit>
void genSpaceParents(const GenSpace& space, const GenPos& pos, Visit&& visit);

// Value of a position after a capture or promotion, read from the store
// (GenUnknown when its table is not there).
int genConversionValue(const GenSpace& space, const GenTableStore& store, const GenMove& move, const GenPos& child);

// The engine's slots of a position of the class (side as the table holds it,
// symmetric classes not folded): usually one; the symmetric images of a
// pawnless position with both kings on one long diagonal may number apart.
// Returns how many were written to `side` and `index` (at most 8).
int genSlots(const GenSpace& space, const GenPos& pos, int* side, std::uint32_t* index);

// The position as a generator board.
GenBoard genBoardOf(const GenSpace& space, const GenPos& pos);
GenPos genPosOf(const GenSpace& space, const GenBoard& board);

#include "gen_space_inline.h"
