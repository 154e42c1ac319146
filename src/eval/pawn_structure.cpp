#include <bit>

#include "board/tables.h"
#include "eval/evaluation.h"
#include "eval/side_view.h"

namespace {

// Indexed [open][doubled + 2 * isolated][opponent's class].
constexpr int PawnShape[2][4][4] = {
    {{0, 0, 0, 0}, {-15, -12, -9, -4}, {-15, -12, -9, -4}, {-30, -25, -20, -15}},
    {{0, 0, 0, 0}, {-21, -15, -10, -4}, {-36, -33, -27, -18}, {-48, -36, -33, -24}},
};
constexpr int Backward[4] = {-12, -9, -7, -6};
constexpr int PassedBase[4] = {6, 4, 3, 2};
// By rank counted from the pawn's own side.
constexpr int Duo[8] = {0, 0, 1, 2, 4, 8, 32, 0};
constexpr int Blocked[8] = {0, -18, -9, 0, 0, 0, 0, 0};

// White's view; Black reads entry 63 - s.
constexpr int PassedRank[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    3,  3,  1,  1,  1,  1,  3,  3,   //
    6,  6,  3,  3,  3,  3,  6,  6,   //
    9,  9,  6,  3,  3,  6,  9,  9,   //
    24, 18, 12, 9,  9,  12, 18, 24,  //
    33, 33, 24, 16, 16, 24, 33, 33,  //
    48, 48, 42, 33, 33, 42, 48, 48,  //
    0,  0,  0,  0,  0,  0,  0,  0,   //
};

// Multiplied by the opponent's class. Not symmetric between the c- and f-files,
// so Black has its own table, mirrored by rank only.
constexpr int PawnCentre[2][64] = {
    {
        0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 0, 1, 1, 0, 0, 0,  //
        0, 0, 2, 2, 2, 0, 0, 0,  //
        0, 0, 3, 6, 6, 1, 0, 0,  //
        0, 0, 3, 9, 9, 1, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
    },
    {
        0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 3, 9, 9, 1, 0, 0,  //
        0, 0, 3, 6, 6, 1, 0, 0,  //
        0, 0, 2, 2, 2, 0, 0, 0,  //
        0, 0, 0, 1, 1, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
    },
};

constexpr Bitboard FileA = 0x0101010101010101ull;
constexpr Bitboard FileH = FileA << 7;

constexpr Bitboard fileMask(int file) { return FileA << file; }

// Both neighbouring files of `file`, where they exist.
constexpr Bitboard neighbourFiles(int file) {
  return (file > 0 ? fileMask(file - 1) : 0) | (file < 7 ? fileMask(file + 1) : 0);
}

Bitboard beside(int s) {
  const Bitboard b = SquareBit[s];
  return ((b << 1) & ~FileA) | ((b >> 1) & ~FileH);
}

// Value of the pawn of `colour` on s, good for that colour.
int pawnValue(const Position& p, int colour, int s, int opponentClass) {
  const int enemy = colour ^ 1;
  const Bitboard own = p.pieceBB[colour][Pawn], enemyPawns = p.pieceBB[enemy][Pawn];
  const int f = fileOf(s), up = forward(colour), rank = relativeRank(colour, s);
  const Bitboard front = aheadOf(colour, s);
  const bool doubled = (front & own) != 0;
  const bool isolated = (neighbourFiles(f) & own) == 0;
  const bool open = (front & enemyPawns) == 0;
  bool backward = false;
  if (rank <= 4) {
    // No own pawn on a neighbouring file level with it or behind, and an enemy pawn guarding the square in front.
    const Bitboard support =
        (f > 0 ? behindOf(colour, s + up - 1) : 0) | (f < 7 ? behindOf(colour, s + up + 1) : 0);
    const Bitboard guards =
        (f > 0 ? SquareBit[s + 2 * up - 1] : 0) | (f < 7 ? SquareBit[s + 2 * up + 1] : 0);
    backward = (support & own) == 0 && (guards & enemyPawns) != 0;
  }
  const bool passed = passedPawn(p, colour, s);
  const bool duo = (beside(s) & own) != 0;
  const bool blocked = (SquareBit[s + up] & enemyPawns) != 0;

  int value = PawnShape[open][doubled + 2 * isolated][opponentClass];
  if (backward && open) value += Backward[opponentClass];
  if (passed) value += PassedBase[opponentClass] * PassedRank[tableSquare(colour, s)];
  if (duo) value += Duo[rank];
  if (blocked) value += Blocked[rank];
  return value + PawnCentre[colour][s] * opponentClass;
}

// Which of the squares in `pawns` hold White pawns, one bit per square in
// square order. The key and the union cannot tell the colours apart, so this
// keeps a structure from taking the score of its colour-swapped twin.
std::uint16_t colourPattern(Bitboard pawns, Bitboard white) {
  std::uint16_t pattern = 0;
  for (; white; white &= white - 1) {
    const Bitboard below = (white & (0 - white)) - 1;
    pattern |= static_cast<std::uint16_t>(1u << std::popcount(pawns & below));
  }
  return pattern;
}

static_assert(sizeof(PawnEntry) == 16, "the table holds megabytes * 65536 entries");

}  // namespace

int pawnStructure(const Evaluation& e) {
  const Position& p = *e.position;
  int sum = 0;
  for (int slot = 8; slot < 16; ++slot) {
    const int w = static_cast<int>(p.slotSquare[White][slot]), b = static_cast<int>(p.slotSquare[Black][slot]);
    if (p.slotType[White][slot] == Pawn) sum += pawnValue(p, White, w, e.phaseB);
    if (p.slotType[Black][slot] == Pawn) sum -= pawnValue(p, Black, b, e.phaseW);
  }
  return static_cast<std::int16_t>(sum);
}

int pawnEvaluate(Evaluation& e) {
  const Position& p = *e.position;
  const Bitboard white = p.pieceBB[White][Pawn];
  const Bitboard pawns = white | p.pieceBB[Black][Pawn];
  e.pawnEntry = nullptr;
  if (pawns == 0) return 0;
  if (pawnTable == nullptr || pawnTable->entries == nullptr || pawnTable->count == 0) return pawnStructure(e);

  const std::uint32_t count = pawnTable->count;
  const std::uint32_t index = count == 0x40000 ? (p.pawnCode & 0x3FFFF) : p.pawnCode % count;
  PawnEntry& entry = pawnTable->entries[index];
  e.pawnEntry = &entry;
  const auto phases = static_cast<std::uint8_t>(e.phaseB * 16 + e.phaseW);
  const std::uint16_t colours = colourPattern(pawns, white);
  if (entry.pawns == pawns && entry.phases == phases && entry.colours == colours) return entry.score;

  const int score = pawnStructure(e);
  entry.pawns = pawns;
  entry.phases = phases;
  entry.colours = colours;
  entry.score = static_cast<std::int16_t>(score);
  return score;
}
