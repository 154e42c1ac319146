/*
 * Looks positions up in a sorted file of 16-byte entries, reading them from disk as needed instead
 * of loading the book. probe hashes the position, searches for the first entry with that key and
 * matches the run of equal keys against the legal moves; pickMove and printLine both work on its
 * result. A move is compared by its Polyglot code, so the position must be the one before the
 * move. With no file open, probe finds nothing and both callers do nothing.
 */
#include "book/polyglot.h"

#include <bit>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "book/book_format.h"
#include "book/polyglot_random.h"

PolyglotBook::~PolyglotBook() { close(*this); }

namespace {

// Polyglot's piece kinds count pawn, knight, bishop, rook, queen, king; by our types.
constexpr int PolyglotKind[7] = {0, 5, 0, 2, 1, 3, 4};
// Polyglot's promotion codes by our types: knight 1, bishop 2, rook 3, queen 4.
constexpr unsigned PolyglotPromotion[8] = {0, 0, 0, 2, 1, 3, 4, 0};

// The most significant byte comes first: the bytes 01 02 give 0x0102, or 258.
std::uint64_t readBigEndian(const unsigned char* bytes, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

void writeBigEndian(std::uint64_t value, unsigned char* bytes, int size) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[i] = static_cast<unsigned char>(value & 0xFF);
}

bool readEntry(std::FILE* file, long index, PolyglotEntry& entry) {
  unsigned char bytes[PolyglotEntrySize];
  if (std::fseek(file, index * PolyglotEntrySize, SEEK_SET) != 0 ||
      std::fread(bytes, 1, PolyglotEntrySize, file) != PolyglotEntrySize)
    return false;
  entry = decodePolyglotEntry(bytes);
  return true;
}

// The first entry whose key is not below `key`.
long lowerBound(const PolyglotBook& book, std::uint64_t key) {
  // Entries before low have keys below the wanted one, and entries from high on do not. With equal
  // keys the search therefore ends on the first of the run, where probe must start.
  long low = 0, high = book.entryCount;
  while (low < high) {
    const long middle = low + (high - low) / 2;
    PolyglotEntry entry;
    // A failed read gives the index just past the last entry, where probe's own read fails too, so
    // the position counts as not in the book.
    if (!readEntry(book.file, middle, entry)) return book.entryCount;
    if (entry.key < key) low = middle + 1;
    else high = middle;
  }
  return low;
}

}  // namespace

std::uint64_t polyglotKey(const Position& p) {
  std::uint64_t key = 0;
  // Each kind has 64 numbers for black, then 64 for white: a white knight, kind 1, on square 1
  // takes number 64 * 3 + 1 = 193.
  for (int colour = 0; colour < 2; ++colour)
    for (unsigned type = King; type <= Queen; ++type)
      for (Bitboard b = p.pieceBB[colour][type]; b; b &= b - 1)
        key ^= PolyglotRandom[64 * (2 * PolyglotKind[type] + (colour == White ? 1 : 0)) + std::countr_zero(b)];
  for (int index = 0; index < 4; ++index)
    if (p.castle & (1u << index)) key ^= PolyglotRandom[PolyglotCastleKeys + index];
  if (p.epSquare != 0) {
    const int e = static_cast<int>(p.epSquare);
    // The file tests keep a pawn on an edge file from finding a neighbour at the other edge of the
    // next or previous rank.
    const Bitboard beside = (fileOf(e) > 0 ? SquareBit[e - 1] : 0) | (fileOf(e) < 7 ? SquareBit[e + 1] : 0);
    if (beside & p.pieceBB[p.side][Pawn]) key ^= PolyglotRandom[PolyglotEnPassantKeys + fileOf(e)];
  }
  if (p.side == White) key ^= PolyglotRandom[PolyglotTurnKey];
  return key;
}

std::uint16_t polyglotMove(const Position& p, Move move) {
  const int side = static_cast<int>(p.side);
  if (isCastling(move)) {
    const unsigned rook = p.castleRookFrom[castleIndex(side, move == CastleShort)];
    return static_cast<std::uint16_t>(p.castleKingFrom[side] << 6 | rook);
  }
  // A move names its piece by slot, so the from square comes from the position. A plain move from
  // 12 to 28 gives 12 * 64 + 28 = 796.
  const unsigned from = p.slotSquare[side][moveSlot(move)] & 63;
  const unsigned promotion = isPromotion(move) ? PolyglotPromotion[promotionType(move) & 7] : 0;
  return static_cast<std::uint16_t>(promotion << 12 | from << 6 | (moveTo(move) & 63));
}

PolyglotEntry decodePolyglotEntry(const unsigned char* bytes) {
  PolyglotEntry entry;
  entry.key = readBigEndian(bytes, 8);
  entry.move = static_cast<std::uint16_t>(readBigEndian(bytes + 8, 2));
  entry.weight = static_cast<std::uint16_t>(readBigEndian(bytes + 10, 2));
  entry.learn = static_cast<std::uint32_t>(readBigEndian(bytes + 12, 4));
  return entry;
}

void encodePolyglotEntry(const PolyglotEntry& entry, unsigned char* bytes) {
  writeBigEndian(entry.key, bytes, 8);
  writeBigEndian(entry.move, bytes + 8, 2);
  writeBigEndian(entry.weight, bytes + 10, 2);
  writeBigEndian(entry.learn, bytes + 12, 4);
}

// The old book is closed before the new file is examined, so a failed open leaves no book open.
int open(PolyglotBook& book, const char* path) {
  close(book);
  if (detectBookFormat(path) != BookFormat::Polyglot) return -1;
  book.file = std::fopen(path, "rb");
  if (!book.file) return -1;
  const long size = std::fseek(book.file, 0, SEEK_END) == 0 ? std::ftell(book.file) : -1;
  if (size <= 0) {
    close(book);
    return -1;
  }
  book.entryCount = size / PolyglotEntrySize;
  return 0;
}

void close(PolyglotBook& book) {
  if (book.file) std::fclose(book.file);
  book.file = nullptr;
  book.entryCount = 0;
}

int probe(const PolyglotBook& book, Position& position, PolyglotMove* moves, int capacity) {
  if (!book.file || capacity <= 0) return 0;
  const std::uint64_t key = polyglotKey(position);
  long index = lowerBound(book, key);
  Move legal[MaxMoves];
  // Each move's code, and for standard castling the king's two-square step that some books hold instead.
  std::uint16_t codes[MaxMoves], otherCodes[MaxMoves];
  int legalCount = 0;
  const int side = static_cast<int>(position.side);
  const int generated = generateMoves(position, legal, inCheck(position, side));
  for (int i = 0; i < generated; ++i)
    if (keepsKingSafe(position, legal[i])) {
      codes[legalCount] = otherCodes[legalCount] = polyglotMove(position, legal[i]);
      // With the king on 4 and its rook on 7, castling codes as 263 and the king's step to 6 as
      // 262. Chess960 accepts only the rook form, since an ordinary king move there can end on the
      // same square.
      if (isCastling(legal[i]) && !position.chess960)
        otherCodes[legalCount] = static_cast<std::uint16_t>(
            position.castleKingFrom[side] << 6 | CastleKingTo[castleIndex(side, legal[i] == CastleShort)]);
      // Legal moves are packed to the front in place; legalCount is at most i, so no untested move
      // is overwritten, and the codes keep the same index.
      legal[legalCount++] = legal[i];
    }
  int found = 0;
  PolyglotEntry entry;
  // seen also counts entries that match no legal move, so a damaged run of equal keys ends even
  // when found does not grow.
  for (int seen = 0; seen < PolyglotMaxMoves && found < capacity && readEntry(book.file, index, entry) && entry.key == key;
       ++seen, ++index) {
    for (int i = 0; i < legalCount; ++i)
      if (codes[i] == entry.move || otherCodes[i] == entry.move) {
        moves[found++] = {legal[i], entry.weight};
        break;
      }
  }
  return found;
}

bool pickMove(const PolyglotBook& book, Position& position, std::uint32_t random, Move& move) {
  PolyglotMove moves[PolyglotMaxMoves];
  const int count = probe(book, position, moves, PolyglotMaxMoves);
  std::uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += moves[i].weight;
  // This also keeps the modulo below from dividing by zero when there are no moves or all weights
  // are 0.
  if (total == 0) return false;
  std::uint64_t r = random % total;
  // Since r is below the total, the walk stops inside the array. With weights 3, 0, 1 and r = 3,
  // it passes the first two and takes the third; a weight of 0 is never chosen.
  int i = 0;
  while (r >= moves[i].weight) r -= moves[i++].weight;
  move = moves[i].move;
  return true;
}

void printLine(const PolyglotBook& book, Position& position) {
  PolyglotMove moves[PolyglotMaxMoves];
  const int count = probe(book, position, moves, PolyglotMaxMoves);
  std::uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += moves[i].weight;
  if (count == 0) return;
  std::printf("  %2d %7d %6d %8d (", 0, 0, 0, 0);
  for (int i = 0; i < count; ++i) {
    char text[8] = "";
    moveToText(position, moves[i].move, text);
    // Shares are rounded down, so weights 2 and 1 print as 66% and 33%. Moves whose weights are
    // all 0 are still listed, at 0%.
    std::printf("%s%s %d%%", i ? "," : "", text, total ? static_cast<int>(moves[i].weight * 100 / total) : 0);
  }
  std::printf(")\n");
}
