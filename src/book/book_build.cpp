#include "book/book_build.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "pgn/pgn_reader.h"

namespace {

// Book result of each readPgnGame code 1, 2 and 3.
constexpr int GameResults[4] = {0, 1, -1, 0};

// How the build's summary names each reason a game was skipped for.
constexpr const char* SkipReasons[static_cast<int>(PgnSkip::Count)] = {
    "for no reason given",
    "without a result",
    "with a move that cannot be read",
    "with an illegal move",
    "with an unclosed comment",
    "longer than 1023 plies",
    "cut off by the end of the file",
};

void printSkipped(const int (&skipped)[static_cast<int>(PgnSkip::Count)]) {
  int total = 0;
  for (int n : skipped) total += n;
  if (total == 0) return;
  std::printf("Skipped %d game%s:", total, total == 1 ? "" : "s");
  const char* separator = " ";
  for (int k = 0; k < static_cast<int>(PgnSkip::Count); ++k) {
    if (skipped[k] == 0) continue;
    std::printf("%s%d %s", separator, skipped[k], SkipReasons[k]);
    separator = ", ";
  }
  std::printf("\n");
}

// Puts the finished file in place of the target. A rename replaces an existing
// target on POSIX systems; where it does not (Windows refuses an open file, and
// some runtimes any existing one), the book in use is closed and the target
// removed first.
bool replaceBook(Book& inUse, const std::string& finished, const char* target) {
  std::error_code error;
  std::filesystem::rename(finished, target, error);
  if (!error) return true;
  close(inUse);
  std::filesystem::remove(target, error);
  std::filesystem::rename(finished, target, error);
  return !error;
}

int abandonBuild(std::FILE* pgn, Book& building, const std::string& temporary) {
  std::fclose(pgn);
  close(building);
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return -1;
}

enum class Arrival : std::uint8_t { None, Playable, Unplayable };

struct BookWalk {
  Position position;  // after the playable moves of the path
  Move path[BookPathSize];
  char texts[BookPathSize][8];
  UndoRecord undo[BookPathSize];
  // Moves of the path printed for a line through it, and whether a move of it cannot be played.
  int printed = 0;
  bool unplayable = false;
  // Per record of the file: how the walk first reached it, and the position key then.
  std::vector<Arrival> arrivals;
  std::vector<std::uint64_t> keys;
  int errors = 0;
  int lines = 0;
};

// A line ends here: its moves up to the first unplayable one are printed.
void endLine(BookWalk& walk, bool error) {
  ++walk.lines;
  for (int i = 0; i < walk.printed; ++i) std::printf("%s ", walk.texts[i]);
  std::printf("\n");
  if (error || walk.unplayable) ++walk.errors;
}

// Record index of a child offset, or -1 when none of the file's records starts there.
long recordOf(const BookWalk& walk, long offset) {
  if (offset % BookNodeSize != 0) return -1;
  const long index = offset / BookNodeSize;
  return index < static_cast<long>(walk.arrivals.size()) ? index : -1;
}

// Records are walked once. A record met again from the same position is a
// transposition; from another position, or from an unplayable line, its link is
// damaged (a loop back to an ancestor among them).
void checkNode(Book& book, BookWalk& walk, long offset, int depth) {
  if (offset < 0 || depth == BookPathSize) return endLine(walk, false);
  const long index = recordOf(walk, offset);
  BookNode node;
  if (index < 0 || readNodeAt(book.file, offset, node) != 0) return endLine(walk, true);
  Arrival& arrival = walk.arrivals[static_cast<std::size_t>(index)];
  const std::uint64_t key = walk.position.code;
  if (arrival != Arrival::None) {
    const bool transposition = arrival == Arrival::Playable && !walk.unplayable &&
                               walk.keys[static_cast<std::size_t>(index)] == key;
    return endLine(walk, !transposition);
  }
  arrival = walk.unplayable ? Arrival::Unplayable : Arrival::Playable;
  walk.keys[static_cast<std::size_t>(index)] = key;
  for (int j = 0; j < node.count; ++j) {
    const Move move = node.entries[j].move;
    walk.path[depth] = move;
    const int printedBefore = walk.printed;
    const bool unplayableBefore = walk.unplayable;
    bool made = false;
    if (!walk.unplayable) {
      if (isPseudoLegal(walk.position, move)) {
        moveToText(walk.position, move, walk.texts[depth]);
        walk.printed = depth + 1;
        const int mover = static_cast<int>(walk.position.side);
        UndoRecord& record = walk.undo[depth];
        record = UndoRecord{};
        record.move = move;
        makeMove(walk.position, record);
        made = true;
        walk.unplayable = inCheck(walk.position, mover) != 0;
      } else {
        walk.unplayable = true;
      }
    }
    checkNode(book, walk, node.entries[j].child, depth + 1);
    if (made) unmakeMove(walk.position, walk.undo[depth]);
    walk.printed = printedBefore;
    walk.unplayable = unplayableBefore;
  }
}

}  // namespace

int makeBook(Book& book, const char* pgnPath, const char* bookPath, int depth) {
  std::FILE* pgn = std::fopen(pgnPath, "r");
  if (!pgn) {
    std::printf("Can't open pgn file %s\n", pgnPath);
    return -1;
  }
  // Built beside the target and put in its place when complete: the book in use
  // stays whole and in use if the build fails or the process is ended.
  const std::string temporary = std::string(bookPath) + ".tmp";
  Book building;
  building.file = std::fopen(temporary.c_str(), "w+b");
  if (!building.file) {
    std::printf("Can't open book file %s\n", bookPath);
    std::fclose(pgn);
    return -1;
  }
  unbuffer(building.file);
  if (appendNode(building) != 0) {
    std::printf("Can't write in book file %s\n", bookPath);
    return abandonBuild(pgn, building, temporary);
  }
  Move moves[PgnMaxMoves];
  int skipped[static_cast<int>(PgnSkip::Count)] = {};
  for (int games = 0, errors = 0;; ++games) {
    PgnSkip skip = PgnSkip::None;
    const int rc = readPgnGame(pgn, moves, skip);
    if (rc == PgnEndOfFile) {
      if (skip != PgnSkip::None) ++skipped[static_cast<int>(skip)];
      std::printf("Games processed %d (errors=%d)\n", games, errors);
      std::fclose(pgn);
      close(building);
      if (!replaceBook(book, temporary, bookPath)) {
        std::printf("Can't write in book file %s\n", bookPath);
        return -1;
      }
      open(book, bookPath);
      printSkipped(skipped);
      return 0;
    }
    if (rc >= PgnWhiteWins && rc <= PgnDraw) {
      if (insertLine(building, moves, GameResults[rc], depth) != 0) return abandonBuild(pgn, building, temporary);
    } else {
      if (rc < 0) ++errors;
      ++skipped[static_cast<int>(skip)];
      std::printf("Error reading game %d\n", games);
    }
    if (games % 10 == 0) std::printf("Games processed %d (errors=%d)\n", games, errors);
  }
}

int checkBook(Book& book) {
  if (!book.file) {
    std::printf("Book not open!\n");
    return -1;
  }
  BookWalk walk;
  setFromFen(walk.position, StartFen);
  const long size = std::fseek(book.file, 0, SEEK_END) == 0 ? std::ftell(book.file) : 0;
  const std::size_t records = size > 0 ? static_cast<std::size_t>(size / BookNodeSize) : 0;
  walk.arrivals.assign(records, Arrival::None);
  walk.keys.assign(records, 0);
  checkNode(book, walk, 0, 0);
  std::printf("errors=%d of lines=%d\n", walk.errors, walk.lines);
  return 0;
}
