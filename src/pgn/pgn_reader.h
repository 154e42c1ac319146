#pragma once
// Reading games from PGN text into move codes.

#include <cstdio>

#include "board/position.h"
#include "pgn/san.h"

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

// Why a game was not read, for callers that report it.
enum class PgnSkip {
  None,
  NoResult,         // "*", or the next game's tags before any result
  UnreadableMove,   // a token that is neither a move of the position nor a result
  IllegalMove,      // a move that leaves its own king attacked
  UnclosedComment,  // a '{' whose comment runs into the next game's tags
  TooLong,          // more than PgnMaxMoves - 1 plies
  CutOff,           // the end of the file inside the game
  Count
};

// Reads the next game of `file`, replayed from the initial position on a
// position of its own. On 1, 2 or 3 `moves` holds the game ended by NoMove;
// otherwise the moves read so far without an end mark. A game longer than
// PgnMaxMoves - 1 plies, or a token longer than PgnTokenSize - 1 characters,
// is unreadable (-5); the long token is read whole first. The search for the
// next game's '[' skips { } comments, and a token that opens a comment makes
// the game unreadable after its comment is skipped, so that a '[' inside a
// comment of a rejected game never starts a game.
// A rejected game never swallows the next one: a tag line inside a comment
// ends the comment (its '}' is missing), and tags after moves end a game that
// has no result; either game is unreadable and the next read starts at the tag.
int readPgnGame(std::FILE* file, Move (&moves)[PgnMaxMoves]);
// The same, telling why a game gave a code other than 1, 2 or 3 (None for
// the end of the file between games).
int readPgnGame(std::FILE* file, Move (&moves)[PgnMaxMoves], PgnSkip& skip);
