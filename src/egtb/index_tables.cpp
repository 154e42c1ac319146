/*
 * Computes the constants that the numbering routine reads, in stages that build on each other. The
 * distinct leads are collected first, then squares and king pairs are numbered and each lead gets
 * its own stretch of one offset pool. The pool is filled with running sums of lead positions per
 * king pair, and the plans come last because their sizes multiply lead totals by trailing radices.
 * The definitions must therefore keep this order.
 */
#include "egtb/index_tables.h"

#include <array>
#include <cstddef>

#include "egtb/class_table.h"
#include "egtb/index_plan.h"

static constexpr bool nextTo(int a, int b) {
  // Files and ranks are compared separately because square numbers wrap: h1 (7) and a2 (8) differ
  // by 1 but do not touch.
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return a != b && df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Whether a man of `kind` may stand on j with the reference king on k.
static constexpr bool allowed(int kind, int k, int j) {
  if (j == k) return false;
  int df = (j & 7) - (k & 7), dr = (j >> 3) - (k >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (kind) {
    case EgtbKindOtherPawn:
      // The reference king is on this pawn's own side, so no square is ruled out for attacking it.
      return j >= 8 && j <= 55;
    case EgtbKindPawn:
      if (j < 8 || j > 55) return false;
      // The mover's pawn may not already attack the king: on e4 (28) it rules out d5 (35) and f5
      // (37). The file tests stop wrapping: a4 (24) + 7 is h4, not a capture.
      if (k == j + 7 && (j & 7) != 0) return false;
      if (k == j + 9 && (j & 7) != 7) return false;
      return true;
    case EgtbKindKnight:
      // Only checks that cannot be blocked are ruled out; a bishop, rook or queen further away
      // stays allowed, since another man may stand between.
      return !((adf == 1 && adr == 2) || (adf == 2 && adr == 1));
    case EgtbKindBishop:
      return !(adf == 1 && adr == 1);
    case EgtbKindRook:
      return !(adf + adr == 1);
    default:
      return !(adf <= 1 && adr <= 1);
  }
}

static constexpr bool inTriangle(int s) { return (s & 7) <= 3 && (s >> 3) <= (s & 7); }

static constexpr bool pawnlessPair(int k1, int k2) {
  if (!inTriangle(k1) || k2 == k1 || nextTo(k1, k2)) return false;
  // Reflection leaves a king on the diagonal in place, so k2 must settle which of the two mirror
  // images is numbered.
  if ((k1 >> 3) == (k1 & 7)) return (k2 >> 3) <= (k2 & 7);
  return true;
}

static constexpr bool pawnfulPair(int k1, int k2) { return (k1 & 7) <= 3 && k2 != k1 && !nextTo(k1, k2); }

struct EgtbLeadList {
  int count;
  EgtbLead lead[EgtbMaxLeads];
};

static constexpr void addLead(EgtbLeadList& list, const EgtbLead& lead) {
  if (lead.men == 0) return;
  for (int i = 0; i < list.count; ++i) {
    if (egtbSameLead(list.lead[i], lead)) return;
  }
  if (list.count < EgtbMaxLeads) list.lead[list.count++] = lead;
}

static constexpr EgtbLeadList collectLeads() {
  EgtbLeadList list{};
  for (int c = 1; c <= EgtbClassCount; ++c) {
    int counts[10] = {};
    tbCountsOfName(EgtbClassRows[c].name, counts);
    addLead(list, egtbLeadOf(counts, 0));
    addLead(list, egtbLeadOf(counts, 1));
  }
  // The en passant part of kXpkp numbers X alone over the pawnful pairs.
  for (int kind = EgtbKindKnight; kind <= EgtbKindQueen; ++kind) addLead(list, EgtbLead{true, 1, {kind, 0, 0}});
  return list;
}

constexpr EgtbLeadList Leads = collectLeads();
// Strictly below the limit, because addLead silently drops a new lead once the list is full.
static_assert(Leads.count < EgtbMaxLeads);

static constexpr std::uint32_t poolSize() {
  std::uint32_t size = 0;
  for (int i = 0; i < Leads.count; ++i) size += Leads.lead[i].pawnful ? EgtbPawnfulPairs : EgtbPawnlessPairs;
  return size;
}

static constexpr EgtbIndexTables buildTables() {
  EgtbIndexTables t{};
  for (int kind = 0; kind < EgtbKinds; ++kind) {
    for (int k = 0; k < 64; ++k) {
      int n = 0;
      for (int j = 0; j < 64; ++j) {
        // Ordinals end at 62 at most, as the king's own square is out, so 255 cannot be mistaken
        // for one.
        t.squareOrdinal[kind][k][j] = allowed(kind, k, j) ? static_cast<unsigned char>(n++) : 255;
      }
      t.squareCount[kind][k] = static_cast<unsigned char>(n);
    }
  }
  int pawnful = 0, pawnless = 0;
  for (int k1 = 0; k1 < 64; ++k1) {
    for (int k2 = 0; k2 < 64; ++k2) {
      // k1 runs outermost; buildPool walks the pairs in the same order, which is what makes its
      // running sum an offset by pair number.
      t.kingPairPawnful[k1][k2] = pawnfulPair(k1, k2) ? static_cast<std::int16_t>(pawnful++) : EgtbNoPair;
      t.kingPairPawnless[k1][k2] = pawnlessPair(k1, k2) ? static_cast<std::int16_t>(pawnless++) : EgtbNoPair;
    }
  }
  t.leads = Leads.count;
  std::uint32_t start = 0;
  for (int i = 0; i < Leads.count; ++i) {
    t.lead[i] = Leads.lead[i];
    t.leadStart[i] = start;
    start += Leads.lead[i].pawnful ? EgtbPawnfulPairs : EgtbPawnlessPairs;
  }
  return t;
}

constexpr EgtbIndexTables Tables = buildTables();

static constexpr int validPairs(const std::int16_t (&pairs)[64][64]) {
  int n = 0;
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) n += pairs[a][b] != EgtbNoPair;
  }
  return n;
}
// The pool reserves this many entries per pawnful lead; with more real pairs, neighbouring
// stretches would overlap.
static_assert(validPairs(Tables.kingPairPawnful) == EgtbPawnfulPairs);
static_assert(validPairs(Tables.kingPairPawnless) == EgtbPawnlessPairs);

// Positions of a lead for one king pair: the product over its groups of
// C(c_K, group size), c_K counting the allowed squares less k1's.
static constexpr std::uint32_t leadCount(const EgtbLead& lead, int k1, int k2) {
  std::uint32_t total = 1;
  int i = 0;
  while (i < lead.men) {
    int kind = lead.kind[i];
    int size = 1;
    while (i + size < lead.men && lead.kind[i + size] == kind) ++size;
    // Must equal the count in egtbIndexShaped. For queens with k2 on h8, 60 squares are allowed,
    // less one for k1 on a1 leaves 59, and two queens give C(59, 2) = 1711.
    std::uint32_t c = Tables.squareCount[kind][k2] - (Tables.squareOrdinal[kind][k2][k1] != 255 ? 1u : 0u);
    total *= size == 1 ? c : size == 2 ? egtbChoose2(c) : egtbChoose3(c);
    i += size;
  }
  return total;
}

struct EgtbLeadPool {
  std::array<std::uint32_t, poolSize()> offset;
  std::uint32_t total[EgtbMaxLeads];
};

static constexpr EgtbLeadPool buildPool() {
  EgtbLeadPool pool{};
  for (int i = 0; i < Leads.count; ++i) {
    const EgtbLead& lead = Leads.lead[i];
    std::uint32_t at = Tables.leadStart[i];
    std::uint32_t sum = 0;
    for (int k1 = 0; k1 < 64; ++k1) {
      for (int k2 = 0; k2 < 64; ++k2) {
        int kp = lead.pawnful ? Tables.kingPairPawnful[k1][k2] : Tables.kingPairPawnless[k1][k2];
        if (kp == EgtbNoPair) continue;
        // The sum before this pair's own positions are added is its first number; it restarts at 0
        // for each lead.
        pool.offset[at + kp] = sum;
        sum += leadCount(lead, k1, k2);
      }
    }
    pool.total[i] = sum;
  }
  return pool;
}

constexpr EgtbLeadPool LeadPool = buildPool();

static constexpr EgtbIndexTables withTotals() {
  // The pool is computed from Tables, so the totals can only be filled into a later copy.
  EgtbIndexTables t = Tables;
  for (int i = 0; i < Leads.count; ++i) t.leadTotal[i] = LeadPool.total[i];
  return t;
}

constexpr EgtbIndexTables egtbIndexTables = withTotals();
const std::uint32_t* const egtbLeadOffsets = LeadPool.offset.data();


static constexpr int leadIdOf(const EgtbLead& lead) {
  for (int i = 0; i < Leads.count; ++i) {
    if (egtbSameLead(Leads.lead[i], lead)) return i;
  }
  return -1;
}

static constexpr EgtbIndexPlan buildPlan(int classNumber, int side) {
  EgtbIndexPlan plan = egtbShapeOf(classNumber, side);
  if (!plan.valid) return plan;
  int counts[10] = {};
  tbCountsOfName(EgtbClassRows[classNumber].name, counts);
  EgtbLead lead = egtbLeadOf(counts, side);
  // egtbShapeOf leaves just 0 or -1 here; this puts in the lead's real number, which indexes
  // leadStart.
  plan.lead = static_cast<short>(lead.men ? leadIdOf(lead) : -1);
  if (plan.ep == EgtbEpPiecePawn) plan.epLead = static_cast<short>(leadIdOf(EgtbLead{true, 1, {plan.epPiece, 0, 0}}));
  // Size of the normal numbering.
  std::uint32_t size = plan.lead >= 0 ? LeadPool.total[plan.lead]
                                      : static_cast<std::uint32_t>(plan.pawnful ? EgtbPawnfulPairs : EgtbPawnlessPairs);
  // For a bare king to move against a lone queen this gives 462 pairs * 62 free squares = 28644.
  for (int i = 0; i < plan.trailGroups; ++i) size *= plan.trailGroup[i].radix;
  if (plan.trailPawns) size *= plan.trailPawnRadix;
  // Normal numbers run from 0 to size - 1, so the en passant part starts at size without overlap.
  plan.epBase = size;
  return plan;
}

static constexpr EgtbIndexPlanTable buildPlans() {
  EgtbIndexPlanTable table{};
  // Row 0 stays zeroed, so its plans have valid = 0.
  for (int c = 1; c <= EgtbClassCount; ++c) {
    table.plan[c][0] = buildPlan(c, 0);
    table.plan[c][1] = buildPlan(c, 1);
  }
  return table;
}

constexpr EgtbIndexPlanTable egtbIndexPlans = buildPlans();
