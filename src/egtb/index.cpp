/*
 * Maps a position, given as two piece lists, to a table index built up in mixed radix: the king
 * pair, the lead men numbered against the kings, then the trailing pieces and pawns. The board is
 * first mirrored by the king of the side plan.side selects, with frame f1 for the lead and f0 for
 * the rest. Trailing pieces are numbered around squares already taken, so the order of steps is
 * part of the index. En passant positions branch off early to a range starting at plan.epBase.
 */
#include "egtb/index.h"

#include <bit>
#include <utility>

#include "egtb/index_tables.h"

// Mask that mirrors s into files 0-3 and ranks 0-3: for 62 it is 63, and 62 ^ 63 = 1.
static constexpr int quadrantMask(int s) { return ((s & 7) >= 4 ? 7 : 0) | ((s >> 3) >= 4 ? 56 : 0); }

// A square transformation: XOR mask, then optionally the diagonal reflection.
struct Frame {
  int mask;
  bool reflect;
  int operator()(int x) const {
    x = (x & 63) ^ mask;
    return reflect ? ((x & 7) << 3) | (x >> 3) : x;
  }
};

static inline std::uint64_t bit(int square) { return std::uint64_t{1} << square; }
static inline std::uint32_t below(std::uint64_t set, int square) {
  return static_cast<std::uint32_t>(std::popcount(set & (bit(square) - 1)));
}

static inline void sort3(std::uint32_t* a, int n) {
  if (n > 1 && a[1] < a[0]) std::swap(a[0], a[1]);
  if (n > 2) {
    if (a[2] < a[1]) std::swap(a[1], a[2]);
    if (a[1] < a[0]) std::swap(a[0], a[1]);
  }
}

// Value of a group of like men from their sorted numbers.
static inline std::uint32_t groupValue(const std::uint32_t* a, int n) {
  // Needs ascending numbers; any n but 1 and 2 is taken as 3.
  return n == 1 ? a[0] : n == 2 ? a[0] + egtbChoose2(a[1]) : a[0] + egtbChoose2(a[1]) + egtbChoose3(a[2]);
}

static inline std::uint32_t groupRadix(std::uint32_t range, int n) {
  return n == 1 ? range : n == 2 ? egtbChoose2(range) : egtbChoose3(range);
}

// Ordinal of a man of `kind` on j (in the lead's frame) against kings k1 and k2.
static inline std::uint32_t leadOrdinal(int kind, int k1, int k2, int j) {
  const EgtbIndexTables& t = egtbIndexTables;
  // The ordinals allow for k2 alone, with 255 for a barred square. If k1 holds a numbered square,
  // higher ordinals drop by one to close the gap.
  bool k1Allowed = t.squareOrdinal[kind][k2][k1] != 255;
  return t.squareOrdinal[kind][k2][j] - (k1Allowed && k1 < j ? 1u : 0u);
}

static std::uint32_t enPassantIndex(const EgtbIndexPlan& plan, const EgtbPieceList& first,
                                    const EgtbPieceList& second, int ep, const Frame& f0) {
  const EgtbIndexTables& tables = egtbIndexTables;
  const EgtbPieceList& s = plan.side ? second : first;
  const EgtbPieceList& o = plan.side ? first : second;
  int sk = f0(s.squares[EgtbKingSlot]), ok = f0(o.squares[EgtbKingSlot]);
  int kp0 = tables.kingPairPawnful[sk][ok];
  if (kp0 == EgtbNoPair) return EgtbNoIndex;
  std::uint32_t kp = static_cast<std::uint32_t>(kp0);
  int t = f0(ep);
  int wp = f0(first.squares[EgtbPawnSlot]);
  int bp = f0(second.squares[EgtbPawnSlot]);
  // Captures towards the lower file give 0-6, the others 7-13: a pawn on 36 with t = 43 gives 4 -
  // 1 = 3.
  std::uint32_t d = plan.side == 0 ? (wp + 7 == t ? (wp & 7) - 1 : (wp & 7) + 7)
                                   : (bp == t + 9 ? (bp & 7) - 1 : (bp & 7) + 7);
  switch (plan.ep) {
    case EgtbEpKpkp:
      return plan.epBase + kp * 14 + d;
    case EgtbEpPiecePawn: {
      int x = f0(first.squares[plan.epPieceSlot]);
      if (plan.side == 0) {
        std::uint32_t offset = egtbLeadOffsets[tables.leadStart[plan.epLead] + kp];
        return plan.epBase + (offset + leadOrdinal(plan.epPiece, sk, ok, x)) * 14 + d;
      }
      // Both kings, both pawns, the passed square t and the double step's start t - 8 are barred
      // to x, leaving 64 - 6 = 58 numbers.
      std::uint64_t set = bit((t - 8) & 63) | bit(t) | bit(bp) | bit(wp) | bit(sk) | bit(ok);
      std::uint32_t nx = static_cast<std::uint32_t>(x) - below(set, x);
      return plan.epBase + (kp * 58 + nx) * 14 + d;
    }
    default: {
      int lo = f0(first.squares[EgtbPawnSlot]), hi = f0(first.squares[EgtbPawnSlot + 1]);
      if (hi < lo) std::swap(lo, hi);
      std::uint32_t e;
      if (plan.side == 0) {
        // Numbers the pawn that does not capture: 48 squares less t, t + 8, bp and the capturer
        // leave 44, and 44 * 14 = 616. sub removes the first rank, and one more when the capturer
        // lies below x.
        auto num = [&](int x, int sub) {
          return static_cast<std::uint32_t>(x - (t + 8 < x) - (t < x) - (bp < x) - sub);
        };
        // The lower pawn is tried first, so two possible capturers still give one index. The file
        // test rejects a wrap such as 40 to 47. With t = 43, bp = 35, lo = 36, hi = 48: (48 - 2 -
        // 9) * 14 + 3 = 521.
        if (t == lo + 7 && (lo & 7) != 0) {
          e = num(hi, 9) * 14 + (lo & 7) - 1;
        } else if (t == lo + 9 && (lo & 7) != 7) {
          e = num(hi, 9) * 14 + (lo & 7) + 7;
        } else {
          e = num(lo, 8) * 14 + (t == hi + 7 && (hi & 7) != 0 ? (hi & 7) - 1 : (hi & 7) + 7);
        }
      } else {
        auto num = [&](int x, int sub) {
          return static_cast<std::uint32_t>(x - (t - 8 < x) - (t < x) - (bp < x) - sub);
        };
        // The pawn on t + 8 made the double step and is implied by t; the other one is numbered.
        std::uint32_t u = lo == t + 8 ? num(hi, 9) * 14 : num(lo, 8) * 14;
        e = u + (bp == t + 9 && (bp & 7) != 0 ? (bp & 7) - 1 : (bp & 7) + 7);
      }
      return plan.epBase + kp * 616 + e;
    }
  }
}

std::uint32_t egtbIndex(const EgtbIndexPlan& plan, const EgtbPieceList& first, const EgtbPieceList& second, int ep,
                        int flip) {
  const EgtbIndexTables& tables = egtbIndexTables;
  const EgtbPieceList* lists[2] = {plan.side ? &second : &first, plan.side ? &first : &second};
  const EgtbPieceList& s = *lists[0];
  const EgtbPieceList& o = *lists[1];
  int sKing = s.squares[EgtbKingSlot] & 63, oKing = o.squares[EgtbKingSlot] & 63;

  Frame f0{0, false}, f1{0, false};
  if (plan.pawnful) {
    // Pawns rule out the diagonal reflection, so the king settles the file mirror and flip the
    // ranks.
    f0.mask = ((sKing & 7) >= 4 ? 7 : 0) ^ (flip ? 56 : 0);
    f1.mask = f0.mask ^ (plan.side == 1 && plan.leadPawn ? 56 : 0);
    if (plan.ep != EgtbEpNone && ep != EgtbNoEnPassant) return enPassantIndex(plan, first, second, ep, f0);
  } else {
    int q = quadrantMask(sKing);
    int a = sKing ^ q, b = oKing ^ q;
    // On the diagonal the other king decides; with both on it nothing is reflected. A king on 8
    // has rank 1 above file 0, so it moves to 1.
    bool keep = (a >> 3) <= (a & 7) && ((a >> 3) != (a & 7) || (b >> 3) <= (b & 7));
    f0 = Frame{q, !keep};
    f1 = f0;
  }

  int k1 = f1(sKing), k2 = f1(oKing);
  int kp = plan.pawnful ? tables.kingPairPawnful[k1][k2] : tables.kingPairPawnless[k1][k2];
  if (kp == EgtbNoPair) return EgtbNoIndex;

  // Kept in f0, where the trailing men are numbered, even for men whose ordinals use f1.
  std::uint64_t placed = bit(f0(sKing)) | bit(f0(oKing));
  std::uint32_t v;
  if (plan.lead < 0) {
    v = static_cast<std::uint32_t>(kp);
  } else {
    std::uint32_t w = 0;
    for (int g = 0; g < plan.leadGroups; ++g) {
      const EgtbIndexGroup& group = plan.leadGroup[g];
      const EgtbPieceList& list = *lists[group.list];
      bool k1Allowed = tables.squareOrdinal[group.kind][k2][k1] != 255;
      // Earlier lead groups are not taken off, so this radix depends on the kings alone.
      std::uint32_t c = tables.squareCount[group.kind][k2] - (k1Allowed ? 1u : 0u);
      std::uint32_t a[3] = {0, 0, 0};
      for (int i = 0; i < group.count; ++i) {
        int square = list.squares[group.slot + i] & 63;
        a[i] = leadOrdinal(group.kind, k1, k2, f1(square));
        placed |= bit(f0(square));
      }
      sort3(a, group.count);
      w = w * groupRadix(c, group.count) + groupValue(a, group.count);
    }
    v = egtbLeadOffsets[tables.leadStart[plan.lead] + static_cast<std::uint32_t>(kp)] + w;
  }

  if (plan.trailGroups || plan.trailPawns) {
    std::uint64_t sPawns = 0;
    for (int i = 0; i < plan.sPawns; ++i) sPawns |= bit(f0(s.squares[EgtbPawnSlot + i]));
    placed |= sPawns;
    for (int i = 0; i < plan.oPawns; ++i) placed |= bit(f0(o.squares[EgtbPawnSlot + i]));

    std::uint32_t value[3] = {0, 0, 0};
    for (int g = 0; g < plan.trailGroups; ++g) {
      const EgtbIndexGroup& group = plan.trailGroup[g];
      std::uint32_t a[3] = {0, 0, 0};
      std::uint64_t men = 0;
      for (int i = 0; i < group.count; ++i) {
        int square = f0(o.squares[group.slot + i]);
        a[i] = static_cast<std::uint32_t>(square) - below(placed, square);
        men |= bit(square);
      }
      sort3(a, group.count);
      value[g] = groupValue(a, group.count);
      // Added once the whole group is numbered, so that like men do not shift each other's
      // numbers.
      placed |= men;
    }
    for (int i = 0; i < plan.trailGroups; ++i) {
      // Values had to be found in group order, as each depends on the men before; trailDigit sets
      // their order in the index.
      int g = plan.trailDigit[i];
      v = v * plan.trailGroup[g].radix + value[g];
    }

    if (plan.trailPawns) {
      std::uint32_t a[3] = {0, 0, 0};
      for (int i = 0; i < plan.trailPawns; ++i) {
        int square = f0(o.squares[EgtbPawnSlot + i]);
        // Skips the first rank and the pawns in sPawns, but no kings or pieces: square 20 with
        // such a pawn on 12 gives 20 - 8 - 1 = 11.
        a[i] = static_cast<std::uint32_t>(square) - 8 - below(sPawns, square);
      }
      sort3(a, plan.trailPawns);
      v = v * plan.trailPawnRadix + groupValue(a, plan.trailPawns);
    }
  }
  return v;
}
