#include "shell/in_out.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "eval/nnue_evaluate.h"
#include "search/search_helpers.h"

InOut inOut;

namespace {

// Signed decimal prefix as a scan would read it, saturated at the long long
// range; `ok` false when there is none.
long long readNumber(const char* text, bool& ok) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  ok = end != text;
  return v;
}

void copyPath(char* target, const char* value) {
  const std::size_t n = strnlen(value, PathSize - 1);
  std::memcpy(target, value, n);
  target[n] = 0;
}

// A configuration line, with the file's name for warnings. Warnings go to
// standard error: standard output belongs to the protocol.
struct ConfigLine {
  const char* fileName;
  const char* key;
  const char* value;
  long long number;
  bool isNumber;
};

// The number within [low, high]: one outside takes the nearest limit, and one
// that is not a number takes `otherwise`; both with a warning.
long long limited(const ConfigLine& line, long long low, long long high, long long otherwise) {
  if (!line.isNumber) {
    std::fprintf(stderr, "%s: %s %s is not a number: %lld is used\n", line.fileName, line.key, line.value, otherwise);
    return otherwise;
  }
  if (line.number >= low && line.number <= high) return line.number;
  const long long nearest = line.number < low ? low : high;
  std::fprintf(stderr, "%s: %s %s is outside %lld..%lld: %lld is used\n", line.fileName, line.key, line.value, low,
               high, nearest);
  return nearest;
}

// False, with a warning, when a key that keeps its setting has no number.
bool hasNumber(const ConfigLine& line) {
  if (!line.isNumber) std::fprintf(stderr, "%s: %s %s is not a number: ignored\n", line.fileName, line.key, line.value);
  return line.isNumber;
}

void applyKey(const ConfigLine& line) {
  const char* key = line.key;
  if (std::strcmp(key, "PAWN_HASH_SIZE") == 0) {
    inOut.pawnHashMb = static_cast<unsigned>(limited(line, 1, 4, 1));
  } else if (std::strcmp(key, "HASH_SIZE") == 0) {
    inOut.hashMb = static_cast<unsigned>(limited(line, 4, 256, 4));
  } else if (std::strcmp(key, "BOOK_PATH") == 0) {
    copyPath(inOut.bookPath, line.value);
  } else if (std::strcmp(key, "EGTB_PATH") == 0) {
    copyPath(inOut.egtbPath, line.value);
  } else if (std::strcmp(key, "EGTB_CACHE_SIZE") == 0) {
    // The cache size in bytes must fit a signed 32-bit value.
    if (hasNumber(line)) inOut.egtbCacheMb = static_cast<unsigned>(limited(line, 0, 2047, 0));
  } else if (std::strcmp(key, "DEBUG") == 0) {
  } else if (std::strcmp(key, "BOOKLEARNING") == 0) {
    const bool on = line.isNumber && line.number == 1;
    if (!on && !(line.isNumber && line.number == 0))
      std::fprintf(stderr, "%s: BOOKLEARNING %s is neither 0 nor 1: learning is off\n", line.fileName, line.value);
    inOut.bookLearning = on ? 1 : 0;
  } else if (std::strcmp(key, "MINOUT") == 0) {
    if (hasNumber(line)) inOut.minOutputDepth = static_cast<int>(limited(line, INT_MIN, INT_MAX, 0));
  } else if (std::strcmp(key, "SEARCH_MODE") == 0) {
    const bool strong = std::strcmp(line.value, "strong") == 0;
    if (!strong && std::strcmp(line.value, "classic") != 0)
      std::fprintf(stderr, "%s: SEARCH_MODE %s is unknown: the classic search is used\n", line.fileName, line.value);
    inOut.searchMode = strong ? SearchMode::Strong : SearchMode::Classic;
  } else if (std::strcmp(key, "EVAL_FILE") == 0) {
    copyPath(inOut.evalFile, line.value);
  } else if (std::strcmp(key, "THREADS") == 0) {
    inOut.threads = static_cast<int>(limited(line, 1, clampThreads(MaxThreads), 1));
  }
}

// Reads one line of any length, ended by LF, CR LF or CR; only its first
// PathSize - 1 characters are kept. False at the end of the file; `cut` tells
// whether characters were dropped.
bool readLine(std::FILE* file, char (&line)[PathSize], bool& cut) {
  int c = std::getc(file);
  if (c == EOF) return false;
  int n = 0;
  cut = false;
  for (; c != EOF && c != '\n' && c != '\r'; c = std::getc(file)) {
    if (n < PathSize - 1)
      line[n++] = static_cast<char>(c);
    else
      cut = true;
  }
  if (c == '\r' && (c = std::getc(file)) != '\n' && c != EOF) std::ungetc(c, file);
  line[n] = 0;
  return true;
}

}  // namespace

void applyEvalFile(bool uci) {
  std::string message;
  useNetwork(evaluator, chooseNetwork(inOut.evalFile, message));
  if (message.empty()) return;
  if (uci)
    std::printf("info string %s\n", message.c_str());
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

int clampThreads(long long value) {
  const long long hardware = std::max(1u, std::thread::hardware_concurrency());
  const long long most = std::min<long long>(hardware, MaxThreads);
  return static_cast<int>(value < 1 ? 1 : (value > most ? most : value));
}

void readConfiguration(const char* fileName, bool report) {
  std::FILE* f = std::fopen(fileName, "r");
  if (!f) {
    if (report) std::printf("No configuration file!\n");
    return;
  }
  char line[PathSize];
  char key[PathSize], value[PathSize];
  bool cut = false;
  for (int number = 1; readLine(f, line, cut); ++number) {
    if (std::sscanf(line, "%4095s %4095s", key, value) < 2 || key[0] == '#') continue;
    if (cut) {
      std::fprintf(stderr, "%s: line %d is longer than %d characters: ignored\n", fileName, number, PathSize - 1);
      continue;
    }
    bool isNumber = false;
    const long long n = readNumber(value, isNumber);
    applyKey({fileName, key, value, n, isNumber});
  }
  std::fclose(f);
  std::error_code error;
  if (inOut.bookPath[0] && !std::filesystem::exists(inOut.bookPath, error))
    std::fprintf(stderr, "%s: BOOK_PATH %s: no such file\n", fileName, inOut.bookPath);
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
