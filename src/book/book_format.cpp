#include "book/book_format.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "book/book.h"
#include "book/polyglot.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool readAt(std::FILE* file, long offset, unsigned char* bytes, std::size_t size) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, size, file) == size;
}

std::int32_t littleEndian32(const unsigned char* b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                   static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// Our root record: a count of at most 8, used slots holding a move and a child
// that is a record offset or -1, unused slots as they are written new. A file
// cut short after its root still counts: the book warns about it when opened.
bool looksLikeVendrake(std::FILE* file, long size) {
  unsigned char root[BookNodeSize];
  if (size < BookNodeSize || !readAt(file, 0, root, BookNodeSize) || root[0] > BookSlots) return false;
  for (int j = 0; j < BookSlots; ++j) {
    const unsigned char* e = root + 1 + j * BookEntrySize;
    const unsigned move = e[0] | e[1] << 8;
    const std::int32_t child = littleEndian32(e + 4);
    if (j >= root[0]) {
      if (move != NoMove || child != -1) return false;
    } else if (move == NoMove || (child != -1 && (child < BookNodeSize || child % BookNodeSize != 0))) {
      return false;
    }
  }
  return true;
}

// Whole entries in key order, each move leaving its square with at most a promotion:
// the first entries one by one and a sample spread over the whole file.
bool looksLikePolyglot(std::FILE* file, long size) {
  if (size < PolyglotEntrySize || size % PolyglotEntrySize != 0) return false;
  const long count = size / PolyglotEntrySize;
  constexpr long Leading = 1024, Samples = 64;
  auto entryAt = [&](long index, PolyglotEntry& entry) {
    unsigned char bytes[PolyglotEntrySize];
    if (!readAt(file, index * PolyglotEntrySize, bytes, PolyglotEntrySize)) return false;
    entry = decodePolyglotEntry(bytes);
    return (entry.move >> 12) <= 4 && (entry.move & 63) != (entry.move >> 6 & 63);
  };
  auto inOrder = [&](long first, long step, long n) {
    PolyglotEntry previous, entry;
    for (long i = 0; i < n; ++i) {
      if (!entryAt(first + i * step, entry) || (i > 0 && entry.key < previous.key)) return false;
      previous = entry;
    }
    return true;
  };
  const long step = count > Samples ? count / Samples : 1;
  return inOrder(0, 1, count < Leading ? count : Leading) && inOrder(0, step, (count - 1) / step + 1);
}

}  // namespace

BookFormat detectBookFormat(const char* path) {
  File file(std::fopen(path, "rb"));
  if (!file) return BookFormat::Unreadable;
  const long size = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1;
  if (size < 0) return BookFormat::Unreadable;
  if (looksLikeVendrake(file.get(), size)) return BookFormat::Vendrake;
  if (looksLikePolyglot(file.get(), size)) return BookFormat::Polyglot;
  return BookFormat::Neither;
}

std::string notABookMessage(const char* path) {
  return std::string("book ") + path + " is not an opening book: neither a Vendrake book nor a Polyglot .bin";
}
