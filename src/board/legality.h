#pragma once
// A legality test that needs no make/unmake for most moves: the pinned pieces
// of the side to move are found once per position.

#include "board/position.h"

struct LegalityContext {
  int checkCode;     // inCheck of the side to move
  Bitboard pinned;   // pieces of the side to move pinned to their king
  Bitboard pinRay[64];  // for a pinned piece: the squares between its king and the pinner, the pinner included
};

void prepareLegality(const Position& position, LegalityContext& context);
bool isLegalSlow(Position& position, const LegalityContext& context, Move move);

// For a pseudo-legal move of the side to move: true when it does not leave its king attacked.
inline bool isLegal(Position& position, const LegalityContext& context, Move move) {
  // Most moves: no check, no pin, and neither the king nor an en-passant capture moving.
  if (context.checkCode == 0 && context.pinned == 0 && isOrdinary(move) && !isKingStep(move)) return true;
  return isLegalSlow(position, context, move);
}
