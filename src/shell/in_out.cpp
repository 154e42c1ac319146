#include "shell/in_out.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

InOut inOut;

namespace {

// Signed decimal prefix as a scan would read it; `ok` false when there is none.
long long readNumber(const char* text, bool& ok) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  ok = end != text;
  return v;
}

unsigned clampUnsigned(long long value, unsigned low, unsigned high) {
  unsigned v = static_cast<unsigned>(value);
  return v < low ? low : (v > high ? high : v);
}

void copyPath(char* target, const char* value) {
  const std::size_t n = strnlen(value, PathSize - 1);
  std::memcpy(target, value, n);
  target[n] = 0;
}

void applyKey(const char* key, const char* value) {
  bool ok = false;
  long long n = readNumber(value, ok);
  if (std::strcmp(key, "PAWN_HASH_SIZE") == 0) {
    inOut.pawnHashMb = clampUnsigned(ok ? n : 0, 1, 4);
  } else if (std::strcmp(key, "HASH_SIZE") == 0) {
    inOut.hashMb = clampUnsigned(ok ? n : 0, 4, 256);
  } else if (std::strcmp(key, "BOOK_PATH") == 0) {
    copyPath(inOut.bookPath, value);
  } else if (std::strcmp(key, "EGTB_PATH") == 0) {
    copyPath(inOut.egtbPath, value);
  } else if (std::strcmp(key, "EGTB_CACHE_SIZE") == 0) {
    // The cache size in bytes must fit a signed 32-bit value.
    if (ok && value[0] != '-') inOut.egtbCacheMb = n > 2047 ? 2047u : static_cast<unsigned>(n);
  } else if (std::strcmp(key, "DEBUG") == 0) {
  } else if (std::strcmp(key, "BOOKLEARNING") == 0) {
    inOut.bookLearning = ok && n == 1 ? 1 : 0;
  } else if (std::strcmp(key, "MINOUT") == 0) {
    if (ok) inOut.minOutputDepth = static_cast<int>(n);
  }
}

}  // namespace

void readConfiguration(const char* fileName) {
  std::FILE* f = std::fopen(fileName, "r");
  if (!f) {
    std::printf("No configuration file!\n");
    return;
  }
  char line[PathSize];
  char key[PathSize], value[PathSize];
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "%4095s %4095s", key, value) < 2 || key[0] == '#') continue;
    applyKey(key, value);
  }
  std::fclose(f);
}

void printResult(int code, const char* text) {
  struct End {
    int code;
    const char* first;
    const char* second;
  };
  constexpr End ends[] = {
      {1, "1/2-1/2 { triple repeat }\n", "game is a draw\n"},
      {2, "1/2-1/2 { stalemate }\n", "game is a draw\n"},
      {3, "1/2-1/2 { 50 moves rule }\n", "game is a draw\n"},
      {5, "1-0 { black checkmated }\n", "computer mates\n"},
      {6, "0-1 { white checkmated }\n", "computer mates\n"},
      {7, "0-1 { white resigns }\n", "computer mates\n"},
      {8, "1-0 { black resigns }\n", "computer mates\n"},
  };
  if (code < 0) {
    std::printf("Illegal move:%s\n", text);
    return;
  }
  for (const End& e : ends)
    if (e.code == code) {
      std::fputs(e.first, stdout);
      std::fputs(e.second, stdout);
    }
}
