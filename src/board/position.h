#pragma once
// The board: bitboards in both bit orders, sixteen piece slots per side,
// a square-to-slot array, material counters, rights and hash keys.

#include <string>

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
  // Castling set-up, fixed for a game: the kings' squares and each right's rook
  // square by castleIndex, the squares that must be empty and the squares the
  // king stands on from start to end. A right held implies king and rook there.
  unsigned castleKingFrom[2] = {4, 60};
  unsigned castleRookFrom[4] = {7, 0, 63, 56};
  Bitboard castleEmpty[4] = {};
  Bitboard castleKingPath[4] = {};
  // Chess960: castling with any king and rook files, written king-takes-rook.
  bool chess960 = false;
};

// Sets the position from FEN text by the rules of position.chess960, which it
// keeps. Returns 0, or -1 when the text does not describe a position the engine
// can hold (the position is then unchanged). In Chess960 the castling field takes
// KQkq (the outermost rook on that side) and file letters (X-FEN, Shredder-FEN).
int setFromFen(Position& position, const char* text);
int setFromFen(Position& position, const char* text, bool chess960);
// FEN text of the position; castling rights in Chess960 as X-FEN (KQkq for the
// outermost rooks, file letters otherwise).
std::string fenText(const Position& position, int halfmoveClock, int fullmoveNumber);
// FEN's placement field from 64 piece letters, a1 first; '.' marks an empty square.
std::string fenPlacement(const char (&grid)[64]);

inline bool slotLive(const Position& p, int colour, int slot) { return p.slotType[colour][slot] < EmptySlot; }
inline Bitboard occupied(const Position& p) { return p.pieceBB[White][0] | p.pieceBB[Black][0]; }
inline Bitboard occupiedReversed(const Position& p) { return p.reversedBB[White][0] | p.reversedBB[Black][0]; }
inline int kingSquare(const Position& p, int colour) { return static_cast<int>(p.slotSquare[colour][0]); }
