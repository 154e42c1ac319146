/*
 * Translates between the generator's values and the one-byte file encoding, and finds, loads and
 * probes finished tables. genTablesPresent judges files by their size, or by header and index when
 * compressed, without decoding positions; GenTableStore::load then reads them whole. probe turns a
 * board into class, side and index and decodes the byte found there. Loading and presence test
 * both prefer a plain file to a compressed one, so they judge the same file.
 */
#include "gen_values.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "egtb/class_table.h"
#include "egtb/compressed.h"

// Win in 1 becomes 126 and win in 126 becomes 1; win in 127 would come out as 0, the draw, and so
// gets -128. In the same way losses in 0 to 125 become -126 to -1, and 126 gets -127. Byte 127 is
// never produced: it would be a win in 0, which the lower bound refuses, and GenUnknown with it.
bool genByteOf(int value, std::int8_t& byte) {
  if (value == 0) {
    byte = 0;
    return true;
  }
  int n = genMoves(value);
  if (value > 0) {
    if (n < 1 || n > 127) return false;
    byte = static_cast<std::int8_t>(n == 127 ? -128 : 127 - n);
    return true;
  }
  if (n < 0 || n > 126) return false;
  byte = static_cast<std::int8_t>(n == 126 ? -127 : n - 126);
  return true;
}

int genValueOfByte(std::int8_t byte) {
  if (byte == 0) return 0;
  if (byte == 127) return GenUnknown;
  // The two special bytes must be tested before the sign, or they would be read as ordinary
  // losses. Otherwise 120 is a win in 7 and -119 a loss in 7.
  if (byte == -128) return genWinIn(127);
  if (byte == -127) return genLossIn(126);
  if (byte > 0) return genWinIn(127 - byte);
  return genLossIn(byte + 126);
}

// A symmetric class has a table for side 0 only, so the second is not asked for.
bool GenTableStore::has(int classNumber) const {
  bool symmetric = EgtbClasses[classNumber].flags & EgtbSymmetric;
  return !table[classNumber][0].empty() && (symmetric || !table[classNumber][1].empty());
}

std::string genFileName(const std::string& directory, int classNumber, int side) {
  std::string name = EgtbClasses[classNumber].name;
  name += side == 0 ? ".nbw" : ".nbb";
  return directory.empty() ? name : directory + "/" + name;
}

// The bytes of a compressed file; false when it is missing or broken.
static bool readCompressed(const std::string& path, std::vector<std::int8_t>& data) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::unique_ptr<TbCompressedFile> context;
  std::unique_ptr<TbDecoder> decoder;
  // Other block sizes are refused because the buffer below is sized for TbDecodeBlockSize.
  bool ok = tbOpenCompressed(context, file) == 0 && context->blockSize == TbDecodeBlockSize &&
            tbCreateDecoder(decoder) == 0;
  std::vector<std::uint8_t> block(TbDecodeBlockSize + TbOutputSlack);
  data.clear();
  for (int b = 0; ok && b < context->blockCount; ++b) {
    ok = tbDecodeBlock(*decoder, *context, file, static_cast<unsigned>(b), block.data()) == 0;
    int length = tbBlockLength(*context, static_cast<unsigned>(b));
    // Only the block's own length is copied, so the slack at the end of the buffer never gets into
    // the table.
    if (ok) data.insert(data.end(), block.begin(), block.begin() + length);
  }
  std::fclose(file);
  return ok;
}

// Both sides are gathered locally and moved into the store only when both are whole, so a failed
// load leaves the store as it was.
bool GenTableStore::load(const std::string& directory, int classNumber, std::string* failed) {
  int sides = (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 1 : 2;
  std::vector<std::int8_t> data[2];
  for (int side = 0; side < sides; ++side) {
    std::string name = genFileName(directory, classNumber, side);
    std::uint32_t size = EgtbClasses[classNumber].expectedSize[side];
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file) {
      // Asks for one byte more than expected: a file that is too long then yields size + 1 bytes
      // and fails the size test below, just as a short one does.
      data[side].resize(size + 1);
      size_t got = std::fread(data[side].data(), 1, size + 1, file);
      std::fclose(file);
      data[side].resize(got);
    } else if (name += ".emd"; !readCompressed(name, data[side])) {
      // A failed decode may leave the blocks read before the error; they are dropped so that the
      // size test fails.
      data[side].clear();
    }
    if (data[side].size() != size) {
      if (failed) *failed = name;
      return false;
    }
  }
  for (int side = 0; side < sides; ++side) table[classNumber][side] = std::move(data[side]);
  return true;
}

static constexpr int Kppkp = 36;
// Ties the number 36 to kppkp: if the class table is ever reordered, the build stops here instead
// of genLongLoss answering for another class.
static_assert(EgtbClassRows[Kppkp].name[0] == 'k' && EgtbClassRows[Kppkp].name[1] == 'p' &&
              EgtbClassRows[Kppkp].name[2] == 'p' && EgtbClassRows[Kppkp].name[3] == 'k' &&
              EgtbClassRows[Kppkp].name[4] == 'p' && EgtbClassRows[Kppkp].name[5] == 0);

bool genLongLoss(int classNumber, int side, std::uint32_t index) {
  static constexpr std::uint32_t Indices[] = {56802428, 56811076, 56849992, 56858640, 59592489, 67775659, 71071628};
  if (classNumber != Kppkp || side != 1) return false;
  for (std::uint32_t i : Indices) {
    if (i == index) return true;
  }
  return false;
}

int GenTableStore::probe(const GenBoard& board) const {
  if (board.men == 2) return 0;
  GenSlot slot = genSlotOf(board, classes);
  if (slot.classNumber == 0) return GenUnknown;
  const std::vector<std::int8_t>& data = table[slot.classNumber][slot.side];
  if (slot.index >= data.size()) return GenUnknown;
  // Asked before the byte is decoded, as no byte can hold a loss in 127, but after the size test,
  // so a table that is not loaded still gives GenUnknown.
  if (genLongLoss(slot.classNumber, slot.side, slot.index)) return genLossIn(127);
  return genValueOfByte(data[slot.index]);
}

// A compressed file whose header and index are sound and cover exactly the file and the table's positions.
static bool compressedSound(const std::string& path, std::uint32_t positions) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::unique_ptr<TbCompressedFile> context;
  // All blocks but the last are full: three blocks hold two times TbDecodeBlockSize positions plus
  // lastBlockSize. The product is formed in 64 bits.
  bool ok = tbOpenCompressed(context, file) == 0 && context->blockSize == TbDecodeBlockSize &&
            context->blockCount > 0 &&
            std::uint64_t(context->blockCount - 1) * TbDecodeBlockSize + std::uint64_t(context->lastBlockSize) == positions;
  std::fclose(file);
  std::error_code error;
  // The offset behind the last block must be the end of the file, so a file cut short or with
  // bytes added is refused.
  return ok && std::filesystem::file_size(path, error) == context->blockOffsets[context->blockCount] && !error;
}

GenFiles genTablesPresent(const std::string& directory, int classNumber, std::string& damaged) {
  int sides = (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 1 : 2;
  GenFiles state = GenFiles::Present;
  for (int side = 0; side < sides; ++side) {
    const std::uint32_t positions = EgtbClasses[classNumber].expectedSize[side];
    const std::string name = genFileName(directory, classNumber, side);
    std::error_code error;
    if (std::filesystem::exists(name, error)) {
      if (std::filesystem::file_size(name, error) == positions && !error) continue;
      damaged = name;
      return GenFiles::Damaged;
    }
    if (std::filesystem::exists(name + ".emd", error)) {
      if (compressedSound(name + ".emd", positions)) continue;
      damaged = name + ".emd";
      return GenFiles::Damaged;
    }
    // The loop goes on after a missing side, because a damaged file on the other side outranks
    // Missing.
    state = GenFiles::Missing;
  }
  return state;
}
