#include "gen_write.h"

#include <cstdio>

#include "egtb/class_table.h"
#include "egtb/writer.h"

bool genWriteTable(const std::string& directory, int classNumber, int side, const std::vector<std::int8_t>& data,
                   bool compress) {
  std::string name = genFileName(directory, classNumber, side);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  if (compress) return tbWriteCompressedFile((name + ".emd").c_str(), bytes, data.size());
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes, 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && ok;
}

void genPrintStats(const char* what, int classNumber, const GenResult& result) {
  int sides = (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 1 : 2;
  for (int t = 0; t < sides; ++t) {
    const GenTableStats& s = result.stats[t];
    std::printf("%s %s.%s: %llu legal, %llu wins, %llu draws, %llu losses, longest win %d, longest loss %d\n", what,
                EgtbClasses[classNumber].name, t == 0 ? "nbw" : "nbb", static_cast<unsigned long long>(s.legal),
                static_cast<unsigned long long>(s.wins), static_cast<unsigned long long>(s.draws),
                static_cast<unsigned long long>(s.losses), s.longestWin, s.longestLoss);
    if (s.longestWin) std::printf("  longest win: %s\n", genFen(s.longestWinBoard).c_str());
    if (s.longestLoss) std::printf("  longest loss: %s\n", genFen(s.longestLossBoard).c_str());
  }
}
