/*
 * Opens whichever kind of book a file's content shows and sends move and print requests to it.
 * openBook closes both books before opening one, so the other functions need only test
 * polyglot.file and otherwise use the own book.
 */
#include "book/book_choice.h"

#include "board/movegen.h"

BookFormat openBook(Book& own, PolyglotBook& polyglot, const char* path, std::string& message) {
  close(own);
  close(polyglot);
  message.clear();
  const BookFormat format = detectBookFormat(path);
  const bool opened = (format == BookFormat::Vendrake && open(own, path) == 0) ||
                      (format == BookFormat::Polyglot && open(polyglot, path) == 0);
  if (opened) return format;
  message = format == BookFormat::Neither ? notABookMessage(path) : std::string("Can't open book file ") + path;
  // A recognised book that fails to open is reported as Unreadable, so Vendrake or Polyglot as the
  // result means that book is open.
  return format == BookFormat::Neither ? format : BookFormat::Unreadable;
}

bool bookMove(Book& own, const PolyglotBook& polyglot, Position& position, Move& move) {
  if (polyglot.file) return pickMove(polyglot, position, nextRandom(own), move);
  Move m = NoMove;
  if (!pickMove(own, static_cast<int>(position.side), m)) return false;
  // A damaged file must not play nonsense.
  if (!isPseudoLegal(position, m) || !keepsKingSafe(position, m)) {
    own.following = 0;
    return false;
  }
  move = m;
  return true;
}

void printBookLine(Book& own, const PolyglotBook& polyglot, Position& position) {
  if (polyglot.file) printLine(polyglot, position);
  else printLine(own, position);
}
