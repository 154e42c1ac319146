/*
 * Converts between the generator's 16-bit values and the one byte a position takes in a table
 * file, and holds finished tables in memory by class and side. Loading tries a plain file first
 * and a compressed one second, and fills the store only once each side the class needs has its
 * expected size; probing then maps a board to a slot and decodes the byte there. Checking the
 * files on disk is separate and leaves the store alone: it goes from size or header to the sum
 * file, and to decoding the blocks where a compressed file has no readable sum.
 */
#include "gen_values.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "egtb/class_table.h"
#include "egtb/compressed.h"

// Byte 0 means a draw and 127 no position, so a win in 127, which the formula would put on 0,
// takes -128, and a loss in 126 takes -127. A win in 1 becomes 126 and a mate on the board (n = 0)
// becomes -126. On false `byte` is left as it was.
bool genByteOf(int value, std::int8_t& byte) {
  if (value == 0) {
    byte = 0;
    return true;
  }
  int n = genMoves(value);
  if (value > 0) {
    // GenUnknown is positive as well, but its n is 0, so it is refused here instead of becoming
    // 127.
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
  // The two special bytes are tested before the sign, as the loss formula would turn -127 into n =
  // -1.
  if (byte == -128) return genWinIn(127);
  if (byte == -127) return genLossIn(126);
  if (byte > 0) return genWinIn(127 - byte);
  return genLossIn(byte + 126);
}

bool GenTableStore::has(int classNumber) const {
  // A symmetric class is complete with side 0 alone.
  bool symmetric = EgtbClasses[classNumber].flags & EgtbSymmetric;
  return !table[classNumber][0].empty() && (symmetric || !table[classNumber][1].empty());
}

std::string genFileName(const std::string& directory, int classNumber, int side) {
  std::string name = EgtbClasses[classNumber].name;
  name += side == 0 ? ".nbw" : ".nbb";
  return directory.empty() ? name : directory + "/" + name;
}

// Decodes every block of a compressed file into `data` (or only checks them
// with none), the blocks spread over the tasks of `workers`; false when the
// file is missing or broken.
static bool decodeCompressed(const std::string& path, std::vector<std::int8_t>* data, const GenWorkers& workers) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::unique_ptr<TbCompressedFile> context;
  const bool sound = tbOpenCompressed(context, file) == 0 && context->blockSize == TbDecodeBlockSize &&
                     context->blockCount > 0;
  std::fclose(file);
  if (!sound) return false;
  const auto blocks = static_cast<std::size_t>(context->blockCount);
  // Blocks before the last are full: three blocks, the last of 100 bytes, give 2 *
  // TbDecodeBlockSize + 100. The size is fixed before the tasks start, so each can copy into its
  // own stretch without a lock.
  if (data) data->resize((blocks - 1) * TbDecodeBlockSize + static_cast<std::size_t>(context->lastBlockSize));
  const std::size_t tasks = std::min<std::size_t>(blocks, workers.pool ? 4 * workers.pool->threads.size() : 1);
  std::atomic<bool> ok{true};
  genRunTasks(workers, tasks, [&](std::size_t k) {
    // Each task has its own handle, since a shared one would have a single read position for all
    // threads.
    std::FILE* own = std::fopen(path.c_str(), "rb");
    std::unique_ptr<TbDecoder> decoder;
    // Clearing `ok` also keeps the loop below from running, so a null handle or decoder is never
    // used there.
    if (!own || tbCreateDecoder(decoder) != 0) ok = false;
    std::vector<std::uint8_t> block(TbDecodeBlockSize + TbOutputSlack);
    // Integer division splits the blocks without gaps or overlap: 10 blocks in 4 tasks give 0-1,
    // 2-4, 5-6 and 7-9. A failure in one task stops the others at their next block.
    for (std::size_t b = blocks * k / tasks; ok && b < blocks * (k + 1) / tasks; ++b) {
      if (tbDecodeBlock(*decoder, *context, own, static_cast<unsigned>(b), block.data()) != 0) {
        ok = false;
      } else if (data) {
        const int length = tbBlockLength(*context, static_cast<unsigned>(b));
        std::memcpy(data->data() + b * TbDecodeBlockSize, block.data(), static_cast<std::size_t>(length));
      }
    }
    if (own) std::fclose(own);
  });
  return ok;
}

bool GenTableStore::load(const std::string& directory, int classNumber, std::string* failed, const GenWorkers& workers) {
  int sides = (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 1 : 2;
  std::vector<std::int8_t> data[2];
  for (int side = 0; side < sides; ++side) {
    std::string name = genFileName(directory, classNumber, side);
    std::uint32_t size = EgtbClasses[classNumber].expectedSize[side];
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file) {
      // Asking for one byte more than expected exposes a file that is too long: `got` is then size
      // + 1 and the check below fails.
      data[side].resize(size + 1);
      size_t got = std::fread(data[side].data(), 1, size + 1, file);
      std::fclose(file);
      data[side].resize(got);
    } else if (name += ".emd"; !decodeCompressed(name, &data[side], workers)) {
      // A decode that fails midway has already resized the vector, which could pass the size check
      // with incomplete contents.
      data[side].clear();
    }
    if (data[side].size() != size) {
      if (failed) *failed = name;
      return false;
    }
  }
  // Moved in only after both sides have passed, so a failed load leaves the store's earlier tables
  // in place.
  for (int side = 0; side < sides; ++side) table[classNumber][side] = std::move(data[side]);
  return true;
}

void GenTableStore::release(int classNumber) {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  for (auto& t : table[classNumber]) std::vector<std::int8_t>().swap(t);
}

static constexpr int Kppkp = 36;
// genLongLoss depends on this class number, so a reordered class table must stop the build.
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
  // A table that is not loaded is empty, so any index ends here, before the long losses are
  // considered.
  if (slot.index >= data.size()) return GenUnknown;
  // The generator stores -127 for these positions, which would decode as a loss in 126.
  if (genLongLoss(slot.classNumber, slot.side, slot.index)) return genLossIn(127);
  return genValueOfByte(data[slot.index]);
}

// A compressed file whose header and index are sound and cover exactly the file and the table's positions.
static bool compressedSound(const std::string& path, std::uint32_t positions) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::unique_ptr<TbCompressedFile> context;
  bool ok = tbOpenCompressed(context, file) == 0 && context->blockSize == TbDecodeBlockSize &&
            context->blockCount > 0 &&
            std::uint64_t(context->blockCount - 1) * TbDecodeBlockSize + std::uint64_t(context->lastBlockSize) == positions;
  std::fclose(file);
  std::error_code error;
  // The entry after the last block's offset is where the file must end, so both a cut file and
  // trailing bytes fail. `ok` comes first because the context may not exist otherwise.
  return ok && std::filesystem::file_size(path, error) == context->blockOffsets[context->blockCount] && !error;
}

std::string genSumName(const std::string& tableFile) { return tableFile + ".sum"; }

// A 64-bit sum of a file's bytes and its length; false when it cannot be read.
static bool sumOf(const std::string& path, std::uint64_t& sum, std::uint64_t& length) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::vector<unsigned char> buffer(1 << 20);
  // Starts from the FNV-1a offset basis and uses its prime, but takes eight bytes at a time in the
  // machine's byte order, so sums agree only between machines of the same order.
  sum = 0xcbf29ce484222325u;
  length = 0;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
    std::size_t i = 0;
    for (; i + 8 <= got; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, buffer.data() + i, 8);
      sum = (sum ^ word) * 0x100000001b3u;
      // Multiplication carries changes only upwards; the shift brings high bits back down.
      sum ^= sum >> 29;
    }
    // Bytes left over at the end go in singly: a 20-byte file gives two words and four bytes.
    for (; i < got; ++i) sum = (sum ^ buffer[i]) * 0x100000001b3u;
    length += got;
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool genWriteSum(const std::string& tableFile) {
  std::uint64_t sum, length;
  if (!sumOf(tableFile, sum, length)) return false;
  const std::string name = genSumName(tableFile), partial = name + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  bool ok = file && std::fprintf(file, "vendrake-tbgen sum %016llx length %llu\n", static_cast<unsigned long long>(sum),
                                 static_cast<unsigned long long>(length)) > 0;
  // The close comes before `ok` in the condition, so the file is closed even after a failed write,
  // and an error in flushing it counts too.
  ok = file && std::fclose(file) == 0 && ok;
  ok = ok && std::rename(partial.c_str(), name.c_str()) == 0;
  if (!ok) std::remove(partial.c_str());
  return ok;
}

// Whether a table file matches its sum file: 1 it does, 0 it does not, -1 there is none (or it cannot be read).
static int matchesSum(const std::string& tableFile) {
  std::FILE* file = std::fopen(genSumName(tableFile).c_str(), "r");
  if (!file) return -1;
  unsigned long long want = 0, wantLength = 0;
  const bool read = std::fscanf(file, "vendrake-tbgen sum %llx length %llu", &want, &wantLength) == 2;
  std::fclose(file);
  // An unreadable sum file counts as none, so the caller falls back to its other checks.
  if (!read) return -1;
  std::uint64_t sum, length;
  return sumOf(tableFile, sum, length) && sum == want && length == wantLength ? 1 : 0;
}

GenFiles genTablesPresent(const std::string& directory, int classNumber, std::string& damaged,
                          GenFilesChecked* checked, const GenWorkers& workers) {
  int sides = (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 1 : 2;
  GenFiles state = GenFiles::Present;
  for (int side = 0; side < sides; ++side) {
    const std::uint32_t positions = EgtbClasses[classNumber].expectedSize[side];
    const std::string name = genFileName(directory, classNumber, side);
    std::error_code error;
    std::string found;
    bool sound = false;
    if (std::filesystem::exists(name, error)) {
      found = name;
      sound = std::filesystem::file_size(name, error) == positions && !error;
    } else if (std::filesystem::exists(name + ".emd", error)) {
      found = name + ".emd";
      sound = compressedSound(found, positions);
    } else {
      state = GenFiles::Missing;
      // The search goes on after a missing side, because damage in a later one takes precedence
      // over Missing.
      continue;
    }
    if (sound && checked) {
      const int sum = matchesSum(found);
      if (sum >= 0) {
        sound = sum == 1;
        ++checked->bySum;
      } else if (found.size() > 4 && found.compare(found.size() - 4, 4, ".emd") == 0) {
        // With no vector given, the blocks are decoded only to see that they can be.
        sound = decodeCompressed(found, nullptr, workers);
        ++checked->byDecoding;
      } else {
        // A plain file without a sum has nothing more to compare, so its matching size stands.
        ++checked->bySize;
      }
    }
    if (!sound) {
      damaged = found;
      return GenFiles::Damaged;
    }
  }
  return state;
}
