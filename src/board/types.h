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

constexpr Move NoMove = 0x00FF;
constexpr Move CastleShort = 0x0040;
constexpr Move CastleLong = 0x0080;
// Low-byte flags of a move code.
constexpr unsigned PromotionFlag = 0x10;
constexpr unsigned EnPassantFlag = 0x20;

constexpr int moveTo(Move m) { return m >> 8; }
constexpr unsigned moveLow(Move m) { return m & 0xFF; }

// Castling rights bits.
constexpr unsigned WhiteShort = 1;
constexpr unsigned WhiteLong = 2;
constexpr unsigned BlackShort = 4;
constexpr unsigned BlackLong = 8;

// makeMove result bits.
constexpr unsigned MoveCaptured = 1;
constexpr unsigned MovePawn = 4;
constexpr unsigned MoveCastled = 8;
constexpr unsigned MoveRightsLost = 16;
constexpr unsigned MovePromoted = 128;
