#pragma once
// The numbering plan of a class and side to move, derived from the class name.

#include <cstdint>

#include "egtb/class_table.h"
#include "egtb/index_tables.h"

constexpr unsigned char egtbKindSlot(int kind) {
  return static_cast<unsigned char>(kind <= EgtbKindPawn ? EgtbPawnSlot : (kind - EgtbKindPawn) * 3);
}

constexpr std::uint32_t egtbChooseBy(std::uint32_t n, int k) {
  return k == 1 ? n : k == 2 ? egtbChoose2(n) : egtbChoose3(n);
}

// The plan of a class and side without its table numbers (lead table,
// en passant base): everything that follows from the class name.
constexpr EgtbIndexPlan egtbShapeOf(int classNumber, int side) {
  EgtbIndexPlan plan{};
  int counts[10] = {};
  if (classNumber < 1 || !tbCountsOfName(EgtbClassRows[classNumber].name, counts)) return plan;
  plan.valid = 1;
  plan.side = static_cast<unsigned char>(side);
  plan.pawnful = counts[0] + counts[5] > 0;
  const int* s = counts + side * 5;
  const int* o = counts + (1 - side) * 5;
  plan.sPawns = static_cast<unsigned char>(s[0]);
  plan.oPawns = static_cast<unsigned char>(o[0]);
  bool sHasMen = s[0] + s[1] + s[2] + s[3] + s[4] > 0;

  EgtbLead lead = egtbLeadOf(counts, side);
  plan.lead = static_cast<short>(lead.men ? 0 : -1);
  int leadPawns = 0;
  for (int i = 0; i < lead.men;) {
    int kind = lead.kind[i];
    int size = 1;
    while (i + size < lead.men && lead.kind[i + size] == kind) ++size;
    EgtbIndexGroup& g = plan.leadGroup[plan.leadGroups++];
    g.kind = static_cast<unsigned char>(kind);
    g.count = static_cast<unsigned char>(size);
    g.list = kind == EgtbKindOtherPawn ? 1 : 0;
    g.slot = egtbKindSlot(kind);
    if (kind <= EgtbKindPawn) {
      plan.leadPawn = 1;
      leadPawns += size;
    }
    i += size;
  }

  // Trailing pieces: the other side's pieces; singles are placed first.
  int placed = 2 + lead.men + counts[0] + counts[5] - leadPawns;
  for (int pass = 0; pass < 2; ++pass) {
    for (int t = 4; t >= 1; --t) {
      if (o[t] == 0 || (o[t] == 1) != (pass == 0)) continue;
      EgtbIndexGroup& g = plan.trailGroup[plan.trailGroups++];
      g.kind = static_cast<unsigned char>(t + EgtbKindPawn);
      g.count = static_cast<unsigned char>(o[t]);
      g.list = 1;
      g.slot = egtbKindSlot(g.kind);
      g.radix = egtbChooseBy(static_cast<std::uint32_t>(64 - placed), o[t]);
      placed += o[t];
    }
  }
  // Digits in descending kind, whatever the placement order.
  for (int i = 0; i < plan.trailGroups; ++i) plan.trailDigit[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < plan.trailGroups; ++i) {
    for (int j = i + 1; j < plan.trailGroups; ++j) {
      if (plan.trailGroup[plan.trailDigit[j]].kind > plan.trailGroup[plan.trailDigit[i]].kind) {
        unsigned char x = plan.trailDigit[i];
        plan.trailDigit[i] = plan.trailDigit[j];
        plan.trailDigit[j] = x;
      }
    }
  }
  if (sHasMen && o[0] > 0) {
    plan.trailPawns = static_cast<unsigned char>(o[0]);
    plan.trailPawnRadix = egtbChooseBy(static_cast<std::uint32_t>(48 - s[0]), o[0]);
  }

  // En passant parts: one pawn each (with at most one white piece), or two white pawns against one.
  const int* w = counts;
  const int* b = counts + 5;
  int wPieces = w[1] + w[2] + w[3] + w[4], bPieces = b[1] + b[2] + b[3] + b[4];
  if (b[0] == 1 && bPieces == 0) {
    if (w[0] == 1 && wPieces == 0) {
      plan.ep = EgtbEpKpkp;
    } else if (w[0] == 1 && wPieces == 1) {
      plan.ep = EgtbEpPiecePawn;
      for (int t = 1; t <= 4; ++t) {
        if (w[t]) plan.epPiece = static_cast<unsigned char>(t + EgtbKindPawn);
      }
      plan.epPieceSlot = egtbKindSlot(plan.epPiece);
    } else if (w[0] == 2 && wPieces == 0) {
      plan.ep = EgtbEpTwoPawns;
    }
  }
  return plan;
}
