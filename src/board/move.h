#pragma once
// Coordinate notation of move codes and the board dump.

#include <cstdio>

#include "board/position.h"

// Writes the coordinate text (at least 6 bytes of room); NoMove leaves it unchanged.
void moveToText(const Position& position, Move move, char* buffer);
// Reads coordinate text for the side to move; legality is the caller's business.
int textToMove(const Position& position, const char* text, Move& out);
char pieceLetter(unsigned type);
void printBoard(const Position& position, std::FILE* stream);
