#pragma once
// An independent chess board for checking the engine from outside: a plain 8x8
// array, its own move generator, FEN in and out, and the engine's game-end rules.

#include <string>
#include <vector>

struct OracleBoard {
  char square[64];  // ' ' empty, PNBRQK White, pnbrqk Black; a1 = 0, h8 = 63
  bool whiteToMove = true;
  bool castle[4] = {};  // White short, White long, Black short, Black long
  int epTarget = -1;    // the square behind a pawn that has just stepped twice
};

bool setFen(OracleBoard& b, const std::string& fen);
// The en-passant square is written only when a capture there is possible.
std::string fen(const OracleBoard& b);
// Legal moves in coordinate text, promotions with their letter.
std::vector<std::string> legalMoves(const OracleBoard& b);
bool kingAttacked(const OracleBoard& b, bool white);
// Plays a legal move; true when it was a capture or a pawn move.
bool play(OracleBoard& b, const std::string& move, bool& castled);
// What the engine keys a position by: placement, side, rights, and an en-passant
// square only when an enemy pawn stands beside the pawn that stepped twice.
std::string positionKey(const OracleBoard& b);
// The dump's eight rows, rank 8 first: each square's letter or a blank, then a blank.
std::vector<std::string> dumpRows(const OracleBoard& b);
