#pragma once
// Pseudo-legal move generation, the pseudo-legality test and perft.

#include "board/position.h"

constexpr int MaxMoves = 256;

int generateCaptures(const Position& position, Move* list);
int generateQuiets(const Position& position, Move* list);
int generateCaptureEvasions(const Position& position, Move* list, int code);
int generateQuietEvasions(const Position& position, Move* list, int code);
// Captures then quiets, or the two evasion lists when `code` (inCheck of the side to move) is not 0.
int generateMoves(const Position& position, Move* list, int code);
// Target set of the evasion filter for check kind `code`.
Bitboard evasionTargets(const Position& position, int code);
int isPseudoLegal(const Position& position, Move move);
// Makes and takes back a pseudo-legal move: true when it does not leave the mover's king attacked.
bool keepsKingSafe(Position& position, Move move);
// The first legal move in generation order, or NoMove.
Move firstLegalMove(Position& position);

// The leaves of the legal move tree to `depth`.
std::uint64_t perftCount(Position& position, int depth);
// The same by making every generated move and testing the king, without the
// shortcuts of perftCount (which uses it for a side without a king).
std::uint64_t perftCountPlainly(Position& position, int depth);
