#include "egtb/tablebases.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "egtb/class_table.h"
#include "egtb/index.h"

Tablebases* tablebases = nullptr;

namespace {

constexpr int KppkpClass = 36;
// Mated in 127 moves: no stored byte holds these kppkp positions.
constexpr std::uint32_t KppkpLongLosses[] = {56802428, 56811076, 56849992, 56858640, 59592489, 67775659, 71071628};
// The special indices belong to this one class, so a renumbering that puts other letters here
// stops the build.
static_assert(EgtbClassRows[KppkpClass].name[3] == 'k' && EgtbClassRows[KppkpClass].name[4] == 'p');

// Tablebase kind of a piece code: pawn, knight, bishop, rook, queen; -1 for none.
constexpr int KindOfType[7] = {-1, -1, 0, 2, 1, 3, 4};

constexpr unsigned MaxCacheMegabytes = 2047;

}  // namespace

// The two lowest bytes extend the range: -128 is mate in 127 (32640) and -127 is mated in 126
// (-32640). Otherwise the byte moves outwards by 32640, so 126 becomes 32766, mate in 1.
int tbWidenByte(int byte) {
  if (byte == 0) return 0;
  if (byte == 127) return TbNoValue;
  if (byte == -128) return 32640;
  if (byte == -127) return -32640;
  return byte > 0 ? byte + 32640 : byte - 32640;
}

int tbScoreOfValue(int value) {
  // Each move of distance costs two points: mate in 1 (32766) scores 99997 and mate in 2 scores
  // 99995.
  if (value > 0) return 2 * value + 34465;
  if (value < 0) return 2 * value - 34467;
  return 0;
}

int tbReadValue(Tablebases& tb, int classNumber, int side, std::uint32_t index) {
  if (classNumber < 1 || classNumber > EgtbClassCount || side < 0 || side > 1) return TbNoValue;
  side = tbTableSide(classNumber, side);
  if (tb.cache.slots == 0 || !tb.registry[classNumber].buckets[side]) return TbNoValue;
  if (EgtbClasses[classNumber].flags & EgtbWideValues) {
    const unsigned block = index / 4096, offset = 2 * (index % 4096);
    int low = tbReadByte(tb, classNumber, side, block, offset);
    // The marker must be caught before the bytes are joined, or it would blend into an ordinary
    // value.
    if (low == TbNoValue) return TbNoValue;
    int high = tbReadByte(tb, classNumber, side, block, offset + 1);
    if (high == TbNoValue) return TbNoValue;
    // The high byte carries the sign and the low one is taken as unsigned: -1 and -2 give -256 +
    // 254 = -2.
    return high * 256 + (low & 255);
  }
  if (classNumber == KppkpClass && side == 1)
    for (std::uint32_t special : KppkpLongLosses)
      if (index == special) return -32639;
  int byte = tbReadByte(tb, classNumber, side, index / 8192, index % 8192);
  return byte == TbNoValue ? TbNoValue : tbWidenByte(byte);
}

Tablebases::Tablebases(const char* directories, unsigned cacheMegabytes, bool report) {
  // The size in bytes must stay a positive 32-bit number.
  if (cacheMegabytes <= MaxCacheMegabytes)
    cacheMemory = new (std::nothrow) unsigned char[std::size_t{cacheMegabytes} * 1048576];
  // Also reached when the size was over the limit. maxMen stays 0, so probe refuses every
  // position.
  if (!cacheMemory) {
    std::fprintf(stderr, "Out of memory error: %s\n", std::strerror(ENOMEM));
    return;
  }
  maxMen = tbInit(*this, directories);
  if (report) std::printf("Egtbs initializated(%d)\n", maxMen);
  tbCacheInit(*this, cacheMemory, cacheMegabytes * 1048576u);
  if (report) std::printf("Egtb cache size %luM\n", static_cast<unsigned long>(cacheMegabytes));
  if (cache.slots == 0)
    std::fprintf(stderr, "Warning: EGTB_CACHE_SIZE %u holds no block; the tablebases are not probed\n", cacheMegabytes);
}

Tablebases::~Tablebases() {
  tbCloseFiles(*this);
  delete[] cacheMemory;
}

namespace {

int valueOf(Tablebases& tb, const Position& position, bool throughMoves);

// The value for the side to move of a move to a position of value `child`.
int backedUp(int child) { return child == 0 ? 0 : child > 0 ? 1 - child : -child; }

// A position whose own table is missing (or was dropped) while the other
// side's is there: the best of its moves, each read where it leads, is what
// the missing table would hold. Castling is left out, as the tables leave it.
int valueThroughMoves(Tablebases& tb, const Position& position) {
  Position p = position;
  const int own = static_cast<int>(p.side & 1);
  Move list[MaxMoves];
  const int count = generateMoves(p, list, inCheck(p, own));
  int best = 0;
  bool moved = false;
  for (int k = 0; k < count && list[k] != NoMove; ++k) {
    if (isCastling(list[k])) continue;
    UndoRecord undo;
    undo.move = list[k];
    makeMove(p, undo);
    if (!inCheck(p, own)) {
      const int value = valueOf(tb, p, false);
      if (value == TbNoValue) {
        unmakeMove(p, undo);
        return TbNoValue;
      }
      best = moved ? std::max(best, backedUp(value)) : backedUp(value);
      moved = true;
    }
    unmakeMove(p, undo);
  }
  if (!moved) return inCheck(position, own) ? -32766 : 0;
  return best;
}

// The stored value of a position for its side to move, TbNoValue when unknown.
int valueOf(Tablebases& tb, const Position& position, bool throughMoves) {
  if (position.wpmaterial + position.bpmaterial + 2 > tb.maxMen) return TbNoValue;

  EgtbPieceList lists[2] = {};
  int counts[10] = {};
  int men = 2;
  for (int slot = 1; slot < 16; ++slot)
    for (int colour = White; colour <= Black; ++colour) {
      const unsigned type = position.slotType[colour][slot];
      if (type >= EmptySlot) continue;
      const int kind = type < 7 ? KindOfType[type] : -1;
      if (kind < 0) continue;
      if (++men > tb.maxMen) return TbNoValue;
      int& count = counts[colour * 5 + kind];
      // Four men of a kind have no class.
      if (count == 3) return TbNoValue;
      lists[colour].squares[kind * 3 + count++] = static_cast<int>(position.slotSquare[colour][slot]);
    }
  int classNumber = tbLookupClass(tb.materials, counts);
  if (classNumber == 0) return TbNoValue;
  lists[White].squares[EgtbKingSlot] = static_cast<int>(position.slotSquare[White][0]);
  lists[Black].squares[EgtbKingSlot] = static_cast<int>(position.slotSquare[Black][0]);

  const int toMove = position.side == White ? 0 : 1;
  const EgtbPieceList* first = &lists[White];
  const EgtbPieceList* second = &lists[Black];
  int tableSide = toMove, flip = 0;
  if (classNumber < 0) {
    classNumber = -classNumber;
    std::swap(first, second);
    tableSide = 1 - toMove;
    flip = 1;
  }
  if (!tbIsRegistered(tb, classNumber, tableSide)) {
    if (throughMoves && tbIsRegistered(tb, classNumber, 1 - tableSide)) return valueThroughMoves(tb, position);
    return TbNoValue;
  }

  // epSquare holds the double-stepped pawn; the index wants the square it passed.
  int ep = EgtbNoEnPassant;
  if (position.epSquare != 0) ep = static_cast<int>(position.epSquare) + (toMove == 0 ? 8 : -8);
  const std::uint32_t index = EgtbClasses[classNumber].indexFn[tableSide](*first, *second, ep, flip);
  if (index == EgtbNoIndex) return TbNoValue;
  return tbReadValue(tb, classNumber, tableSide, index);
}

}  // namespace

bool Tablebases::probe(const Position& position, int& score) {
  const int value = valueOf(*this, position, true);
  if (value == TbNoValue) return false;
  score = tbScoreOfValue(value);
  return true;
}
