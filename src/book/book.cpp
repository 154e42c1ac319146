/*
 * Follows, samples and teaches a tree of moves stored as fixed-size records, where each entry's
 * child is the byte offset of the next record or -1. During a game, pickMove draws from the node
 * in memory and followMove replaces that node with the child of the move played; both do nothing
 * once following is 0, until rewind reloads the root at offset 0. After a game, learnFromGame
 * passes the line to insertLine, which walks from the root, adjusts weights and appends what is
 * new. That walk uses the same in-memory node, so following must be restarted afterwards. Guards
 * count the writes in progress, so that a termination request can wait for them.
 */
#include "book/book.h"

#include <climits>
#include <csignal>

#include "board/move.h"

Book openingBook;

// An atomic built on a lock could hang if the handler interrupted the very thread that holds the
// lock.
static_assert(std::atomic<int>::is_always_lock_free, "the SIGTERM handler reads the write state");

Book::~Book() { close(*this); }

namespace {

// Weight changes per result (-1, 0, 1): White's then Black's.
struct WeightStep {
  int white;
  int black;
};
// Indexed by result + 1, so a result of 1 picks {+3, -3}: White's weight rises by 3 and Black's
// falls by 3.
constexpr WeightStep WeightSteps[3] = {{-3, +3}, {-1, +1}, {+3, -3}};

// The bounds are tested before the step, so a weight may pass them by up to 2: 249 + 3 gives 252
// and 6 - 3 gives 3, both within a byte. At or below the floor nothing is taken off, so a new
// entry's 0 stays 0 after a loss.
std::uint8_t stepWeight(std::uint8_t weight, int step) {
  if (step > 0 && weight < BookWeightCeiling) return static_cast<std::uint8_t>(weight + step);
  if (step < 0 && weight > BookWeightFloor) return static_cast<std::uint8_t>(weight + step);
  return weight;
}

// Numbers are stored low byte first whatever the host's byte order: a child of 1067 (0x42B)
// becomes 2B 04 00 00, and -1 becomes four FF bytes. Bytes 2, 3, 10 and 11 are padding, written as
// zero and ignored by decodeEntry.
void encodeEntry(const BookEntry& entry, unsigned char* out) {
  const auto child = static_cast<std::uint32_t>(entry.child);
  out[0] = static_cast<unsigned char>(entry.move & 0xFF);
  out[1] = static_cast<unsigned char>(entry.move >> 8);
  out[2] = out[3] = 0;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<unsigned char>(child >> (8 * i));
  out[8] = entry.whiteWeight;
  out[9] = entry.blackWeight;
  out[10] = out[11] = 0;
}

BookEntry decodeEntry(const unsigned char* in) {
  BookEntry entry;
  entry.move = static_cast<Move>(in[0] | (in[1] << 8));
  std::uint32_t child = 0;
  for (int i = 0; i < 4; ++i) child |= static_cast<std::uint32_t>(in[4 + i]) << (8 * i);
  entry.child = static_cast<std::int32_t>(child);
  entry.whiteWeight = in[8];
  entry.blackWeight = in[9];
  return entry;
}

// The seek also meets the C rule that a stream open for update needs a positioning call between a
// read and a following write.
bool writeAt(std::FILE* file, long offset, const unsigned char* bytes, std::size_t size) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, size, file) == size;
}

void printBookError(const char* text) { std::fputs(text, stdout); }

// The added 1 keeps an entry of weight 0 selectable and makes the sum of a non-empty node
// positive.
int weightOf(const BookEntry& entry, int side) { return (side == White ? entry.whiteWeight : entry.blackWeight) + 1; }

int weightSum(const BookNode& node, int side) {
  int sum = 0;
  for (int j = 0; j < node.count; ++j) sum += weightOf(node.entries[j], side);
  return sum;
}

// Decodes only entries that were read in full: 30 bytes hold entries 0 and 1, which end at bytes
// 13 and 25, but not entry 2, which ends at 37. The count is clamped even on failure, so loops
// over the node stay within its array, but after -1 the node may mix old and new entries.
int readNodeFrom(std::FILE* file, BookNode& node) {
  unsigned char bytes[BookNodeSize];
  const std::size_t got = std::fread(bytes, 1, BookNodeSize, file);
  if (got == 0) return -1;
  const int count = bytes[0];
  node.count = static_cast<std::uint8_t>(count > BookSlots ? BookSlots : count);
  for (int j = 0; j < BookSlots && 1 + (j + 1) * BookEntrySize <= static_cast<int>(got); ++j)
    node.entries[j] = decodeEntry(bytes + 1 + j * BookEntrySize);
  return got == BookNodeSize && count <= BookSlots ? 0 : -1;
}

}  // namespace

// Every write reaches the file at once, so nothing is lost when the process is ended,
// and a small record read costs no more than its own bytes.
void unbuffer(std::FILE* file) { std::setvbuf(file, nullptr, _IONBF, 0); }

int readNodeAt(std::FILE* file, long offset, BookNode& node) {
  if (std::fseek(file, offset, SEEK_SET) != 0) return -1;
  return readNodeFrom(file, node);
}

int open(Book& book, const char* path) {
  close(book);
  book.file = std::fopen(path, "r+b");
  // An installed book is read-only for its users: it is followed, and learns nothing.
  book.writable = book.file != nullptr;
  if (!book.file) book.file = std::fopen(path, "rb");
  if (!book.file) return -1;
  unbuffer(book.file);
  rewind(book);
  // A failed seek gives -1, which is no multiple of the record size either and so brings the same
  // warning.
  const long size = std::fseek(book.file, 0, SEEK_END) == 0 ? std::ftell(book.file) : -1;
  if (!book.following)
    std::fprintf(stderr, "Warning: book %s has no readable root record: no book moves\n", path);
  else if (size % BookNodeSize != 0)
    std::fprintf(stderr, "Warning: book %s is cut short or damaged (%ld bytes, not whole records)\n", path, size);
  return 0;
}

void close(Book& book) {
  if (book.file) std::fclose(book.file);
  book.file = nullptr;
  book.following = 0;
}

void rewind(Book& book) {
  book.following = 0;
  if (!book.file) return;
  if (readNodeAt(book.file, 0, book.node) == 0) book.following = 1;
}

int readNode(Book& book) {
  if (!book.file) return -1;
  return readNodeFrom(book.file, book.node);
}

void followMove(Book& book, Move move) {
  if (!book.following) return;
  // Following is switched off first and comes back only if the move is found and its child can be
  // read, so an unknown move or the end of a line needs no case of its own.
  book.following = 0;
  for (int j = 0; j < book.node.count; ++j) {
    const BookEntry& entry = book.node.entries[j];
    if (entry.move != move) continue;
    if (entry.child >= 0 && readNodeAt(book.file, entry.child, book.node) == 0) book.following = 1;
    return;
  }
}

bool pickMove(Book& book, int side, Move& move) {
  if (!book.following) return false;
  const int sum = weightSum(book.node, side);
  if (sum == 0) return false;
  // Draws r below the sum and walks the entries, taking off each weight until r falls inside one.
  // With stored weights 3 and 0 the shares are 4 and 1, the sum is 5, and r = 4 passes the first
  // entry (4 - 4 = 0) and picks the second.
  int r = static_cast<int>(nextRandom(book) % static_cast<std::uint32_t>(sum));
  int j = 0;
  while (r >= weightOf(book.node.entries[j], side)) r -= weightOf(book.node.entries[j++], side);
  const BookEntry& entry = book.node.entries[j];
  // An unused slot inside the count only comes from a damaged file.
  if (entry.move == NoMove) {
    book.following = 0;
    return false;
  }
  move = entry.move;
  if (entry.child < 0) book.following = 0;
  return true;
}

void printLine(Book& book, const Position& position) {
  if (!book.following) return;
  const int sum = weightSum(book.node, static_cast<int>(position.side));
  std::printf("  %2d %7d %6d %8d (", 0, 0, 0, 0);
  for (int j = 0; j < book.node.count; ++j) {
    const BookEntry& entry = book.node.entries[j];
    char text[8] = "";
    moveToText(position, entry.move, text);
    // The division truncates, so the percentages may add up to less than 100: three equal entries
    // print 33% each.
    std::printf("%s%s %d%%", j ? "," : "", text, weightOf(entry, static_cast<int>(position.side)) * 100 / sum);
  }
  std::printf(")\n");
}

void learnFromGame(Book& book, const Move* moves, int plyCount, bool fromInitialPosition, int result) {
  if (!book.file || !book.writable || !fromInitialPosition) return;
  Move line[BookLearnPlies + 1];
  const int plies = plyCount < 0 ? 0 : (plyCount < BookLearnPlies ? plyCount : BookLearnPlies);
  for (int i = 0; i < plies; ++i) line[i] = moves[i];
  // insertLine finds the end of a line by this marker, which the caller's array need not contain.
  line[plies] = NoMove;
  insertLine(book, line, result, BookLearnPlies);
  // The node in memory is now the last one learnt, not the game's.
  book.following = 0;
}

namespace {

void encodeNode(const BookNode& node, unsigned char* out) {
  out[0] = node.count;
  for (int j = 0; j < BookSlots; ++j) encodeEntry(node.entries[j], out + 1 + j * BookEntrySize);
}

// Appends the nodes of the line's unknown tail, moves[first] up to the end,
// each holding one entry that leads to the next; they go to the end of the file
// in a few large writes. Returns the offset of the first, or -1; `node` ends as the last.
std::int32_t appendTail(Book& book, const Move* moves, int first, int end, const WeightStep& step, BookNode& node) {
  if (std::fseek(book.file, 0, SEEK_END) != 0) return -1;
  const long start = std::ftell(book.file);
  // Children are computed before anything is written. With start 970, first 3 and end 5, the nodes
  // go to 970 and 1067, the first one's child is 1067 and the second keeps -1. The limit check
  // uses the end of the whole tail, so each offset fits the 32-bit child field.
  const long last = start + static_cast<long>(end - first) * BookNodeSize;
  if (start < 0 || last > INT32_MAX) return -1;
  constexpr int Chunk = 64;
  unsigned char bytes[Chunk * BookNodeSize];
  int inChunk = 0;
  for (int i = first; i < end; ++i) {
    node = BookNode{};
    node.count = 1;
    BookEntry& entry = node.entries[0];
    entry.move = moves[i];
    entry.whiteWeight = stepWeight(0, step.white);
    entry.blackWeight = stepWeight(0, step.black);
    if (i + 1 < end) entry.child = static_cast<std::int32_t>(start + static_cast<long>(i + 1 - first) * BookNodeSize);
    encodeNode(node, bytes + inChunk * BookNodeSize);
    if (++inChunk == Chunk || i + 1 == end) {
      const std::size_t size = static_cast<std::size_t>(inChunk) * BookNodeSize;
      if (std::fwrite(bytes, 1, size, book.file) != size) return -1;
      inChunk = 0;
    }
  }
  return static_cast<std::int32_t>(start);
}

}  // namespace

int insertLine(Book& book, const Move* moves, int result, int maxPlies) {
  if (!book.file) return -1;
  BookWriteGuard guard(book);
  // A result outside -1..1 still enters the moves but changes no weights.
  const WeightStep step = result >= -1 && result <= 1 ? WeightSteps[result + 1] : WeightStep{0, 0};
  int plies = 0;
  while (plies < maxPlies && moves[plies] != NoMove) ++plies;
  long pos = 0;
  BookNode& node = book.node;
  for (int i = 0; i < plies; ++i) {
    if (readNodeAt(book.file, pos, node) != 0) {
      printBookError("Can't read from book file\n");
      return -1;
    }
    int j = 0;
    while (j < node.count && node.entries[j].move != moves[i]) ++j;
    const bool added = j == node.count;
    if (added) {
      // A full node takes no further move: the line ends here without an error, and the weights
      // already changed on the way stay changed.
      if (node.count == BookSlots) return 0;
      ++node.count;
      node.entries[j].move = moves[i];
    }
    BookEntry entry = node.entries[j];
    entry.whiteWeight = stepWeight(entry.whiteWeight, step.white);
    entry.blackWeight = stepWeight(entry.blackWeight, step.black);
    // The rest of the line is new: its nodes are written first, so that a failed
    // append leaves this node as it was.
    const bool tail = entry.child < 0 && i + 1 < plies;
    BookNode last;
    if (tail) {
      entry.child = appendTail(book, moves, i + 1, plies, step, last);
      if (entry.child < 0) {
        printBookError("Can't write in book file\n");
        return -1;
      }
    }
    // The entry is written before the count that takes it in, so that a process
    // ended between the two writes leaves no counted slot empty. The count byte
    // and the first slot are adjacent: one write serves both.
    unsigned char bytes[1 + BookEntrySize];
    bytes[0] = node.count;
    encodeEntry(entry, bytes + 1);
    const bool written = added && j == 0 ? writeAt(book.file, pos, bytes, sizeof bytes)
                                         : writeAt(book.file, pos + 1 + BookEntrySize * j, bytes + 1, BookEntrySize) &&
                                               (!added || writeAt(book.file, pos, bytes, 1));
    if (!written) {
      printBookError("Can't write in book file\n");
      return -1;
    }
    if (tail) {
      node = last;
      return 0;
    }
    node.entries[j] = entry;
    // Without a child and without a tail to append, this was the line's last move.
    if (entry.child < 0) return 0;
    pos = entry.child;
  }
  return 0;
}

// Adds an empty record at the end of the file and links it to nothing; the caller gets its offset.
// On an empty file that offset is 0, which makes the record the root that insertLine needs to be
// able to read.
std::int32_t appendNode(Book& book) {
  if (!book.file || std::fseek(book.file, 0, SEEK_END) != 0) return -1;
  const long offset = std::ftell(book.file);
  if (offset < 0 || offset > INT32_MAX) return -1;
  unsigned char bytes[BookNodeSize];
  bytes[0] = 0;
  for (int j = 0; j < BookSlots; ++j) encodeEntry(BookEntry{}, bytes + 1 + j * BookEntrySize);
  if (std::fwrite(bytes, 1, BookNodeSize, book.file) != BookNodeSize) return -1;
  return static_cast<std::int32_t>(offset);
}

void seedRandom(Book& book, std::uint64_t seed) { book.randomState = seed; }

// The state moves on by a constant and the mixing works on a copy, so a seed of 0 works like any
// other and equal seeds repeat the same sequence. The upper 32 bits of the mixed value are
// returned.
std::uint32_t nextRandom(Book& book) {
  std::uint64_t z = (book.randomState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

BookWriteGuard::BookWriteGuard(Book& book) : book_(book) { book_.writeState.fetch_add(1); }

BookWriteGuard::~BookWriteGuard() {
  // Only the outermost guard flushes, and it does so before lowering the count: once the count is
  // 0, a handler is told to end the process itself.
  if ((book_.writeState.load() & ~Book::WriteExitBit) == 1 && book_.file) std::fflush(book_.file);
  const int before = book_.writeState.fetch_sub(1);
  // The old value shows in one atomic step that this was the last guard and that a termination is
  // waiting. A signal arriving later finds the count at 0 and is not deferred.
  if (before == (Book::WriteExitBit | 1)) {
    std::signal(SIGTERM, SIG_DFL);
    std::raise(SIGTERM);
  }
}

// Setting the bit and reading the depth are one atomic operation, so no guard can end unnoticed
// between them. The bit is set even when the answer is false.
bool deferExitForBookWrite(Book& book) {
  return (book.writeState.fetch_or(Book::WriteExitBit) & ~Book::WriteExitBit) != 0;
}

bool bookWriteInProgress(const Book& book) { return (book.writeState.load() & ~Book::WriteExitBit) != 0; }
