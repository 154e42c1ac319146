/*
 * Keeps the tunable search numbers in one table, built from the defaults and then the
 * environment's overrides on first use. tuned() indexes it by the Tune value, so the rows must
 * stand in the enum's order.
 */
#include "search/search_params.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// name, value, min, max, step. scripts/spsa.py reads and rewrites these lines.
constexpr TuneParam Defaults[] = {
    {"ReverseFutilityMargin", 90, 40, 160, 8},
    {"RazorMargin1", 250, 100, 400, 20},
    {"RazorMargin2", 350, 150, 550, 25},
    {"RazorMargin3", 450, 200, 700, 30},
    {"FutilityBase", 80, 0, 200, 10},
    {"FutilityPerPly", 90, 40, 160, 8},
    {"LmrBase", 75, 0, 200, 10},
    {"LmrDivisor", 225, 120, 400, 15},
    {"LmrHistoryDivisor", 6000, 2000, 16000, 600},
    {"LateMoveBase", 3, 1, 8, 1},
    {"NullBase", 3, 2, 5, 1},
    {"NullDepthDivisor", 4, 2, 8, 1},
    {"NullMarginDivisor", 200, 80, 400, 20},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(Defaults) == static_cast<std::size_t>(Tune::Count));

using Table = std::array<TuneParam, std::size(Defaults)>;

Table makeTable() {
  Table table;
  std::copy(std::begin(Defaults), std::end(Defaults), table.begin());
  if (const char* text = std::getenv("VENDRAKE_TUNE")) applyTuning(table.data(), text);
  return table;
}

}  // namespace

const TuneParam* tuneTable() {
  // Initialisation of a local static runs once even when several threads arrive together; later
  // changes to the environment have no effect.
  static const Table table = makeTable();
  return table.data();
}

// The table must have as many entries as Defaults. "NullBase=9" is clamped to 5, and a repeated
// name takes its last valid value.
void applyTuning(TuneParam* table, const char* text) {
  std::string all(text);
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = item.substr(0, eq);
    char* stop = nullptr;
    const long value = std::strtol(item.c_str() + eq + 1, &stop, 10);
    // An item with no digits, or with anything after the number, is skipped whole: "LmrBase=90x"
    // changes nothing.
    if (stop == item.c_str() + eq + 1 || *stop != '\0') continue;
    for (std::size_t i = 0; i < std::size(Defaults); ++i)
      if (name == table[i].name) table[i].value = static_cast<int>(std::clamp<long>(value, table[i].min, table[i].max));
  }
}
