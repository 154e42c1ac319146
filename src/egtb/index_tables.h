#pragma once
// Enumeration tables of the position numbering, computed at compile time:
// allowed squares per man kind around a reference king, king-pair numbers,
// and the offsets of every lead group that some class uses.

#include <cstdint>

// Man kinds ("pPNBRQ"): p pawns of the side not to move, P pawns of the
// side to move, then knights, bishops, rooks, queens.
constexpr int EgtbKindOtherPawn = 0;
constexpr int EgtbKindPawn = 1;
constexpr int EgtbKindKnight = 2;
constexpr int EgtbKindBishop = 3;
constexpr int EgtbKindRook = 4;
constexpr int EgtbKindQueen = 5;
constexpr int EgtbKinds = 6;

constexpr int EgtbPawnfulPairs = 1806;
constexpr int EgtbPawnlessPairs = 462;
constexpr std::int16_t EgtbNoPair = 4000;
constexpr int EgtbMaxLeads = 160;

// A lead group: its kinds in digit order (larger group first, then higher kind).
struct EgtbLead {
  bool pawnful;
  int men;
  int kind[3];
};

struct EgtbIndexTables {
  unsigned char squareOrdinal[EgtbKinds][64][64];  // 255: not allowed
  unsigned char squareCount[EgtbKinds][64];
  std::int16_t kingPairPawnful[64][64];
  std::int16_t kingPairPawnless[64][64];
  int leads;
  EgtbLead lead[EgtbMaxLeads];
  std::uint32_t leadStart[EgtbMaxLeads];  // into leadOffsetPool
  std::uint32_t leadTotal[EgtbMaxLeads];
};

extern const EgtbIndexTables egtbIndexTables;
// leadOffset of lead l and king pair kp: egtbLeadOffsets[egtbIndexTables.leadStart[l] + kp]
extern const std::uint32_t* const egtbLeadOffsets;

constexpr std::uint32_t egtbChoose2(std::uint32_t n) { return n < 2 ? 0 : n * (n - 1) / 2; }
constexpr std::uint32_t egtbChoose3(std::uint32_t n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

// The lead group of a class for one side to move (0 White, 1 Black), from
// the class's ten men counts; men = 0 when there is no lead.
constexpr EgtbLead egtbLeadOf(const int counts[10], int side) {
  bool pawnful = counts[0] + counts[5] > 0;
  EgtbLead lead{pawnful, 0, {0, 0, 0}};
  const int* s = counts + side * 5;
  const int* o = counts + (1 - side) * 5;
  int groupCount[5] = {0, 0, 0, 0, 0};
  int groupKind[5] = {0, 0, 0, 0, 0};
  int groups = 0;
  if (s[0] + s[1] + s[2] + s[3] + s[4] > 0) {
    for (int t = 0; t < 5; ++t) {
      if (s[t] == 0) continue;
      groupCount[groups] = s[t];
      groupKind[groups] = t + EgtbKindPawn;
      ++groups;
    }
  } else if (o[0] > 0) {
    groupCount[0] = o[0];
    groupKind[0] = EgtbKindOtherPawn;
    groups = 1;
  }
  // Digit order: larger group first, then higher kind.
  for (int i = 0; i < groups; ++i) {
    for (int j = i + 1; j < groups; ++j) {
      bool before = groupCount[j] > groupCount[i] || (groupCount[j] == groupCount[i] && groupKind[j] > groupKind[i]);
      if (before) {
        int c = groupCount[i], k = groupKind[i];
        groupCount[i] = groupCount[j];
        groupKind[i] = groupKind[j];
        groupCount[j] = c;
        groupKind[j] = k;
      }
    }
  }
  for (int g = 0; g < groups; ++g) {
    for (int n = 0; n < groupCount[g] && lead.men < 3; ++n) lead.kind[lead.men++] = groupKind[g];
  }
  return lead;
}

constexpr bool egtbSameLead(const EgtbLead& a, const EgtbLead& b) {
  if (a.pawnful != b.pawnful || a.men != b.men) return false;
  for (int i = 0; i < a.men; ++i) {
    if (a.kind[i] != b.kind[i]) return false;
  }
  return true;
}
