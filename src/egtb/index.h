#pragma once
// Position numbering of the tablebase classes: one routine (index_shaped.h)
// instantiated per class and side from a plan derived from the class name.
//
// EgtbPieceList: the squares (0..63, a1 = 0, h8 = 63) of one side's men.
//   slots 0-2 pawns, 3-5 knights, 6-8 bishops, 9-11 rooks, 12-14 queens,
//   15 the king. Men of one kind fill that kind's slots from the lowest;
//   slots beyond a kind's count are never read.
// EgtbIndexFn(first, second, ep, flip): `first` holds the table's White men,
//   `second` the table's Black men; `ep` is the en passant target square in
//   real board coordinates or 127 for none; `flip` is 1 when the lists were
//   exchanged because the real colours stand the other way round.
//   Returns the position's number in the table, or EgtbNoIndex when the two
//   kings stand on one square or next to each other.

#include <cstdint>

struct EgtbPieceList {
  int squares[16];
};

constexpr int EgtbPawnSlot = 0;
constexpr int EgtbKnightSlot = 3;
constexpr int EgtbBishopSlot = 6;
constexpr int EgtbRookSlot = 9;
constexpr int EgtbQueenSlot = 12;
constexpr int EgtbKingSlot = 15;
constexpr int EgtbNoEnPassant = 127;
constexpr std::uint32_t EgtbNoIndex = 0xFFFFFFFFu;

using EgtbIndexFn = std::uint32_t (*)(const EgtbPieceList& first, const EgtbPieceList& second, int ep, int flip);

// One group of like men in a plan: `list` 0 for S (side to move), 1 for O.
struct EgtbIndexGroup {
  unsigned char kind;   // EgtbKind
  unsigned char count;  // 1..3
  unsigned char list;
  unsigned char slot;   // first slot in the piece list
  std::uint32_t radix;  // trailing groups: the digit's radix
};

// En passant parts.
constexpr unsigned char EgtbEpNone = 0;
constexpr unsigned char EgtbEpKpkp = 1;
constexpr unsigned char EgtbEpPiecePawn = 2;  // kXpkp
constexpr unsigned char EgtbEpTwoPawns = 3;   // kppkp

struct EgtbIndexPlan {
  unsigned char valid;
  unsigned char side;       // 0 White-to-move function, 1 Black-to-move
  unsigned char pawnful;
  unsigned char leadPawn;   // lead holds a pawn (second frame flips ranks for side 1)
  short lead;               // lead table, -1 for no lead
  unsigned char leadGroups;
  unsigned char trailGroups;
  EgtbIndexGroup leadGroup[3];   // digit order
  EgtbIndexGroup trailGroup[3];  // placement order
  unsigned char trailDigit[3];   // trailGroup indices in digit order
  unsigned char sPawns;          // pawns of S
  unsigned char oPawns;          // pawns of O
  unsigned char trailPawns;      // O's pawns numbered last (0 when they lead)
  std::uint32_t trailPawnRadix;
  unsigned char ep;              // EgtbEp*
  unsigned char epPiece;         // kXpkp: kind of X
  unsigned char epPieceSlot;
  short epLead;                  // kXpkp: lead table of X alone
  std::uint32_t epBase;          // N0: size of the normal numbering
};

struct EgtbIndexPlanTable {
  EgtbIndexPlan plan[179][2];
};

// Plans of every class (row = class number) and side to move.
extern const EgtbIndexPlanTable egtbIndexPlans;
