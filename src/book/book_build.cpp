#include "book/book_build.h"

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "pgn/pgn_reader.h"

namespace {

// Book result of each readPgnGame code 1, 2 and 3.
constexpr int GameResults[4] = {0, 1, -1, 0};

struct BookWalk {
  Position scratch;
  Move path[BookPathSize];
  long offsets[BookPathSize];
  // A tree reads each of its nodes once; more reads than nodes means shared or looping links.
  long readBudget = 0;
  long reads = 0;
  bool stopped = false;
  int errors = 0;
  int lines = 0;
};

// Ends a line at its first unplayable move.
int badLine(BookWalk& walk) {
  ++walk.errors;
  std::printf("\n");
  return -1;
}

int checkLine(BookWalk& walk, int depth) {
  ++walk.lines;
  setFromFen(walk.scratch, StartFen);
  for (int i = 0; i < depth; ++i) {
    const Move move = walk.path[i];
    if (!isPseudoLegal(walk.scratch, move)) return badLine(walk);
    char text[8] = "";
    moveToText(walk.scratch, move, text);
    std::printf("%s ", text);
    const int mover = static_cast<int>(walk.scratch.side);
    UndoRecord record{};
    record.move = move;
    makeMove(walk.scratch, record);
    if (inCheck(walk.scratch, mover)) return badLine(walk);
  }
  std::printf("\n");
  return 0;
}

int checkNode(Book& book, BookWalk& walk, long offset, int depth) {
  if (walk.stopped) return -1;
  if (offset < 0 || depth == BookPathSize) return checkLine(walk, depth);
  BookNode node;
  if (readNodeAt(book.file, offset, node) != 0) return -1;
  if (++walk.reads > walk.readBudget) {
    walk.stopped = true;
    ++walk.errors;
    return -1;
  }
  walk.offsets[depth] = offset;
  for (int j = 0; j < node.count && !walk.stopped; ++j) {
    const BookEntry& entry = node.entries[j];
    walk.path[depth] = entry.move;
    bool loops = false;
    for (int k = 0; k <= depth && !loops; ++k) loops = walk.offsets[k] == entry.child;
    if (!loops)
      checkNode(book, walk, entry.child, depth + 1);
    else if (checkLine(walk, depth + 1) == 0)
      ++walk.errors;
  }
  return 0;
}

}  // namespace

int makeBook(Book& book, const char* pgnPath, const char* bookPath, int depth) {
  std::FILE* pgn = std::fopen(pgnPath, "r");
  if (!pgn) {
    std::printf("Can't open pgn file %s\n", pgnPath);
    return -1;
  }
  close(book);
  book.file = std::fopen(bookPath, "w+b");
  if (!book.file) {
    std::printf("Can't open book file %s\n", bookPath);
    std::fclose(pgn);
    return -1;
  }
  unbuffer(book.file);
  {
    BookWriteGuard guard(book);
    if (appendNode(book) != 0) {
      std::printf("Can't write in book file %s\n", bookPath);
      std::fclose(pgn);
      return -1;
    }
  }
  Move moves[PgnMaxMoves];
  for (int games = 0, errors = 0;; ++games) {
    const int rc = readPgnGame(pgn, moves);
    if (rc == PgnEndOfFile) {
      std::printf("Games processed %d (errors=%d)\n", games, errors);
      std::fclose(pgn);
      rewind(book);
      return 0;
    }
    if (rc >= PgnWhiteWins && rc <= PgnDraw) {
      if (insertLine(book, moves, GameResults[rc], depth) != 0) {
        std::fclose(pgn);
        return -1;
      }
    } else {
      if (rc < 0) ++errors;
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
  if (std::fseek(book.file, 0, SEEK_END) == 0) walk.readBudget = std::ftell(book.file) / BookNodeSize;
  checkNode(book, walk, 0, 0);
  std::printf("errors=%d of lines=%d\n", walk.errors, walk.lines);
  return 0;
}
