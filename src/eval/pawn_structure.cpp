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


constexpr Bitboard fileMask(int file) { return FileA << file; }

// Both neighbouring files of `file`, where they exist.
constexpr Bitboard neighbourFiles(int file) {
  return (file > 0 ? fileMask(file - 1) : 0) | (file < 7 ? fileMask(file + 1) : 0);
}

Bitboard beside(int s) {
  const Bitboard b = SquareBit[s];
  return ((b << 1) & ~FileA) | ((b >> 1) & ~FileH);
}

// Adds the values of the pawn of `colour` on s, good for that colour, for each
// opponent's class.
void addPawnValues(const Position& p, int colour, int s, int (&sums)[4]) {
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

  const int fixed = (duo ? Duo[rank] : 0) + (blocked ? Blocked[rank] : 0);
  const int passedRank = passed ? PassedRank[tableSquare(colour, s)] : 0;
  const int centre = PawnCentre[colour][s];
  for (int opponentClass = 0; opponentClass < 4; ++opponentClass) {
    int value = PawnShape[open][doubled + 2 * isolated][opponentClass] + fixed;
    if (backward && open) value += Backward[opponentClass];
    value += PassedBase[opponentClass] * passedRank;
    sums[opponentClass] += value + centre * opponentClass;
  }
}

static_assert(sizeof(PawnEntry) == 32, "two entries to a cache line");

// Both sides' pawn sums for every opponent's class.
void pawnSums(const Position& p, PawnEntry& entry) {
  int white[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 0};
  for (int slot = 8; slot < 16; ++slot) {
    if (p.slotType[White][slot] == Pawn) addPawnValues(p, White, static_cast<int>(p.slotSquare[White][slot]), white);
    if (p.slotType[Black][slot] == Pawn) addPawnValues(p, Black, static_cast<int>(p.slotSquare[Black][slot]), black);
  }
  for (int c = 0; c < 4; ++c) {
    entry.whiteSums[c] = static_cast<std::int16_t>(white[c]);
    entry.blackSums[c] = static_cast<std::int16_t>(black[c]);
  }
}

int scoreOf(const PawnEntry& entry, const Evaluation& e) {
  return static_cast<std::int16_t>(entry.whiteSums[e.phaseB] - entry.blackSums[e.phaseW]);
}

}  // namespace

int pawnStructure(const Evaluation& e) {
  PawnEntry entry;
  pawnSums(*e.position, entry);
  return scoreOf(entry, e);
}

int pawnEvaluate(Evaluation& e) {
  const Position& p = *e.position;
  const Bitboard white = p.pieceBB[White][Pawn], black = p.pieceBB[Black][Pawn];
  e.pawnEntry = nullptr;
  if ((white | black) == 0) return 0;
  PawnTable* table = e.pawns ? e.pawns : pawnTable;
  if (table == nullptr || table->entries == nullptr || table->count == 0) return pawnStructure(e);

  // A mask gives the remainder whenever the count is a power of two.
  const std::uint32_t count = table->count;
  const std::uint32_t index = (count & (count - 1)) == 0 ? (p.pawnCode & (count - 1)) : p.pawnCode % count;
  PawnEntry& entry = table->entries[index];
  e.pawnEntry = &entry;
  if (entry.white != white || entry.black != black) {
    pawnSums(p, entry);
    entry.white = white;
    entry.black = black;
  }
  return scoreOf(entry, e);
}
