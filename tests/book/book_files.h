#pragma once
// Book files written byte by byte for the tests, independently of the book code.

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move.h"
#include "board/position.h"

struct RawEntry {
  Move move;
  std::int32_t child;
  int white;
  int black;
};

// One 97-byte record; countByte < 0 writes the number of entries given.
inline std::string rawNode(const std::vector<RawEntry>& entries, int countByte = -1) {
  std::string bytes(97, '\0');
  bytes[0] = static_cast<char>(countByte < 0 ? static_cast<int>(entries.size()) : countByte);
  for (int j = 0; j < 8; ++j) {
    RawEntry e{NoMove, -1, 0, 0};
    if (j < static_cast<int>(entries.size())) e = entries[j];
    char* p = &bytes[1 + 12 * j];
    p[0] = static_cast<char>(e.move & 0xFF);
    p[1] = static_cast<char>(e.move >> 8);
    const auto child = static_cast<std::uint32_t>(e.child);
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<char>((child >> (8 * i)) & 0xFF);
    p[8] = static_cast<char>(e.white);
    p[9] = static_cast<char>(e.black);
  }
  return bytes;
}

// Codes of a line of coordinate moves played from the initial position, ended by NoMove.
inline std::vector<Move> lineCodes(std::initializer_list<const char*> texts) {
  Position position;
  setFromFen(position, StartFen);
  std::vector<Move> codes;
  for (const char* text : texts) {
    Move move = NoMove;
    textToMove(position, text, move);
    UndoRecord record{};
    record.move = move;
    makeMove(position, record);
    codes.push_back(move);
  }
  codes.push_back(NoMove);
  return codes;
}

inline Move codeOf(const char* text) { return lineCodes({text})[0]; }

inline const Move E2E4 = codeOf("e2e4");
inline const Move D2D4 = codeOf("d2d4");
inline const Move G1F3 = codeOf("g1f3");
inline const Move E7E5 = lineCodes({"e2e4", "e7e5"})[1];
inline const Move C7C5 = lineCodes({"e2e4", "c7c5"})[1];

// Knights out and back: a legal line of any length, without an end mark.
inline std::vector<Move> knightShuffle(int plies) {
  const std::vector<Move> cycle = lineCodes({"g1f3", "g8f6", "f3g1", "f6g8"});
  std::vector<Move> line;
  for (int i = 0; i < plies; ++i) line.push_back(cycle[i % 4]);
  return line;
}

// For a death test's child: files may not grow past `bytes` (such writes fail instead of ending the
// process), and standard output goes to standard error, which the test matches.
inline void limitFileSizeInChild(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::fflush(stdout);
  dup2(2, 1);
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vdbookXXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const char* name) const { return path + "/" + name; }

  std::string path;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string readBytes(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

// A file in memory that takes only its first `writesLeft` writes, as a process
// ended after them leaves it. Opened unbuffered, each fwrite is one write.
struct CutShortFile {
  std::string bytes;
  long position = 0;
  int writesLeft = 1 << 30;
  int writes = 0;
};

inline std::FILE* openCutShort(CutShortFile& state) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    auto& f = *static_cast<CutShortFile*>(cookie);
    const long left = static_cast<long>(f.bytes.size()) - f.position;
    const std::size_t n = left <= 0 ? 0 : std::min(size, static_cast<std::size_t>(left));
    std::memcpy(buffer, f.bytes.data() + f.position, n);
    f.position += static_cast<long>(n);
    return static_cast<ssize_t>(n);
  };
  io.write = [](void* cookie, const char* buffer, std::size_t size) -> ssize_t {
    auto& f = *static_cast<CutShortFile*>(cookie);
    if (f.writesLeft == 0) return 0;
    --f.writesLeft;
    ++f.writes;
    const std::size_t end = static_cast<std::size_t>(f.position) + size;
    if (f.bytes.size() < end) f.bytes.resize(end, '\0');
    std::memcpy(&f.bytes[static_cast<std::size_t>(f.position)], buffer, size);
    f.position = static_cast<long>(end);
    return static_cast<ssize_t>(size);
  };
  io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
    auto& f = *static_cast<CutShortFile*>(cookie);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : static_cast<long>(f.bytes.size());
    if (base + *offset < 0) return -1;
    f.position = static_cast<long>(base + *offset);
    *offset = f.position;
    return 0;
  };
  std::FILE* file = fopencookie(&state, "r+", io);
  if (file) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}
