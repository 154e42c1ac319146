/*
 * Moves the board into a standard frame chosen from the king of the side to move, then builds a
 * mixed-radix number. The king pair and the lead men select an offset plus digits; the other
 * side's remaining pieces, and after them its pawns, follow as further digits. Where the shape has
 * an en passant part, a position with an en passant square branches off early and is numbered from
 * epBase upward. The digit ranges must match the sizes computed in index_tables.cpp, or numbers
 * would collide.
 */
#pragma once
// The numbering routine, one instance per class and side to move: the plan's
// shape is a template argument, so each instance is straight-line code; the
// table numbers (lead table, en passant base) come from the runtime plan.

#include <utility>

#include "egtb/index.h"
#include "egtb/index_plan.h"
#include "egtb/index_tables.h"

// XOR with 7 mirrors the files, with 56 the ranks, bringing s into a1-d4: g6 (46) needs both, and
// 46 ^ 63 = 17, which is b3.
constexpr int egtbQuadrantMask(int s) { return ((s & 7) >= 4 ? 7 : 0) | ((s >> 3) >= 4 ? 56 : 0); }

// A square transformation: XOR mask, then optionally the diagonal reflection.
struct EgtbFrame {
  int mask;
  bool reflect;
  int operator()(int x) const {
    // The mask must come first, as the reflection swaps file and rank: 17 (b3) becomes 10 (c2).
    x = (x & 63) ^ mask;
    return reflect ? ((x & 7) << 3) | (x >> 3) : x;
  }
};

// The few squares already placed, and how many of them lie below a square.
struct EgtbPlaced {
  int square[8];
  int count = 0;
  void add(int s) {
    if (count < 8) square[count++] = s;
  }
  std::uint32_t below(int x) const {
    std::uint32_t n = 0;
    for (int i = 0; i < count; ++i) n += square[i] < x ? 1u : 0u;
    return n;
  }
};

inline void egtbSort3(std::uint32_t* a, int n) {
  if (n > 1 && a[1] < a[0]) std::swap(a[0], a[1]);
  if (n > 2) {
    if (a[2] < a[1]) std::swap(a[1], a[2]);
    if (a[1] < a[0]) std::swap(a[0], a[1]);
  }
}

// Value of a group of like men from their sorted numbers.
inline std::uint32_t egtbGroupValue(const std::uint32_t* a, int n) {
  // Numbers combinations without gaps, given distinct values in ascending order: {1, 4} gives 1 +
  // C(4, 2) = 7, and {3, 4}, the last pair below 5, gives 9 of C(5, 2) = 10.
  return n == 1 ? a[0] : n == 2 ? a[0] + egtbChoose2(a[1]) : a[0] + egtbChoose2(a[1]) + egtbChoose3(a[2]);
}

inline std::uint32_t egtbGroupRadix(std::uint32_t range, int n) {
  return n == 1 ? range : n == 2 ? egtbChoose2(range) : egtbChoose3(range);
}

// Ordinal of a man of `kind` on j (in the lead's frame) against kings k1 and k2.
inline std::uint32_t egtbLeadOrdinal(int kind, int k1, int k2, int j) {
  const EgtbIndexTables& t = egtbIndexTables;
  // k1's square is taken too, so ordinals above it drop by one, but only if the table counted it.
  // j must be an allowed square; its 255 mark is not tested here.
  bool k1Allowed = t.squareOrdinal[kind][k2][k1] != 255;
  return t.squareOrdinal[kind][k2][j] - (k1Allowed && k1 < j ? 1u : 0u);
}

template <EgtbIndexPlan Shape>
std::uint32_t egtbEnPassantIndex(const EgtbIndexPlan& plan, const EgtbPieceList& first, const EgtbPieceList& second,
                                 int ep, const EgtbFrame& f0) {
  const EgtbIndexTables& tables = egtbIndexTables;
  const EgtbPieceList& s = Shape.side ? second : first;
  const EgtbPieceList& o = Shape.side ? first : second;
  int sk = f0(s.squares[EgtbKingSlot]), ok = f0(o.squares[EgtbKingSlot]);
  int kp0 = tables.kingPairPawnful[sk][ok];
  if (kp0 == EgtbNoPair) return EgtbNoIndex;
  std::uint32_t kp = static_cast<std::uint32_t>(kp0);
  int t = f0(ep);
  int wp = f0(first.squares[EgtbPawnSlot]);
  int bp = f0(second.squares[EgtbPawnSlot]);
  // Capturing pawn and direction as 0..13: towards the a-file gives 0..6, towards the h-file
  // 7..13. A white pawn on e5 (36) gives 3 for t = d6 (43) and 11 for t = f6 (45).
  std::uint32_t d = Shape.side == 0 ? (wp + 7 == t ? (wp & 7) - 1 : (wp & 7) + 7)
                                   : (bp == t + 9 ? (bp & 7) - 1 : (bp & 7) + 7);
  switch (Shape.ep) {
    case EgtbEpKpkp:
      return plan.epBase + kp * 14 + d;
    case EgtbEpPiecePawn: {
      int x = f0(first.squares[Shape.epPieceSlot]);
      if (Shape.side == 0) {
        std::uint32_t offset = egtbLeadOffsets[tables.leadStart[plan.epLead] + kp];
        return plan.epBase + (offset + egtbLeadOrdinal(Shape.epPiece, sk, ok, x)) * 14 + d;
      }
      EgtbPlaced set;
      // White's double step left t - 8 and t empty, so X cannot stand there; with both pawns and
      // both kings that bars six squares, hence the radix 58.
      for (int square : {(t - 8) & 63, t, bp, wp, sk, ok}) set.add(square);
      std::uint32_t nx = static_cast<std::uint32_t>(x) - set.below(x);
      return plan.epBase + (kp * 58 + nx) * 14 + d;
    }
    default: {
      int lo = f0(first.squares[EgtbPawnSlot]), hi = f0(first.squares[EgtbPawnSlot + 1]);
      if (hi < lo) std::swap(lo, hi);
      std::uint32_t e;
      if (Shape.side == 0) {
        // The other white pawn has 48 squares less t, t + 8, the black pawn and the capturer: 44
        // values, and 44 * 14 = 616. sub is 8 for the first rank, plus 1 if the capturer lies
        // below x.
        auto num = [&](int x, int sub) {
          return static_cast<std::uint32_t>(x - (t + 8 < x) - (t < x) - (bp < x) - sub);
        };
        // If both white pawns can capture, the lower one counts as the capturer, so the position
        // gets a single number.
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
        // The white pawn on t + 8 is already fixed by t, so the other one is numbered.
        std::uint32_t u = lo == t + 8 ? num(hi, 9) * 14 : num(lo, 8) * 14;
        e = u + (bp == t + 9 && (bp & 7) != 0 ? (bp & 7) - 1 : (bp & 7) + 7);
      }
      return plan.epBase + kp * 616 + e;
    }
  }
}

template <EgtbIndexPlan Shape>
std::uint32_t egtbIndexShaped(const EgtbIndexPlan& plan, const EgtbPieceList& first, const EgtbPieceList& second,
                              int ep, int flip) {
  const EgtbIndexTables& tables = egtbIndexTables;
  const EgtbPieceList* lists[2] = {Shape.side ? &second : &first, Shape.side ? &first : &second};
  const EgtbPieceList& s = *lists[0];
  const EgtbPieceList& o = *lists[1];
  int sKing = s.squares[EgtbKingSlot] & 63, oKing = o.squares[EgtbKingSlot] & 63;

  EgtbFrame f0{0, false}, f1{0, false};
  if constexpr (Shape.pawnful) {
    f0.mask = ((sKing & 7) >= 4 ? 7 : 0) ^ (flip ? 56 : 0);
    // The allowed-square table assumes that the mover's pawns advance up the board, so Black's
    // ranks are turned for the king pair and lead. Trailing men stay in f0.
    f1.mask = f0.mask ^ (Shape.side == 1 && Shape.leadPawn ? 56 : 0);
    if constexpr (Shape.ep != EgtbEpNone) {
      if (ep != EgtbNoEnPassant) return egtbEnPassantIndex<Shape>(plan, first, second, ep, f0);
    }
  } else {
    int q = egtbQuadrantMask(sKing);
    int a = sKing ^ q, b = oKing ^ q;
    // The king must land on or below the a1-h8 diagonal; if it is on it, the other king decides.
    // pawnlessPair accepts exactly these frames.
    bool keep = (a >> 3) <= (a & 7) && ((a >> 3) != (a & 7) || (b >> 3) <= (b & 7));
    f0 = EgtbFrame{q, !keep};
    f1 = f0;
  }

  int k1 = f1(sKing), k2 = f1(oKing);
  int kp = Shape.pawnful ? tables.kingPairPawnful[k1][k2] : tables.kingPairPawnless[k1][k2];
  if (kp == EgtbNoPair) return EgtbNoIndex;

  EgtbPlaced placed;
  placed.add(f0(sKing));
  placed.add(f0(oKing));
  std::uint32_t v;
  if constexpr (Shape.lead < 0) {
    v = static_cast<std::uint32_t>(kp);
  } else {
    std::uint32_t w = 0;
    for (int g = 0; g < Shape.leadGroups; ++g) {
      const EgtbIndexGroup& group = Shape.leadGroup[g];
      const EgtbPieceList& list = *lists[group.list];
      bool k1Allowed = tables.squareOrdinal[group.kind][k2][k1] != 255;
      // Same radix as in leadCount, which keeps w below the gap to the next king pair's offset.
      std::uint32_t c = tables.squareCount[group.kind][k2] - (k1Allowed ? 1u : 0u);
      std::uint32_t a[3] = {0, 0, 0};
      for (int i = 0; i < group.count; ++i) {
        int square = list.squares[group.slot + i] & 63;
        a[i] = egtbLeadOrdinal(group.kind, k1, k2, f1(square));
        placed.add(f0(square));
      }
      egtbSort3(a, group.count);
      w = w * egtbGroupRadix(c, group.count) + egtbGroupValue(a, group.count);
    }
    v = egtbLeadOffsets[tables.leadStart[plan.lead] + static_cast<std::uint32_t>(kp)] + w;
  }

  if constexpr (Shape.trailGroups || Shape.trailPawns) {
    // Every pawn counts as placed: S's pawns are in the lead whenever S has
    // any, and O's pawns are added unless they are the lead.
    EgtbPlaced sPawns;
    for (int i = 0; i < Shape.sPawns; ++i) sPawns.add(f0(s.squares[EgtbPawnSlot + i]));
    if constexpr (Shape.leadGroup[0].kind != EgtbKindOtherPawn || Shape.lead < 0) {
      for (int i = 0; i < Shape.oPawns; ++i) placed.add(f0(o.squares[EgtbPawnSlot + i]));
    }

    std::uint32_t value[3] = {0, 0, 0};
    for (int g = 0; g < Shape.trailGroups; ++g) {
      const EgtbIndexGroup& group = Shape.trailGroup[g];
      std::uint32_t a[3] = {0, 0, 0};
      int men[3] = {0, 0, 0};
      for (int i = 0; i < group.count; ++i) {
        men[i] = f0(o.squares[group.slot + i]);
        // Men of one group are not counted against each other, since the radix is a combination
        // over the squares free before the group. With just the kings placed on 10 and 40, a queen
        // on 50 gets 48.
        a[i] = static_cast<std::uint32_t>(men[i]) - placed.below(men[i]);
      }
      egtbSort3(a, group.count);
      value[g] = egtbGroupValue(a, group.count);
      for (int i = 0; i < group.count; ++i) placed.add(men[i]);
    }
    for (int i = 0; i < Shape.trailGroups; ++i) {
      int g = Shape.trailDigit[i];
      v = v * Shape.trailGroup[g].radix + value[g];
    }

    if constexpr (Shape.trailPawns != 0) {
      std::uint32_t a[3] = {0, 0, 0};
      for (int i = 0; i < Shape.trailPawns; ++i) {
        int square = f0(o.squares[EgtbPawnSlot + i]);
        // Pieces are ignored because their digits already skip the pawns. A pawn on 28 with one S
        // pawn on 12 gets 28 - 8 - 1 = 19, within the radix 47.
        a[i] = static_cast<std::uint32_t>(square) - 8 - sPawns.below(square);
      }
      egtbSort3(a, Shape.trailPawns);
      v = v * Shape.trailPawnRadix + egtbGroupValue(a, Shape.trailPawns);
    }
  }
  return v;
}

template <int ClassNumber, int Side>
std::uint32_t egtbIndexOf(const EgtbPieceList& first, const EgtbPieceList& second, int ep, int flip) {
  // Shape and runtime plan must be of the same class and side: radices come from the first,
  // offsets from the second.
  return egtbIndexShaped<egtbShapeOf(ClassNumber, Side)>(egtbIndexPlans.plan[ClassNumber][Side], first, second, ep,
                                                          flip);
}
