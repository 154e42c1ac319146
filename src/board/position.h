#pragma once
// The board: bitboards in both bit orders, sixteen piece slots per side,
// a square-to-slot array, material counters, rights and hash keys.

#include "board/types.h"

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq";

class Position {
 public:
  Position();

  Bitboard pieceBB[2][7] = {};
  Bitboard reversedBB[2][7] = {};
  unsigned slotSquare[2][16] = {};
  unsigned slotType[2][16] = {};
  int wmaterial = 0;
  int bmaterial = 0;
  int wpmaterial = 0;
  int bpmaterial = 0;
  unsigned castle = 0;
  unsigned epSquare = 0;
  unsigned slotAt[64] = {};
  std::uint64_t code = 0;
  std::uint32_t pawnCode = 0;
  unsigned side = 0;
};

// Sets the position from FEN text. Returns 0, or -1 when the text does not
// describe a position the engine can hold (the position is then unchanged).
int setFromFen(Position& position, const char* text);

inline bool slotLive(const Position& p, int colour, int slot) { return p.slotType[colour][slot] < EmptySlot; }
inline Bitboard occupied(const Position& p) { return p.pieceBB[White][0] | p.pieceBB[Black][0]; }
inline Bitboard occupiedReversed(const Position& p) { return p.reversedBB[White][0] | p.reversedBB[Black][0]; }
inline int kingSquare(const Position& p, int colour) { return static_cast<int>(p.slotSquare[colour][0]); }
