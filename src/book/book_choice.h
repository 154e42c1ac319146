#pragma once
// The engine's one opening book, of either kind: opening it by what the file
// holds, and the book move for a position.

#include <string>

#include "book/book.h"
#include "book/book_format.h"
#include "book/polyglot.h"

// Closes both books, then opens `path` as the kind of book it holds. For
// Unreadable and Neither nothing is open and `message` says why, for the
// caller to print where its protocol wants it.
BookFormat openBook(Book& own, PolyglotBook& polyglot, const char* path, std::string& message);
// A legal book move for the position from whichever book is open: our own book
// follows the game's moves (and stops following on a move it does not hold),
// a Polyglot book looks the position up. The weighted choice draws from the
// own book's generator, which a new game seeds.
bool bookMove(Book& own, const PolyglotBook& polyglot, Position& position, Move& move);
// The book's moves for the position with their shares (the book command).
void printBookLine(Book& own, const PolyglotBook& polyglot, Position& position);
