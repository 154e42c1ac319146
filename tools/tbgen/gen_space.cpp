/*
 * Sets up the numbering of one material class and turns its positions into slots of the engine's
 * tables. genSpaceOf has to fill a GenSpace first: it works out digit sizes, strides and, for each
 * usable capture and promotion, the class and slots the remaining men fall into.
 * genConversionValue reads the stored result of a move that leaves the class through those
 * targets, while genSlots uses the target with nothing captured or promoted, which is the class
 * itself.
 */
#include "gen_space.h"

#include "egtb/class_table.h"
#include "egtb/material_index.h"

namespace {

// The slots of the men left after a capture or promotion, in the class that holds them.
GenTarget targetOf(const GenSpace& space, const EgtbMaterialIndex& index, int captured, int promoted, int promotion) {
  GenTarget t;
  int counts[10] = {};
  int left = 0;
  for (int m = 0; m < space.men; ++m) {
    if (m == captured) continue;
    ++left;
    const int type = m == promoted ? promotion : space.type[m];
    if (type != GenKing) ++counts[space.colour[m] * 5 + type];
  }
  if (left == 2) return t;  // bare kings
  bool fits = true;
  // Each type has three slots per colour in a piece list, so a fourth like man has no place.
  for (int c : counts) fits &= c <= 3;
  const int number = fits ? tbLookupClass(index, counts) : 0;
  if (number == 0) {
    t.classNumber = -1;
    return t;
  }
  // A negative number means the class is held with colours exchanged, so every man changes list
  // and the side to move is swapped too.
  t.flip = number < 0 ? 1 : 0;
  t.classNumber = number < 0 ? -number : number;
  const EgtbClass& row = EgtbClasses[t.classNumber];
  t.symmetric = row.flags & EgtbSymmetric;
  t.fn[0] = row.indexFn[0];
  t.fn[1] = row.indexFn[1];
  int used[2][5] = {};
  for (int m = 0; m < space.men; ++m) {
    if (m == captured) {
      t.list[m] = -1;
      continue;
    }
    const int type = m == promoted ? promotion : space.type[m];
    t.list[m] = static_cast<signed char>(space.colour[m] ^ t.flip);
    // The second man of type 2 gets slot 2 * 3 + 1 = 7.
    t.slot[m] = static_cast<signed char>(type == GenKing ? EgtbKingSlot : type * 3 + used[space.colour[m]][type]++);
  }
  return t;
}

// The slot of a position in the target's table, on the lists the target gives.
std::uint32_t slotIn(const GenTarget& t, const int* sq, int men, int side, int ep, int& tableSide) {
  EgtbPieceList lists[2];
  for (int m = 0; m < men; ++m)
    if (t.list[m] >= 0) lists[t.list[m]].squares[t.slot[m]] = sq[m];
  tableSide = t.flip ? 1 - side : side;
  return t.fn[tableSide](lists[0], lists[1], ep, t.flip);
}

}  // namespace

void genSpaceOf(int classNumber, GenSpace& space) {
  space = GenSpace{};
  space.classNumber = classNumber;
  const GenBoard board = genBoardOfClass(classNumber);
  space.men = board.men;
  bool pawns[2] = {false, false};
  for (int m = 0; m < board.men; ++m) {
    space.colour[m] = board.colour[m];
    space.type[m] = board.type[m];
    if (board.type[m] == GenPawn) pawns[board.colour[m]] = true;
  }
  space.pawnless = !pawns[0] && !pawns[1];
  space.epClass = pawns[0] && pawns[1];
  // Ten triangle squares times 64 for the Black king, or the 32 squares of files a-d times 64.
  space.kingConfigs = space.pawnless ? 640 : 2048;
  // Pawns need only 48 squares, but with pawns of both colours the digits of ranks 1 and 8 mark a
  // pawn that has just made its double step.
  for (int m = 2; m < space.men; ++m) space.radix[m] = space.type[m] == GenPawn && !space.epClass ? 48 : 64;
  std::uint32_t stride = 1;
  // The last man is the lowest digit. With three men and no pawns, stride[2] is 1, stride[1] is 64
  // and size is 64 * 640 = 40960.
  for (int m = space.men - 1; m >= 2; --m) {
    space.stride[m] = stride;
    stride *= static_cast<std::uint32_t>(space.radix[m]);
  }
  space.stride[1] = stride;
  space.size = stride * static_cast<std::uint32_t>(space.kingConfigs);
  // Only neighbouring like men form a group, so this relies on the board listing them side by
  // side.
  for (int m = 2; m < space.men;) {
    int end = m + 1;
    while (end < space.men && space.type[end] == space.type[m] && space.colour[end] == space.colour[m]) ++end;
    for (int k = m; k < end; ++k) {
      space.groupStart[k] = m;
      space.groupEnd[k] = end;
    }
    m = end;
  }
  EgtbMaterialIndex index;
  for (int c = 1; c <= EgtbClassCount; ++c) tbSetClassIndex(index, EgtbClasses[c]);
  for (int captured = -1; captured < space.men; ++captured) {
    for (int promoted = -1; promoted < space.men; ++promoted) {
      if (promoted >= 0 && (space.type[promoted] != GenPawn || promoted == captured)) continue;
      for (int promotion = 0; promotion <= GenQueen; ++promotion) {
        // A promotion type goes with a promoting pawn and with nothing else; skipped combinations
        // keep class 0, which would read as a draw.
        if ((promoted >= 0) != (promotion >= GenKnight)) continue;
        space.target[captured + 1][promoted + 1][promotion] = targetOf(space, index, captured, promoted, promotion);
      }
    }
  }
}

int genConversionValue(const GenSpace& space, const GenTableStore& store, const GenMove& move, const GenPos& child) {
  const GenTarget& t = space.target[move.captured + 1][move.promotion ? move.man + 1 : 0][move.promotion];
  if (t.classNumber == 0) return 0;
  if (t.classNumber < 0) return GenUnknown;
  int sq[GenSpaceMen];
  for (int m = 0; m < space.men; ++m) sq[m] = child.sq[m];
  int tableSide;
  // A capture or promotion is never a double step, so no en passant square can arise.
  const std::uint32_t index = slotIn(t, sq, space.men, child.side, EgtbNoEnPassant, tableSide);
  const int side = t.symmetric ? 0 : tableSide;
  const std::vector<std::int8_t>& data = store.table[t.classNumber][side];
  // Also catches a table that is not loaded, whose data is empty.
  if (index >= data.size()) return GenUnknown;
  // Tested before the byte is decoded, because the byte alone does not decide these losses.
  if (genLongLoss(t.classNumber, side, index)) return genLossIn(127);
  return genValueOfByte(data[index]);
}

int genSlots(const GenSpace& space, const GenPos& pos, int* side, std::uint32_t* index) {
  using namespace gen_space;
  const GenTarget& own = space.target[0][0][0];
  const int ep = pos.epMan >= 0 ? passedSquare(space, pos.sq, pos.epMan) : EgtbNoEnPassant;
  index[0] = slotIn(own, pos.sq, space.men, pos.side, ep, side[0]);
  const int wk = pos.sq[0], bk = pos.sq[1];
  const bool main = onDiagonal(wk) && onDiagonal(bk);
  const bool anti = (wk & 7) + (wk >> 3) == 7 && (bk & 7) + (bk >> 3) == 7;
  if (!space.pawnless || !(main || anti)) return 1;
  int n = 1;
  for (int s = 1; s < 8; ++s) {
    int sq[GenSpaceMen];
    for (int m = 0; m < space.men; ++m) sq[m] = tables.image[s][pos.sq[m]];
    int tableSide;
    const std::uint32_t i = slotIn(own, sq, space.men, pos.side, EgtbNoEnPassant, tableSide);
    bool seen = false;
    // Images that agree in both slot and side are written once.
    for (int k = 0; k < n; ++k) seen |= index[k] == i && side[k] == tableSide;
    if (!seen) {
      index[n] = i;
      side[n++] = tableSide;
    }
  }
  return n;
}

GenBoard genBoardOf(const GenSpace& space, const GenPos& pos) {
  GenBoard b = genBoardOfClass(space.classNumber);
  for (int m = 0; m < space.men; ++m) b.square[m] = pos.sq[m];
  b.side = pos.side;
  b.ep = pos.epMan >= 0 ? gen_space::passedSquare(space, pos.sq, pos.epMan) : EgtbNoEnPassant;
  return b;
}

GenPos genPosOf(const GenSpace& space, const GenBoard& board) {
  GenPos pos;
  for (int m = 0; m < space.men; ++m) pos.sq[m] = board.square[m];
  pos.side = board.side;
  if (board.ep != EgtbNoEnPassant) {
    // The pawn stands one step beyond the passed square: with White to move and e6 (44), it is on
    // e5 (36).
    const int pawn = board.ep + (board.side == 0 ? -8 : 8);
    for (int m = 2; m < space.men; ++m)
      if (board.square[m] == pawn && space.type[m] == GenPawn && space.colour[m] != board.side) pos.epMan = m;
  }
  return pos;
}
