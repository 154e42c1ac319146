#pragma once
// Attack words, static exchange and the direct-check test used to order
// captures and quiet moves; the evaluation reads the attack word too.

#include "board/position.h"

// Unit each piece type adds to an attack word; cheapest kinds sit highest.
constexpr unsigned AttackUnit[7] = {0, 1, 0x4000, 0x200, 0x200, 0x20, 2};

// Counts of `colour`'s attackers of `square`, packed by kind (pawns in bits 14-15,
// minors 9-13, rooks 5-8, queens 1-4, king bit 0).
unsigned attackWord(const Position& position, int square, int colour);
// Material result of the exchange on one square, in material units.
int staticExchange(int gain, int occupant, unsigned ownWord, unsigned enemyWord);
// True when the move checks directly from its destination (promotions,
// en passant and castling never count; discovered checks are ignored).
bool givesCheck(const Position& position, Move move);
