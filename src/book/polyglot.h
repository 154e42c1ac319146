#pragma once
// Polyglot opening books (.bin), read only: 16-byte big-endian entries (key,
// move, weight, learn) sorted by the Polyglot key of their position. Unlike our
// own book they hold positions, not lines, so a book move is found after any
// move order and from any set-up position.

#include <cstdint>
#include <cstdio>

#include "board/position.h"

constexpr int PolyglotEntrySize = 16;
// More entries than any position has moves: a damaged run of equal keys ends here.
constexpr int PolyglotMaxMoves = 256;

struct PolyglotEntry {
  std::uint64_t key = 0;
  std::uint16_t move = 0;
  std::uint16_t weight = 0;
  std::uint32_t learn = 0;
};

// A legal move of a position as a book holds it.
struct PolyglotMove {
  Move move = NoMove;
  unsigned weight = 0;
};

class PolyglotBook {
 public:
  PolyglotBook() = default;
  virtual ~PolyglotBook();
  PolyglotBook(const PolyglotBook&) = delete;
  PolyglotBook& operator=(const PolyglotBook&) = delete;

  std::FILE* file = nullptr;
  long entryCount = 0;
};

// The key Polyglot gives the position; the en-passant file counts only when a
// pawn of the side to move stands beside the pawn that has just double-stepped.
std::uint64_t polyglotKey(const Position& position);
// The Polyglot code of a move of the position: from and to squares and the
// promotion piece, castling as the king taking its own rook.
std::uint16_t polyglotMove(const Position& position, Move move);
PolyglotEntry decodePolyglotEntry(const unsigned char* bytes);
void encodePolyglotEntry(const PolyglotEntry& entry, unsigned char* bytes);

// Opens a Polyglot book for reading: 0, or -1 when the file cannot be read or
// is not a Polyglot book by its content.
int open(PolyglotBook& book, const char* path);
void close(PolyglotBook& book);
// The legal moves the book holds for the position, in file order, at most
// `capacity`; entries that are no legal move are left out.
int probe(const PolyglotBook& book, Position& position, PolyglotMove* moves, int capacity);
// Polyglot's weighted choice: each move is chosen with the probability of its
// weight in the total, `random` deciding; none when the total is 0.
bool pickMove(const PolyglotBook& book, Position& position, std::uint32_t random, Move& move);
// The book's moves for the position with their shares, laid out as a thinking line.
void printLine(const PolyglotBook& book, Position& position);
