#pragma once
// Helpers of the tablebase tests: table files in memory and on disk.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "egtb/compressed.h"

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
