#pragma once
// Which kind of opening book a file holds, judged by its content, never by its name.

#include <string>

enum class BookFormat {
  Unreadable,  // no such file, or it cannot be opened for reading
  Vendrake,    // our own tree of 97-byte node records
  Polyglot,    // sorted 16-byte Polyglot entries
  Neither,
};

BookFormat detectBookFormat(const char* path);
// The one message for a file that is no book: for `info string` under UCI and
// standard error under xboard.
std::string notABookMessage(const char* path);
