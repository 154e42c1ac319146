// libFuzzer target: vendrake.ini. Whatever the file holds, every setting ends
// within its limits and the paths stay terminated inside their buffers.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/configuration.h"
#include "shell/in_out.h"

namespace {

std::string directory;
std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/vendrake-ini-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  directory = pattern;
  path = directory + "/vendrake.ini";
  std::atexit([] { std::filesystem::remove_all(directory); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Values from the previous input would otherwise carry over, and a failure could not be repeated
  // from its input alone.
  inOut.hashMb = 32;
  inOut.pawnHashMb = 2;
  inOut.egtbCacheMb = 8;
  inOut.bookPath[0] = inOut.egtbPath[0] = 0;
  readConfiguration(path.c_str());
  if (inOut.hashMb < 4 || inOut.hashMb > 256 || inOut.pawnHashMb < 1 || inOut.pawnHashMb > 4 ||
      inOut.egtbCacheMb > 2047 || (inOut.bookLearning != 0 && inOut.bookLearning != 1))
    std::abort();
  // strnlen stops at PathSize, so a path without a terminator is detected without reading past its
  // buffer.
  if (strnlen(inOut.bookPath, PathSize) >= PathSize || strnlen(inOut.egtbPath, PathSize) >= PathSize) std::abort();
  return 0;
}
