#pragma once
// Reading games from PGN text and SAN moves into move codes.

#include <cstdio>

#include "board/position.h"

// Room of a game's move list: at most PgnMaxMoves - 1 moves and the end mark.
constexpr int PgnMaxMoves = 1024;
// Room of one move token with its end mark.
constexpr int PgnTokenSize = 32;

// Result codes of readPgnGame.
constexpr int PgnWhiteWins = 1;
constexpr int PgnBlackWins = 2;
constexpr int PgnDraw = 3;
constexpr int PgnEndOfFile = -1;
constexpr int PgnUnreadable = -5;
constexpr int PgnKingLeftInCheck = -6;

// Reads the next game of `file`, replayed from the initial position on a
// position of its own. On 1, 2 or 3 `moves` holds the game ended by NoMove;
// otherwise the moves read so far without an end mark. A game longer than
// PgnMaxMoves - 1 plies, or a token longer than PgnTokenSize - 1 characters,
// is unreadable (-5); the long token is read whole first. The search for the
// next game's '[' skips { } comments, and a token that opens a comment makes
// the game unreadable after its comment is skipped, so that a '[' inside a
// comment of a rejected game never starts a game.
int readPgnGame(std::FILE* file, Move (&moves)[PgnMaxMoves]);

// SAN token to move code for the side to move; `position` is not changed.
// 0 with `move` set; -3 first character starts no move; -1 no piece can make
// the move (or malformed text); 1 castling not possible.
int parseSan(const Position& position, const char* text, Move& move);
