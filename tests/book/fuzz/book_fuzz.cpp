// libFuzzer target: book files and mkbook. An even first byte makes the rest a
// book file that is followed, drawn from, shown, checked, learnt into and
// checked again, then opened as whichever kind of book it holds (ours or Polyglot); an odd one makes it PGN text for mkbook, whose book must then
// check without errors.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book_build.h"
#include "book/book_choice.h"

namespace {

std::string directory;
std::string output;

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// What the book code printed since the last call.
std::string takeOutput() {
  std::fflush(stdout);
  std::string text;
  if (std::FILE* f = std::fopen(output.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    std::fclose(f);
  }
  // Reopened rather than truncated: the fuzzer may have put /dev/null under the first descriptor.
  if (!std::freopen(output.c_str(), "w", stdout)) std::abort();
  return text;
}

void useBook(const std::string& path, std::uint8_t seed) {
  Book book;
  if (open(book, path.c_str()) != 0) return;
  seedRandom(book, seed);
  Position position;
  for (int ply = 0; ply < 40 && book.following; ++ply) {
    printLine(book, position);
    Move move = NoMove;
    if (!pickMove(book, static_cast<int>(position.side), move)) break;
    followMove(book, move);
  }
  checkBook(book);
  Move line[8];
  const char* texts[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"};
  int n = 0;
  for (const char* text : texts) {
    if (textToMove(position, text, line[n]) != 0) break;
    UndoRecord record{};
    record.move = line[n++];
    makeMove(position, record);
  }
  line[n] = NoMove;
  learnFromGame(book, line, n, true, seed % 3 - 1);
  insertLine(book, line, 1, seed % 7);
  rewind(book);
  checkBook(book);
  takeOutput();
}

// The same bytes as a book of either kind, by content: whatever is open gives
// only legal moves along a game of book moves.
void useEitherBook(const std::string& path, std::uint8_t seed) {
  Book own;
  PolyglotBook polyglot;
  std::string message;
  if (openBook(own, polyglot, path.c_str(), message) == BookFormat::Neither && message.empty()) std::abort();
  seedRandom(own, seed);
  Position position;
  for (int ply = 0; ply < 40; ++ply) {
    printBookLine(own, polyglot, position);
    Move move = NoMove;
    if (!bookMove(own, polyglot, position, move)) break;
    if (!isPseudoLegal(position, move) || !keepsKingSafe(position, move)) std::abort();
    followMove(own, move);
    UndoRecord record{};
    record.move = move;
    makeMove(position, record);
  }
  takeOutput();
}

void buildBook(const std::string& pgn, int depth) {
  Book book;
  const std::string path = directory + "/built.bin";
  takeOutput();
  if (makeBook(book, pgn.c_str(), path.c_str(), depth) != 0) std::abort();
  checkBook(book);
  const std::string text = takeOutput();
  if (text.find("errors=0 of lines=") == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vendrake-book-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  directory = pattern;
  std::atexit([] { std::filesystem::remove_all(directory); });
  output = directory + "/stdout.txt";
  if (!std::freopen(output.c_str(), "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    const std::string path = directory + "/book.bin";
    writeFile(path, data + 1, size - 1);
    useBook(path, data[0]);
    useEitherBook(path, data[0]);
  } else {
    const std::string path = directory + "/games.pgn";
    writeFile(path, data + 1, size - 1);
    buildBook(path, (data[0] >> 1) % 30);
  }
  return 0;
}
