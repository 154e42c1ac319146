/*
 * Finds table files in the configured directories, checks their sizes and records what later
 * reading needs: path, cache chain heads and, for a compressed file, its opened context. tbInit
 * clears the earlier state, walks the directory list and calls tbRegisterFile, which tries the
 * plain file name before the compressed ones. A stored path marks a table as registered, so the
 * first directory holding it wins. Registered classes also enter the material index used by
 * probing. A missing file is a normal result; a bad one ends the program.
 */
#include "egtb/registry.h"

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <new>

#include "egtb/tablebases.h"

namespace {

[[noreturn]] void fail() { std::exit(1); }

[[noreturn]] void outOfMemory(std::size_t bytes) {
  std::printf("*** Cannot allocate %d bytes of memory\n", static_cast<int>(bytes));
  fail();
}

// Measured sizes stay behind, so tbRegisterFile expects a table registered again to have the same
// size. Material entries stay too, which is why valueOf still asks tbIsRegistered after a lookup.
void releaseRegistrations(Tablebases& tb) {
  for (auto& reg : tb.registry)
    for (int side = 0; side < 2; ++side) {
      reg.buckets[side].reset();
      reg.path[side].reset();
      reg.compressed[side].reset();
    }
  tb.decoder.reset();
}

// Blocks before the last count as 8192 bytes, or 4096 positions of two bytes in a wide table.
// Three blocks with 100 bytes in the last give 2 * 8192 + 100 = 16484 positions, or 2 * 4096 + 50
// = 8242 when wide.
std::uint64_t positionsOfCompressed(const TbCompressedFile& context, bool wide) {
  const std::uint64_t blocks = static_cast<std::uint64_t>(context.blockCount);
  const std::uint64_t last = static_cast<std::uint64_t>(context.lastBlockSize);
  if (blocks == 0) return 0;
  return wide ? (blocks - 1) * 4096 + last / 2 : (blocks - 1) * 8192 + last;
}

void checkSize(const char* name, std::uint64_t size, std::uint32_t expected) {
  if (expected != 0 && size != expected) {
    std::printf("*** %s corrupted\n", name);
    fail();
  }
}

}  // namespace

bool tbTableFileName(char (&buffer)[TbNameBufferSize], const char* directory, int length, int classNumber, int side,
                     int which) {
  // With a directory of 240 characters, the slash, joint, extension, .emd and terminator bring the
  // total to 250 of the 256 bytes, which leaves six for the class name.
  if (length < 0 || length > TbMaxDirectoryLength || classNumber < 1 || classNumber > EgtbClassCount || which < 0 ||
      which > 3)
    return false;
  int at = 0;
  if (length > 0) {
    std::memcpy(buffer, directory, static_cast<std::size_t>(length));
    at = length;
    buffer[at++] = '/';
  }
  const char* name = EgtbClasses[classNumber].name;
  const char* extension = side ? "nbb" : "nbw";
  // For class kppkp with White to move, which 0 to 3 gives kppkp.nbw, kppkp.nbw.emd, kppkp_nbw.emd
  // and kppkpnbw.emd.
  const char* joint = which == 0 || which == 1 ? "." : which == 2 ? "_" : "";
  std::snprintf(buffer + at, sizeof(buffer) - static_cast<std::size_t>(at), "%s%s%s%s", name, joint, extension,
                which == 0 ? "" : ".emd");
  return true;
}

bool tbIsRegistered(const Tablebases& tb, int classNumber, int side) {
  if (classNumber < 1 || classNumber > EgtbClassCount || side < 0 || side > 1) return false;
  return tb.registry[classNumber].path[tbTableSide(classNumber, side)] != nullptr;
}

bool tbRegisterFile(Tablebases& tb, const char* directory, int classNumber, int side) {
  if (!directory || classNumber < 1 || classNumber > EgtbClassCount || side < 0 || side > 1) return false;
  side = tbTableSide(classNumber, side);
  EgtbRegistration& reg = tb.registry[classNumber];
  if (reg.path[side]) return true;
  const std::size_t length = std::strlen(directory);
  if (length > TbMaxDirectoryLength) return false;

  const EgtbClass& row = EgtbClasses[classNumber];
  const bool wide = row.flags & EgtbWideValues;
  const std::uint32_t expected = reg.size[side] ? reg.size[side] : row.expectedSize[side];
  char name[TbNameBufferSize];
  std::unique_ptr<TbCompressedFile> context;
  std::uint64_t size = expected;
  std::uint64_t blocks = 0;  // of the file, for the cache's chains

  tbTableFileName(name, directory, static_cast<int>(length), classNumber, side, 0);
  std::FILE* f = std::fopen(name, "rb");
  if (f) {
    // With one byte per position the file length is the position count. A wide table takes its
    // size from the expected value; its length just sets the chain count, so a failed seek there
    // counts as 0.
    if (!wide) {
      long end = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
      if (end < 0) {
        std::printf("*** Seek in %s failed\n", name);
        fail();
      }
      size = static_cast<std::uint64_t>(end);
      checkSize(name, size, expected);
      blocks = (size + TbCacheBlockSize - 1) / TbCacheBlockSize;
    } else {
      const long end = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : 0;
      blocks = (static_cast<std::uint64_t>(end > 0 ? end : 0) + TbCacheBlockSize - 1) / TbCacheBlockSize;
    }
  } else {
    for (int which = 1; which <= 3 && !f; ++which) {
      tbTableFileName(name, directory, static_cast<int>(length), classNumber, side, which);
      f = std::fopen(name, "rb");
    }
    if (!f) return false;
    if (int rc = tbOpenCompressed(context, f)) {
      std::printf("*** Unable to read %s - ", name);
      switch (tbErrorKind(rc)) {
        case TbReadError: std::printf("read error\n"); break;
        case TbOutOfMemory: std::printf("out of memory\n"); break;
        case TbFileBroken: std::printf("file broken\n"); break;
        default: std::printf("error %d\n", rc); break;
      }
      fail();
    }
    // tbReadValue splits an index by fixed 8192-byte blocks, so a file cut differently could not
    // be addressed.
    if (context->blockSize != TbDecodeBlockSize) {
      std::printf("*** %s: Unsupported block size %d\n", name, context->blockSize);
      fail();
    }
    size = positionsOfCompressed(*context, wide);
    checkSize(name, size, expected);
    blocks = static_cast<std::uint64_t>(context->blockCount);
  }
  std::fclose(f);
  reg.size[side] = static_cast<std::uint32_t>(size);

  // Both sides of a class share its entries, so the second side writes the same numbers again. One
  // registered side is enough for lookups to find the class.
  if (!tbSetClassIndex(tb.materials, row)) {
    std::printf("*** Unable to register %s\n", name);
    fail();
  }
  const std::size_t nameBytes = std::strlen(name) + 1;
  reg.path[side].reset(new (std::nothrow) char[nameBytes]);
  if (!reg.path[side]) outOfMemory(nameBytes);
  std::memcpy(reg.path[side].get(), name, nameBytes);
  const unsigned buckets = tbBucketsFor(blocks);
  reg.buckets[side].reset(new (std::nothrow) TbCacheEntry* [buckets] {});
  if (!reg.buckets[side]) outOfMemory(static_cast<int>(buckets * sizeof(TbCacheEntry*)));
  // The mask can stand in for a division because tbBucketsFor doubles from 32 and so returns a
  // power of two.
  reg.bucketMask[side] = buckets - 1;
  reg.compressed[side] = std::move(context);
  return true;
}

// Doubles until eight blocks per chain suffice: 1000 blocks exceed 32 chains (256) and 64 (512)
// and stop at 128 (1024). Past the cap of 8192 chains, more blocks mean longer chains.
unsigned tbBucketsFor(std::uint64_t blocks) {
  unsigned buckets = TbBucketCount;
  while (buckets < TbMaxBucketCount && buckets * std::uint64_t{TbBlocksPerBucket} < blocks) buckets *= 2;
  return buckets;
}

int tbInit(Tablebases& tb, const char* directories) {
  // The numbering tables are built at compile time, and the material index
  // starts empty with the object.
  tbCloseFiles(tb);
  releaseRegistrations(tb);
  // Cached blocks of the released tables must not be found again.
  tbCacheReset(tb);

  int highest = 0;
  const char* text = directories;
  while (text) {
    // Two separators in a row, or one at the end, give an element of length 0, which is searched
    // as the current directory.
    std::size_t length = std::strcspn(text, ",;");
    char element[TbDirectoryBufferSize];
    if (length > TbMaxDirectoryLength) {
      std::printf("*** Egtb directory of %d characters skipped, at most %d fit\n", static_cast<int>(length),
                  TbMaxDirectoryLength);
    } else {
      std::memcpy(element, text, length);
      element[length] = '\0';
      std::error_code error;
      if (length > 0 && !std::filesystem::is_directory(element, error))
        std::fprintf(stderr, "Warning: tablebase directory %s does not exist\n", element);
      for (int c = 1; c <= EgtbClassCount; ++c) {
        bool found = tbRegisterFile(tb, element, c, 0);
        // The call stands before the || so that Black's file is registered even when White's was
        // found.
        if (!(EgtbClasses[c].flags & EgtbSymmetric)) found = tbRegisterFile(tb, element, c, 1) || found;
        if (found && c > highest) highest = c;
      }
    }
    text = text[length] ? text + length + 1 : nullptr;
  }

  bool anyCompressed = false;
  for (const auto& reg : tb.registry) anyCompressed |= reg.compressed[0] || reg.compressed[1];
  if (anyCompressed) {
    if (int rc = tbCreateDecoder(tb.decoder)) {
      std::printf("*** Cannot allocate decode block: error code %d\n", rc);
      fail();
    }
  }
  // Class numbers rise with the men: 1 to 5 have three, 6 to 35 four, 36 to 145 five, the rest
  // six. The result becomes maxMen, the limit valueOf tests first.
  return highest > 145 ? 6 : highest > 35 ? 5 : highest > 5 ? 4 : highest >= 1 ? 3 : 0;
}
