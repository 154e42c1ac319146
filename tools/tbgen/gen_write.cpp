#include "gen_write.h"

#include <cstdio>

#include "egtb/class_table.h"
#include "egtb/writer.h"

// The file is written under a temporary name and renamed when complete, so
// that a run stopped while writing leaves no partial table under a table's name.
bool genWriteTable(const std::string& directory, int classNumber, int side, const std::vector<std::int8_t>& data,
                   bool compress, const GenWorkers& workers) {
  const std::string name = genFileName(directory, classNumber, side) + (compress ? ".emd" : "");
  const std::string partial = name + ".partial";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  bool ok;
  if (compress) {
    const TbRunTasks run = [&](std::size_t count, const std::function<void(std::size_t)>& task) {
      genRunTasks(workers, count, task);
    };
    ok = tbWriteCompressedFile(partial.c_str(), bytes, data.size(), 13, run);
  } else {
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    ok = file && std::fwrite(bytes, 1, data.size(), file) == data.size();
    ok = file && std::fclose(file) == 0 && ok;
  }
  // The sum goes first, so that no table stands beside the sum of an earlier one.
  std::remove(genSumName(name).c_str());
  ok = ok && std::rename(partial.c_str(), name.c_str()) == 0;
  if (!ok) std::remove(partial.c_str());
  // Without its sum a rerun still checks the table, only more slowly.
  if (ok) genWriteSum(name);
  return ok;
}

void genPrintStats(const char* what, int classNumber, const GenResult& result) {
  int sides = (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 1 : 2;
  for (int t = 0; t < sides; ++t) {
    const GenTableStats& s = result.stats[t];
    std::printf("%s %s.%s: %llu legal, %llu wins, %llu draws, %llu losses, longest win %d, longest loss %d\n", what,
                EgtbClasses[classNumber].name, t == 0 ? "nbw" : "nbb", static_cast<unsigned long long>(s.legal),
                static_cast<unsigned long long>(s.wins), static_cast<unsigned long long>(s.draws),
                static_cast<unsigned long long>(s.losses), s.longestWin, s.longestLoss);
    // A length of 0 means there is no longest win to show, so its board is not printed.
    if (s.longestWin) std::printf("  longest win: %s\n", genFen(s.longestWinBoard).c_str());
    if (s.longestLoss) std::printf("  longest loss: %s\n", genFen(s.longestLossBoard).c_str());
  }
}
