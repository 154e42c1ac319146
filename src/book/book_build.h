#pragma once
// Building a book from PGN games and walking it to check every line.

#include "book/book.h"

// The checker's path from the root; deeper lines are checked up to this length.
constexpr int BookPathSize = 128;

// Replaces the book by one built from the first `depth` plies of each game. 0 or -1.
int makeBook(Book& book, const char* pgnPath, const char* bookPath, int depth);
// Replays and prints every line of the book on a position of its own. 0 or -1.
int checkBook(Book& book);
