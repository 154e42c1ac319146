#pragma once
// Helpers of the tablebase tests: table files in memory and on disk.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "egtb/compressed.h"
#include "egtb/tablebases.h"
#include "egtb/writer.h"

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An unnamed temporary file holding `bytes`, positioned at its start.
inline FilePtr fileWith(const Bytes& bytes) {
  FilePtr f(std::tmpfile());
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
  }
  return f;
}

inline bool writeFile(const std::string& path, const Bytes& bytes) {
  FilePtr f(std::fopen(path.c_str(), "wb"));
  return f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

// Stores the checksum of bytes 0 .. H - 5 again after a test changed them.
inline void resealHeader(Bytes& file) {
  std::uint32_t h = (std::uint32_t{file[64]} << 24) | (file[65] << 16) | (file[66] << 8) | file[67];
  std::uint32_t sum = tbChecksum(file.data(), h - 4);
  for (int i = 0; i < 4; ++i) file[h - 4 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
}

// Decodes every block of a compressed file; the error code of the first failure, else 0.
inline int decodeAll(const Bytes& file, Bytes& out) {
  out.clear();
  FilePtr f = fileWith(file);
  std::unique_ptr<TbCompressedFile> context;
  if (int rc = tbOpenCompressed(context, f.get())) return rc;
  std::unique_ptr<TbDecoder> decoder;
  if (int rc = tbCreateDecoder(decoder)) return rc;
  std::vector<std::uint8_t> slot(TbDecodeBlockSize + TbOutputSlack);
  for (int b = 0; b < context->blockCount; ++b) {
    if (int rc = tbDecodeBlock(*decoder, *context, f.get(), static_cast<unsigned>(b), slot.data())) return rc;
    out.insert(out.end(), slot.begin(), slot.begin() + tbBlockLength(*context, static_cast<unsigned>(b)));
  }
  return 0;
}

// A fresh directory under the system's temporary directory, removed with its files.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vdtbXXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path = buffer.data();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// A compressed table of `bytes` bytes, all `fill` but for `set`, written
// without the writer: a code of one symbol decodes every byte without reading
// a bit, so each block is one byte, and the blocks holding `set` are stored.
inline Bytes sparseCompressed(std::uint64_t bytes, std::uint8_t fill, const std::map<std::uint64_t, std::uint8_t>& set,
                              int blockSizeLog = 13) {
  const std::uint64_t blockSize = std::uint64_t{1} << blockSizeLog;
  const std::uint64_t blocks = (bytes + blockSize - 1) / blockSize;
  auto lengthOf = [&](std::uint64_t b) { return std::min(blockSize, bytes - b * blockSize); };
  std::map<std::uint64_t, Bytes> stored;
  for (auto [at, value] : set) {
    Bytes& block = stored[at / blockSize];
    if (block.empty()) block.assign(lengthOf(at / blockSize), fill);
    block[at % blockSize] = value;
  }
  TbHeaderFields fields;
  fields.blockSizeLog = blockSizeLog;
  for (std::uint64_t b = 0; b < blocks; ++b)
    fields.packedLengths.push_back(stored.count(b) ? static_cast<std::uint32_t>(lengthOf(b)) : 1);
  fields.lastBlockLength = static_cast<std::uint32_t>(lengthOf(blocks - 1));
  fields.codeLengths.assign(TbSymbols, 0);
  fields.codeLengths[fill] = 1;
  Bytes file;
  tbWriteHeader(fields, file);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    auto it = stored.find(b);
    // `fill` also reads right where a one-byte block counts as stored.
    if (it == stored.end())
      file.push_back(fill);
    else
      file.insert(file.end(), it->second.begin(), it->second.end());
  }
  return file;
}

inline Bytes uniformCompressed(std::uint64_t bytes, std::uint8_t value, int blockSizeLog = 13) {
  return sparseCompressed(bytes, value, {}, blockSizeLog);
}

struct ChildRun {
  int exitCode;  // -1 when the child did not exit normally
  std::string out;
};

// Runs `body` in a child process with its standard output (and, with
// `withErrors`, its error stream) captured.
inline ChildRun runInChild(const std::function<void()>& body, bool withErrors = false) {
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    if (withErrors) dup2(fds[1], 2);
    close(fds[1]);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
