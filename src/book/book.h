#pragma once
// The opening book: a tree of move codes from the initial position in one
// binary file of 97-byte node records, followed during a game and taught by
// game results.

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "board/position.h"

constexpr int BookSlots = 8;
constexpr int BookEntrySize = 12;
constexpr int BookNodeSize = 1 + BookSlots * BookEntrySize;
constexpr int BookLearnPlies = 24;
// Weights are raised only below this value and lowered only above BookWeightFloor.
constexpr int BookWeightCeiling = 250;
constexpr int BookWeightFloor = 5;

struct BookEntry {
  Move move = NoMove;
  std::int32_t child = -1;
  std::uint8_t whiteWeight = 0;
  std::uint8_t blackWeight = 0;
};

struct BookNode {
  // Never above BookSlots in memory, whatever the file holds.
  std::uint8_t count = 0;
  BookEntry entries[BookSlots];
};

class Book {
 public:
  Book() = default;
  virtual ~Book();
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  std::FILE* file = nullptr;
  // False for a file opened read-only, which learning leaves alone.
  bool writable = true;
  int following = 0;
  BookNode node;
  // State of the generator behind the weighted choice.
  std::uint64_t randomState = 0;
  // Nesting depth of book writes, plus WriteExitBit once a termination is waiting for them.
  std::atomic<int> writeState{0};
  static constexpr int WriteExitBit = 1 << 30;
};

extern Book openingBook;

// Opens an existing book file for reading and writing, or for reading only
// when it cannot be written, and rewinds. 0 or -1.
// A file that cannot be a book (a size that is no whole number of records, an
// unreadable root) still opens, with a warning on standard error.
int open(Book& book, const char* path);
void close(Book& book);
void rewind(Book& book);
// Reads the node at the current file position into book.node. 0, or -1 on a short
// read or a count byte above 8 (a damaged record is never used).
int readNode(Book& book);
// Reads the record at `offset` of `file` into `node`, with readNode's answers.
int readNodeAt(std::FILE* file, long offset, BookNode& node);
// Book files are unbuffered: each write is in the file when it returns.
void unbuffer(std::FILE* file);
void followMove(Book& book, Move move);
bool pickMove(Book& book, int side, Move& move);
void printLine(Book& book, const Position& position);
// Learns nothing from a game that did not start at the initial position.
// `moves` are the game's first `plyCount` moves; only the first BookLearnPlies are entered.
void learnFromGame(Book& book, const Move* moves, int plyCount, bool fromInitialPosition, int result);
int insertLine(Book& book, const Move* moves, int result, int maxPlies);
std::int32_t appendNode(Book& book);

void seedRandom(Book& book, std::uint64_t seed);
std::uint32_t nextRandom(Book& book);

// Brackets a change of the book file. When the outermost guard ends and a
// termination was deferred meanwhile, it ends the process by SIGTERM with the
// default action.
class BookWriteGuard {
 public:
  explicit BookWriteGuard(Book& book);
  ~BookWriteGuard();
  BookWriteGuard(const BookWriteGuard&) = delete;
  BookWriteGuard& operator=(const BookWriteGuard&) = delete;

 private:
  Book& book_;
};

// For a SIGTERM handler (async-signal-safe): true when a book write is under way,
// which then ends the process as soon as it is complete; false when the handler
// should end the process itself.
bool deferExitForBookWrite(Book& book);
bool bookWriteInProgress(const Book& book);
