#pragma once
// Squares, colours, piece types and move codes shared by every subsystem.

#include <cstdint>

using Bitboard = std::uint64_t;
using Move = std::uint16_t;

// a1 = 0, h1 = 7, a8 = 56, h8 = 63.
constexpr int fileOf(int square) { return square & 7; }
constexpr int rankOf(int square) { return square >> 3; }

constexpr int White = 0;
constexpr int Black = 1;
constexpr int NoColour = 2;

constexpr unsigned King = 1;
constexpr unsigned Pawn = 2;
constexpr unsigned Bishop = 3;
constexpr unsigned Knight = 4;
constexpr unsigned Rook = 5;
constexpr unsigned Queen = 6;
// A slotType of EmptySlot or more marks an empty or captured slot.
constexpr unsigned EmptySlot = 32;

constexpr int MaterialUnits[7] = {0, 10, 1, 3, 3, 5, 10};

// A move code names the moving piece by its slot, not its square. High byte: the
// destination square. Low byte:
//   0..15                 an ordinary move (or capture) of the piece in that slot; 0 is the king
//   bit 4 set             a promotion: bits 0-3 the pawn's slot, bits 5-7 the new piece's type
//   bit 5 set, bit 4 not  an en-passant capture by the pawn in the slot of bits 0-3
//   0x40, 0x80            castling short and long (the whole code, for either colour)
//   0xFF                  no move; principal-variation terminators carry a reason in the high byte
constexpr Move NoMove = 0x00FF;
constexpr Move CastleShort = 0x0040;
constexpr Move CastleLong = 0x0080;
constexpr unsigned PromotionFlag = 0x10;
constexpr unsigned EnPassantFlag = 0x20;

constexpr Move moveCode(int to, unsigned low) { return static_cast<Move>(to << 8 | low); }
constexpr int moveTo(Move m) { return m >> 8; }
constexpr unsigned moveLow(Move m) { return m & 0xFF; }
constexpr bool isOrdinary(Move m) { return moveLow(m) < 16; }
// The mover's slot, for ordinary, promotion and en-passant codes.
constexpr unsigned moveSlot(Move m) { return m & 15; }
constexpr bool isNoMoveWord(Move m) { return moveLow(m) == 0xFF; }
constexpr bool isPromotion(Move m) { return (m & PromotionFlag) && !isNoMoveWord(m); }
constexpr unsigned promotionType(Move m) { return moveLow(m) >> 5; }
constexpr bool isEnPassant(Move m) { return (m & (PromotionFlag | EnPassantFlag)) == EnPassantFlag; }
constexpr bool isCastling(Move m) { return m == CastleShort || m == CastleLong; }
// An ordinary move of the king (castling is not one).
constexpr bool isKingStep(Move m) { return moveLow(m) == 0; }

// Castling rights bits.
constexpr unsigned WhiteShort = 1;
constexpr unsigned WhiteLong = 2;
constexpr unsigned BlackShort = 4;
constexpr unsigned BlackLong = 8;
// A right's index 0..3 (its bit is 1 << index), and where king and rook stand after it.
constexpr int castleIndex(int colour, bool shortSide) { return colour * 2 + (shortSide ? 0 : 1); }
constexpr unsigned CastleKingTo[4] = {6, 2, 62, 58};
constexpr unsigned CastleRookTo[4] = {5, 3, 61, 59};

// makeMove result bits.
constexpr unsigned MoveCaptured = 1;
constexpr unsigned MovePawn = 4;
constexpr unsigned MoveCastled = 8;
constexpr unsigned MoveRightsLost = 16;
constexpr unsigned MovePromoted = 128;
