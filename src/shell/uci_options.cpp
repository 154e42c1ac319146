/*
 * Prints the UCI option list and carries out setoption, both driven by one table of names, kinds
 * and ranges. A setoption line is split into name and value, matched against the table and checked
 * by kind; only then does apply() store the value and rebuild whatever depends on it. Ponder and
 * OwnBook live in the caller's UciSettings, the other values in the global inOut. Since apply()
 * replaces the global hash table and tablebases, no search may be using them at that moment.
 */
#include "shell/uci_options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "egtb/tablebases.h"
#include "eval/pawn_table.h"
#include "search/search_helpers.h"
#include "search/trans_table.h"
#include "shell/in_out.h"

namespace {

enum class OptionKind { Spin, Check, Text, Button, Combo };
enum class OptionId {
  Hash, Ponder, OwnBook, BookFile, BookLearning, NalimovPath, NalimovCache, SearchMode, Threads, EvalFile,
  ClearHash
};

// The bounds are inclusive and are checked only for Spin. Check and Combo values arrive as 0 or 1
// from their words, and Text and Button leave both bounds unused.
struct UciOption {
  const char* name;
  OptionKind kind;
  OptionId id;
  int min;
  int max;
};

constexpr UciOption Options[] = {
    {"Hash", OptionKind::Spin, OptionId::Hash, 4, 256},
    {"Ponder", OptionKind::Check, OptionId::Ponder, 0, 1},
    {"OwnBook", OptionKind::Check, OptionId::OwnBook, 0, 1},
    {"BookFile", OptionKind::Text, OptionId::BookFile, 0, 0},
    {"BookLearning", OptionKind::Check, OptionId::BookLearning, 0, 1},
    {"NalimovPath", OptionKind::Text, OptionId::NalimovPath, 0, 0},
    {"NalimovCache", OptionKind::Spin, OptionId::NalimovCache, 1, 2047},
    {"SearchMode", OptionKind::Combo, OptionId::SearchMode, 0, 1},
    {"Threads", OptionKind::Spin, OptionId::Threads, 1, MaxThreads},
    {"EvalFile", OptionKind::Text, OptionId::EvalFile, 0, 0},
    {"Clear Hash", OptionKind::Button, OptionId::ClearHash, 0, 0},
};

// UCI writes an empty text as this word.
constexpr const char* Empty = "<empty>";

// An unset path must still print as a word, because the option line would otherwise end after
// "default".
const char* text(const char* path) { return path[0] ? path : Empty; }

// Reads the live setting, so the printed default follows earlier changes. For SearchMode 1 means
// strong, the same coding that setUciOption hands to apply().
int number(const UciSettings& s, OptionId id) {
  switch (id) {
    case OptionId::Hash: return static_cast<int>(inOut.hashMb);
    case OptionId::Ponder: return s.ponder;
    case OptionId::OwnBook: return s.ownBook;
    case OptionId::BookLearning: return inOut.bookLearning;
    case OptionId::NalimovCache: return static_cast<int>(inOut.egtbCacheMb);
    case OptionId::SearchMode: return inOut.searchMode == SearchMode::Strong;
    case OptionId::Threads: return inOut.threads;
    // Text and Button options have no number; printUciOptions doesn't ask for one.
    default: return 0;
  }
}

// Compares without regard to case, so "hash" finds "Hash"; blanks inside the name must match
// exactly.
bool sameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The target must hold PathSize bytes. A longer value is cut to PathSize - 1 characters and still
// terminated, and the word <empty> clears the path.
void copyPath(char* target, const std::string& value) {
  const std::string v = value == Empty ? "" : value;
  std::snprintf(target, PathSize, "%s", v.c_str());
}

// Closes the old set before opening another with the current path and cache size. With no path the
// pointer stays null, which is how the rest of the code here sees that no tablebases are open.
void openTablebases() {
  delete tablebases;
  tablebases = nullptr;
  if (inOut.egtbPath[0]) tablebases = new Tablebases(inOut.egtbPath, inOut.egtbCacheMb, false);
  if (tablebases) std::printf("info string tablebases for up to %d men\n", tablebases->maxMen);
}

void apply(UciSettings& s, const UciOption& o, int n, const std::string& value) {
  switch (o.id) {
    case OptionId::Hash:
      // Setting the same size again keeps the table and its contents; a new size starts with a new
      // table.
      if (static_cast<unsigned>(n) == inOut.hashMb) return;
      inOut.hashMb = static_cast<unsigned>(n);
      delete transTable;
      transTable = new TransTable(inOut.hashMb, false);
      return;
    case OptionId::Ponder: s.ponder = n != 0; return;
    case OptionId::OwnBook: s.ownBook = n != 0; return;
    case OptionId::BookLearning: inOut.bookLearning = n; return;
    case OptionId::BookFile:
      copyPath(inOut.bookPath, value);
      // The old book is closed first in every case, so an empty path simply leaves no book open.
      close(openingBook);
      if (inOut.bookPath[0] && open(openingBook, inOut.bookPath) != 0)
        std::printf("info string Can't open book file %s\n", inOut.bookPath);
      return;
    case OptionId::NalimovPath:
      copyPath(inOut.egtbPath, value);
      openTablebases();
      return;
    case OptionId::NalimovCache:
      if (static_cast<unsigned>(n) == inOut.egtbCacheMb) return;
      inOut.egtbCacheMb = static_cast<unsigned>(n);
      // The cache size is given when the tablebases are constructed, so a change means reopening
      // them. When none are open, the stored size waits for the next NalimovPath.
      if (tablebases) openTablebases();
      return;
    case OptionId::SearchMode: inOut.searchMode = n ? SearchMode::Strong : SearchMode::Classic; return;
    case OptionId::Threads: inOut.threads = clampThreads(n); return;
    case OptionId::EvalFile:
      copyPath(inOut.evalFile, value);
      applyEvalFile(true);
      return;
    case OptionId::ClearHash:
      if (transTable) clear(*transTable);
      if (pawnTable) clear(*pawnTable);
      return;
  }
}

}  // namespace

void printUciOptions(const UciSettings& s) {
  for (const UciOption& o : Options) {
    switch (o.kind) {
      case OptionKind::Spin:
        std::printf("option name %s type spin default %d min %d max %d\n", o.name, number(s, o.id), o.min, o.max);
        break;
      case OptionKind::Check:
        std::printf("option name %s type check default %s\n", o.name, number(s, o.id) ? "true" : "false");
        break;
      case OptionKind::Text:
        // Any Text option other than BookFile and EvalFile prints the tablebase path, so a new one
        // needs its own case here.
        std::printf("option name %s type string default %s\n", o.name,
                    text(o.id == OptionId::BookFile ? inOut.bookPath
                                                    : (o.id == OptionId::EvalFile ? inOut.evalFile : inOut.egtbPath)));
        break;
      case OptionKind::Button: std::printf("option name %s type button\n", o.name); break;
      case OptionKind::Combo:
        std::printf("option name %s type combo default %s var classic var strong\n", o.name,
                    number(s, o.id) ? "strong" : "classic");
        break;
    }
  }
}

// A bad name or value prints an info string and returns before apply(), leaving the settings as
// they were. "name Hash value 64" is cut into "Hash" and "64".
void setUciOption(UciSettings& s, const std::string& arguments) {
  // name <words> [value <words>]; names may hold blanks, values too (paths).
  const std::size_t nameAt = arguments.find("name ");
  if (nameAt == std::string::npos) {
    std::printf("info string setoption needs a name\n");
    return;
  }
  std::string name = arguments.substr(nameAt + 5), value;
  const std::size_t valueAt = name.find(" value");
  if (valueAt != std::string::npos) {
    value = name.substr(valueAt + 6);
    name.erase(valueAt);
    // When the value is nothing but blanks, the search gives npos and the whole text is erased.
    value.erase(0, value.find_first_not_of(' '));
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!value.empty() && value.back() == ' ') value.pop_back();
  for (const UciOption& o : Options) {
    if (!sameName(name, o.name)) continue;
    int n = 0;
    if (o.kind == OptionKind::Spin) {
      char* end = nullptr;
      const long v = std::strtol(value.c_str(), &end, 10);
      // Trailing characters fail as well as a bad range: for Hash, "64x" stops at the x and 300
      // exceeds 256. A number too big for long is saturated by strtol and so fails the range test
      // too.
      if (value.empty() || *end != 0 || v < o.min || v > o.max) {
        std::printf("info string %s must be a number from %d to %d, not '%s'\n", o.name, o.min, o.max, value.c_str());
        return;
      }
      n = static_cast<int>(v);
    } else if (o.kind == OptionKind::Check) {
      if (value != "true" && value != "false") {
        std::printf("info string %s must be true or false, not '%s'\n", o.name, value.c_str());
        return;
      }
      n = value == "true";
    } else if (o.kind == OptionKind::Combo) {
      if (value != "classic" && value != "strong") {
        std::printf("info string %s must be classic or strong, not '%s'\n", o.name, value.c_str());
        return;
      }
      n = value == "strong";
    } else if (o.kind == OptionKind::Text && value.empty()) {
      // A path is cleared with the word <empty>, not by leaving the value out.
      std::printf("info string %s needs a value\n", o.name);
      return;
    }
    // A Button reaches this with n at 0 and any value ignored.
    apply(s, o, n, value);
    return;
  }
  std::printf("info string No such option: %s\n", name.c_str());
}
