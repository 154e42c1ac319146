#pragma once
// Values of the generator on the tablebases' 16-bit scale (0 draw, 32767 - n
// mate in n, n - 32766 mated in n) and the one-byte file encoding.

#include <cstdint>
#include <string>
#include <vector>

#include "gen_board.h"
#include "gen_pool.h"

constexpr int GenUnknown = 32767;
constexpr std::int8_t GenImpossibleByte = 127;

constexpr int genWinIn(int n) { return 32767 - n; }
constexpr int genLossIn(int n) { return n - 32766; }
constexpr bool genIsWin(int v) { return v > 0 && v != GenUnknown; }
constexpr bool genIsLoss(int v) { return v < 0; }
constexpr int genMoves(int v) { return v > 0 ? 32767 - v : v + 32766; }

// The value for the side that moved into a position of value `child`.
constexpr int genBackUp(int child) {
  return child == 0 ? 0 : child < 0 ? genWinIn(genMoves(child) + 1) : genLossIn(genMoves(child));
}

// Byte of a value: win in n as 127 - n (-128 for 127), loss in n as n - 126
// (-127 for 126), draw 0. Values beyond that range do not fit.
bool genByteOf(int value, std::int8_t& byte);
int genValueOfByte(std::int8_t byte);

// The seven kppkp positions, Black to move, lost in 127 moves: no byte holds
// that, so the engine answers them without reading the table.
bool genLongLoss(int classNumber, int side, std::uint32_t index);

// Finished tables the generator reads for conversions, by class and table side.
class GenTableStore {
 public:
  std::vector<std::int8_t> table[EgtbClassCount + 1][2];
  GenClassMap classes;

  bool has(int classNumber) const;
  // Reads a class's files (plain or compressed, blocks decoded by the tasks of
  // `workers`) from `directory`; false when one is missing or cannot be read
  // whole, its name then in `failed` if given.
  bool load(const std::string& directory, int classNumber, std::string* failed = nullptr,
            const GenWorkers& workers = {});
  // Lets a class's tables go.
  void release(int classNumber);
  // Value of a position for its side to move; bare kings are a draw.
  // GenUnknown when the table is not there.
  int probe(const GenBoard& board) const;
};

std::string genFileName(const std::string& directory, int classNumber, int side);

enum class GenFiles { Missing, Present, Damaged };
// How the files found were checked: against the sum written beside them, or
// (none there) by their size and, compressed, that every block decodes.
struct GenFilesChecked {
  int bySum = 0;
  int byDecoding = 0;
  int bySize = 0;
};
// Whether every file of a class is in `directory`: plain of the expected size,
// or compressed with a sound header and index that cover the whole file and
// the expected positions; with `checked`, also matching its sum file or
// (without one) decoding block by block, the work spread over `workers`.
// Damaged names the first file that is there but not sound (`damaged` holds its name).
GenFiles genTablesPresent(const std::string& directory, int classNumber, std::string& damaged,
                          GenFilesChecked* checked = nullptr, const GenWorkers& workers = {});

// The sum file of a table file: its name, and writing it for the file as it is.
std::string genSumName(const std::string& tableFile);
bool genWriteSum(const std::string& tableFile);
