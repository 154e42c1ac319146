/*
 * Drives every engine setting from one table, whose rows give the names, type, range and help text
 * of each option. A setting comes in as text: a row is looked up, parseOptionValue checks the text
 * against it by the rules of its origin, and storeOption writes the typed value to the settings
 * and rebuilds what depends on it in a started engine. The way out is the reverse: optionValue
 * reads the field and the printers format it for UCI, xboard or the settings help. A new option
 * therefore needs a row here and a case in both optionValue and storeOption.
 */
#include "shell/options.h"

#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "search/search_helpers.h"
#include "shell/engine.h"
#include "shell/in_out.h"
#include "shell/skill.h"

namespace {

// Row order is the order of all listings. A null protocol name keeps a row out of findOption and
// of the UCI and xboard lists; a null configuration key shows as a dash in the help. The limits
// are enforced by the parsers, not by storeOption.
constexpr OptionDesc Descs[] = {
    {OptionId::Hash, "Hash", "HASH_SIZE", OptionType::Spin, 4, 256, nullptr, false, false,
     "transposition table in MB, made anew at once", PathKind::None, "memory MB"},
    {OptionId::PawnHash, nullptr, "PAWN_HASH_SIZE", OptionType::Spin, 1, 4, nullptr, false, false,
     "pawn-structure table: N times 65,536 entries of 32 bytes, so 2N MB"},
    {OptionId::Threads, "Threads", "THREADS", OptionType::Spin, 1, MaxThreads, nullptr, false, false,
     "searching threads of the strong search, at most the machine's", PathKind::None, "cores N"},
    {OptionId::Ponder, "Ponder", nullptr, OptionType::Check, 0, 1, nullptr, false, false,
     "the interface may send go ponder"},
    {OptionId::OwnBook, "OwnBook", nullptr, OptionType::Check, 0, 1, nullptr, true, false,
     "play moves from the book (UCI: on when BOOK_PATH names one)"},
    {OptionId::BookFile, "BookFile", "BOOK_PATH", OptionType::String, 0, 0, nullptr, true, false,
     "opening book: our own (mkbook makes it, learning changes it) or a Polyglot .bin, told by its content",
     PathKind::File},
    {OptionId::PolyglotBook, nullptr, "POLYGLOT_BOOK", OptionType::String, 0, 0, nullptr, false, false,
     "the same setting as BOOK_PATH, by the name Polyglot users look for; the later line holds", PathKind::File},
    {OptionId::BookLearning, "BookLearning", "BOOKLEARNING", OptionType::Check, 0, 1, nullptr, true, false,
     "let finished games change the book"},
    {OptionId::NalimovPath, "NalimovPath", "EGTB_PATH", OptionType::String, 0, 0, nullptr, false, false,
     "tablebase directories separated by , or ;, opened at once", PathKind::List, "egtpath nalimov DIRS"},
    {OptionId::NalimovCache, "NalimovCache", "EGTB_CACHE_SIZE", OptionType::Spin, 0, 2047, nullptr, true, true,
     "tablebase block cache in MB"},
    {OptionId::SearchMode, "SearchMode", "SEARCH_MODE", OptionType::Combo, 0, 1, "classic strong", true, false,
     "the search: classic, or strong (pruning, threads, its own time use)"},
    {OptionId::Chess960, "UCI_Chess960", nullptr, OptionType::Check, 0, 1, nullptr, false, false,
     "Chess960 positions, castling written as the king taking its rook (xboard: O-O, O-O-O)", PathKind::None,
     "variant fischerandom"},
    {OptionId::MultiPv, "MultiPV", "MULTI_PV", OptionType::Spin, 1, MaxLines, nullptr, true, false,
     "best lines shown per depth: in every UCI search, in xboard's analysis"},
    {OptionId::MoveOverhead, "Move Overhead", "MOVE_OVERHEAD", OptionType::Spin, 0, 5000, nullptr, true, false,
     "milliseconds kept back from every move for the interface's and the network's delays"},
    {OptionId::SkillLevel, "Skill Level", "SKILL_LEVEL", OptionType::Spin, 0, FullSkill, nullptr, true, false,
     "20 is full strength; below it the search stops at depth level + 1 and picks among four lines"},
    {OptionId::LimitStrength, "UCI_LimitStrength", "LIMIT_STRENGTH", OptionType::Check, 0, 1, nullptr, true, false,
     "play at the strength UCI_Elo names instead of Skill Level"},
    {OptionId::Elo, "UCI_Elo", "ELO", OptionType::Spin, MinElo, MaxElo, nullptr, true, false,
     "the Elo to play at with UCI_LimitStrength, on the skill ladder's scale (phalanx at 2400)"},
    {OptionId::EvalFile, "EvalFile", "EVAL_FILE", OptionType::String, 0, 0, nullptr, true, false,
     "strong mode's net: none (the hand-made evaluation), builtin, or a net file", PathKind::File},
    {OptionId::MinOutput, nullptr, "MINOUT", OptionType::Spin, INT_MIN, INT_MAX, nullptr, false, true,
     "first search depth whose thinking lines xboard gets"},
    {OptionId::Debug, nullptr, "DEBUG", OptionType::String, 0, 0, nullptr, false, false, "accepted, no effect"},
    {OptionId::ClearHash, "Clear Hash", nullptr, OptionType::Button, 0, 0, nullptr, true, false,
     "empties the hash tables"},
};

// Compares without regard to case. The casts matter because tolower is undefined for negative char
// values other than EOF.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The combo's values, in order.
int choiceCount(const OptionDesc& desc) {
  // Counts blank-separated words, so "classic strong" gives 2; a null list gives 0.
  int n = 0;
  for (const char* c = desc.choices; c && *c;) {
    while (*c == ' ') ++c;
    if (!*c) break;
    ++n;
    while (*c && *c != ' ') ++c;
  }
  return n;
}

// Walks to the word at the index: in "classic strong", 0 gives classic and 1 gives strong. An
// index past the end yields the last word, and a null list an empty string.
std::string choice(const OptionDesc& desc, long long index) {
  const char* c = desc.choices ? desc.choices : "";
  for (long long i = 0;; ++i) {
    while (*c == ' ') ++c;
    const char* end = c;
    while (*end && *end != ' ') ++end;
    if (i == index || !*end) return std::string(c, end);
    c = end;
  }
}

// The target must be an array of PathSize bytes. Longer text is cut to 4095 characters and still
// ends in a zero.
void copyPath(char* target, const std::string& value) { std::snprintf(target, PathSize, "%s", value.c_str()); }

// A signed decimal prefix, saturated; false when there is none.
bool numberPrefix(const std::string& text, long long& value) {
  // strtoll leaves end at the start of the text when it finds no digits. Trailing text is
  // tolerated here, so "64MB" reads as 64, while wholeNumber refuses it.
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str();
}

// The whole text is a decimal number.
bool wholeNumber(const std::string& text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  // An empty text also leaves end on a zero byte, so it needs its own test. strtoll skips leading
  // blanks by itself, so " 5" has to be refused explicitly.
  return !text.empty() && *end == 0 && !std::isspace(static_cast<unsigned char>(text[0]));
}

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
  // 4352 bytes hold a full path of 4095 characters and up to 256 more of wording; anything longer
  // is cut by vsnprintf.
  char text[PathSize + 256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// Lenient parsing for configuration lines: unusable text is mostly replaced by a usable value, so
// a true result can still come with a warning. False means that the setting should stay as it is.
// The row needs a configuration key, because the warnings print it.
bool parseIni(const OptionDesc& desc, const std::string& text, const InOut& state, OptionValue& value,
              std::string& warning) {
  const char* key = desc.iniKey;
  long long n = 0;
  const bool isNumber = numberPrefix(text, n);
  switch (desc.type) {
    case OptionType::Spin:
      if (!isNumber) {
        // Rows with this flag keep the current setting on a bad number; the others fall back to
        // their minimum.
        if (desc.keepsOnBadNumber) {
          warning = format("%s %s is not a number: ignored", key, text.c_str());
          value = optionValue(state, desc.id);
          return false;
        }
        warning = format("%s %s is not a number: %lld is used", key, text.c_str(), desc.min);
        value.number = desc.min;
        return true;
      }
      if (n < desc.min || n > desc.max) {
        // Out-of-range numbers move to the nearer limit: with the range 4 to 256, a hash size of
        // 1000 becomes 256 and 1 becomes 4. Numbers too big for long long arrive saturated and are
        // caught here too.
        const long long nearest = n < desc.min ? desc.min : desc.max;
        warning = format("%s %s is outside %lld..%lld: %lld is used", key, text.c_str(), desc.min, desc.max, nearest);
        n = nearest;
      }
      value.number = n;
      return true;
    case OptionType::Check:
      // Only the number 1 switches a check on. A 2 or a word gives 0 and a warning.
      value.number = isNumber && n == 1;
      if (!isNumber || (n != 0 && n != 1)) warning = format("%s %s is neither 0 nor 1: 0 is used", key, text.c_str());
      return true;
    case OptionType::Combo:
      // The first choice is the fallback when no word matches. The comparison is exact, so
      // "Strong" does not match strong.
      value.number = 0;
      for (int i = 0; i < choiceCount(desc); ++i)
        if (text == choice(desc, i)) {
          value.number = i;
          return true;
        }
      warning = format("%s %s is not one of %s: %s is used", key, text.c_str(), desc.choices, choice(desc, 0).c_str());
      return true;
    case OptionType::String:
      value.text = text;
      return true;
    case OptionType::Button:
      return true;
  }
  return false;
}

// Strict parsing for values sent by an interface: nothing is corrected, and text that does not fit
// is refused with a reason. On refusal the value is left untouched. The row needs a protocol name,
// which those returned by findOption have.
bool parseProtocol(const OptionDesc& desc, const std::string& text, OptionOrigin origin, OptionValue& value,
                   std::string& why) {
  const char* name = desc.name;
  const bool uci = origin == OptionOrigin::Uci;
  long long n = 0;
  switch (desc.type) {
    case OptionType::Spin:
      // The number must fill the whole text; n is compared with the limits only after it has been
      // read successfully.
      if (!wholeNumber(text, n) || n < desc.min || n > desc.max) {
        why = format("%s must be a number from %lld to %lld, not '%s'", name, desc.min, desc.max, text.c_str());
        return false;
      }
      value.number = n;
      return true;
    case OptionType::Check: {
      // UCI writes checks as words, xboard as digits. The match is exact, so "True" or "on" is
      // refused.
      const char* on = uci ? "true" : "1";
      const char* off = uci ? "false" : "0";
      if (text != on && text != off) {
        why = format("%s must be %s or %s, not '%s'", name, on, off, text.c_str());
        return false;
      }
      value.number = text == on;
      return true;
    }
    case OptionType::Combo: {
      std::string list;
      for (int i = 0; i < choiceCount(desc); ++i) {
        if (text == choice(desc, i)) {
          value.number = i;
          return true;
        }
        // Builds the wording for the refusal: two choices give "classic or strong", three would
        // give "a, b or c".
        list += (i == 0 ? "" : i + 1 == choiceCount(desc) ? " or " : ", ") + choice(desc, i);
      }
      why = format("%s must be %s, not '%s'", name, list.c_str(), text.c_str());
      return false;
    }
    case OptionType::String:
      // UCI writes an empty text as this word.
      if (uci && text == "<empty>") {
        value.text.clear();
        return true;
      }
      // A UCI text can be cleared only with the word tested above; from xboard an empty text is
      // accepted and clears the value.
      if (uci && text.empty()) {
        why = format("%s needs a value", name);
        return false;
      }
      value.text = text;
      return true;
    case OptionType::Button:
      return true;
  }
  return false;
}

}  // namespace

const OptionDesc* optionDescs(int& count) {
  count = static_cast<int>(std::size(Descs));
  return Descs;
}

// An id without a row falls back to the first row, so each id needs its own entry in the table.
const OptionDesc& descOf(OptionId id) {
  for (const OptionDesc& s : Descs)
    if (s.id == id) return s;
  return Descs[0];
}

const OptionDesc* findOption(const std::string& name) {
  for (const OptionDesc& s : Descs)
    if (s.name && (sameName(name, s.name) || sameName(name, xboardName(s)))) return &s;
  return nullptr;
}

// Blanks become underscores, so "Clear Hash" turns into Clear_Hash. A row without a name gives an
// empty string.
std::string xboardName(const OptionDesc& desc) {
  std::string name = desc.name ? desc.name : "";
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// Fills either the number or the text, whichever the option's type uses; options that hold no
// state return the value as constructed.
OptionValue optionValue(const InOut& state, OptionId id) {
  OptionValue v;
  switch (id) {
    case OptionId::Hash: v.number = state.hashMb; break;
    case OptionId::PawnHash: v.number = state.pawnHashMb; break;
    case OptionId::Threads: v.number = state.threads; break;
    case OptionId::Ponder: v.number = state.uciPonder; break;
    case OptionId::OwnBook: v.number = state.ownBook; break;
    // Both book options read and write the same path, so whichever is stored later holds.
    case OptionId::BookFile:
    case OptionId::PolyglotBook: v.text = state.bookPath; break;
    case OptionId::BookLearning: v.number = state.bookLearning; break;
    case OptionId::NalimovPath: v.text = state.egtbPath; break;
    case OptionId::NalimovCache: v.number = state.egtbCacheMb; break;
    // The 0 or 1 is also the index into the row's word list, so the order "classic strong" must
    // agree with this line and with the matching case in storeOption.
    case OptionId::SearchMode: v.number = state.searchMode == SearchMode::Strong; break;
    case OptionId::Chess960: v.number = state.chess960; break;
    case OptionId::MultiPv: v.number = state.multiPv; break;
    case OptionId::MoveOverhead: v.number = state.moveOverheadMs; break;
    case OptionId::SkillLevel: v.number = state.skillLevel; break;
    case OptionId::LimitStrength: v.number = state.limitStrength; break;
    case OptionId::Elo: v.number = state.elo; break;
    case OptionId::EvalFile: v.text = state.evalFile; break;
    case OptionId::MinOutput: v.number = state.minOutputDepth; break;
    case OptionId::Debug:
    case OptionId::ClearHash: break;
  }
  return v;
}

namespace {

std::string shown(const OptionDesc& desc, const OptionValue& v, bool uci) {
  switch (desc.type) {
    case OptionType::Spin: return std::to_string(v.number);
    case OptionType::Check: return uci ? (v.number ? "true" : "false") : (v.number ? "1" : "0");
    case OptionType::Combo: return choice(desc, v.number);
    case OptionType::String: return v.text;
    case OptionType::Button: return "";
  }
  return "";
}

}  // namespace

std::string shownValue(const InOut& state, const OptionDesc& desc, bool uci) {
  return shown(desc, optionValue(state, desc.id), uci);
}

std::string defaultValue(const OptionDesc& desc, bool uci) {
  // Defaults are read from an untouched settings object built on the first call, so the member
  // initialisers of InOut are their only source and changed settings never show here.
  static const InOut fresh;
  return shownValue(fresh, desc, uci);
}

// The settings passed in are needed only for configuration lines, where a bad number may keep the
// current value. The message is cleared first, so text from an earlier call cannot linger.
bool parseOptionValue(const OptionDesc& desc, const std::string& text, OptionOrigin origin, const InOut& state,
                      OptionValue& value, std::string& warning) {
  warning.clear();
  if (origin == OptionOrigin::Ini) return parseIni(desc, text, state, value, warning);
  return parseProtocol(desc, text, origin, value, warning);
}

// Expects a value that parseOptionValue has already checked. Without a started engine it only
// records the setting; with one it also rebuilds or reopens what depends on it. Fields are written
// before those calls, which receive the engine but not the new value.
void storeOption(Engine* engine, InOut& state, const OptionDesc& desc, const OptionValue& v) {
  const int n = static_cast<int>(v.number);
  // The null test comes first because callers may pass no engine at all.
  const bool acts = engine && engine->started;
  switch (desc.id) {
    case OptionId::Hash:
      // Sending the same size again to a started engine returns early, so the table and its
      // contents are not thrown away for nothing.
      if (static_cast<unsigned>(n) == state.hashMb && acts) return;
      state.hashMb = static_cast<unsigned>(n);
      if (acts) makeHashTable(*engine);
      return;
    case OptionId::PawnHash:
      state.pawnHashMb = static_cast<unsigned>(n);
      if (acts) makePawnTable(*engine);
      return;
    // The table's limit does not know the machine, so the count is clamped again: 16 asked for on
    // 8 hardware threads is stored as at most 8, and that is what later listings show.
    case OptionId::Threads: state.threads = clampThreads(n); return;
    case OptionId::Ponder: state.uciPonder = n; return;
    case OptionId::OwnBook: state.ownBook = n; return;
    case OptionId::BookFile:
    case OptionId::PolyglotBook:
      copyPath(state.bookPath, v.text);
      if (acts) openBookFile(*engine);
      return;
    case OptionId::BookLearning: state.bookLearning = n; return;
    case OptionId::NalimovPath:
      copyPath(state.egtbPath, v.text);
      if (acts) openTablebases(*engine);
      return;
    case OptionId::NalimovCache:
      if (static_cast<unsigned>(n) == state.egtbCacheMb && acts) return;
      state.egtbCacheMb = static_cast<unsigned>(n);
      // A new cache size matters at once only if tablebases are open; otherwise it is just
      // recorded.
      if (acts && engine->tables) openTablebases(*engine);
      return;
    case OptionId::SearchMode: state.searchMode = n ? SearchMode::Strong : SearchMode::Classic; return;
    case OptionId::Chess960: state.chess960 = n; return;
    case OptionId::MultiPv: state.multiPv = n; return;
    case OptionId::MoveOverhead: state.moveOverheadMs = n; return;
    case OptionId::SkillLevel: state.skillLevel = n; return;
    case OptionId::LimitStrength: state.limitStrength = n; return;
    case OptionId::Elo: state.elo = n; return;
    case OptionId::EvalFile:
      copyPath(state.evalFile, v.text);
      if (acts) loadNetwork(*engine);
      return;
    case OptionId::MinOutput: state.minOutputDepth = n; return;
    case OptionId::Debug: return;
    // A button has no field to store, so before the engine has started this does nothing.
    case OptionId::ClearHash:
      if (acts) clearHashTables(*engine);
      return;
  }
}

void printUciOptions(const InOut& state) {
  for (const OptionDesc& s : Descs) {
    if (!s.name) continue;
    // The value printed as the default is the one in the given settings, so what the configuration
    // changed is what the interface sees.
    const std::string value = shownValue(state, s, true);
    switch (s.type) {
      case OptionType::Spin:
        std::printf("option name %s type spin default %s min %lld max %lld\n", s.name, value.c_str(), s.min, s.max);
        break;
      case OptionType::Check: std::printf("option name %s type check default %s\n", s.name, value.c_str()); break;
      case OptionType::String:
        // An empty text is written as the word that parseProtocol turns back into an empty string.
        std::printf("option name %s type string default %s\n", s.name, value.empty() ? "<empty>" : value.c_str());
        break;
      case OptionType::Combo: {
        std::string vars;
        // Gives " var classic var strong"; the leading blank of each part separates it from the
        // default before it.
        for (int i = 0; i < choiceCount(s); ++i) vars += " var " + choice(s, i);
        std::printf("option name %s type combo default %s%s\n", s.name, value.c_str(), vars.c_str());
        break;
      }
      case OptionType::Button: std::printf("option name %s type button\n", s.name); break;
    }
  }
}

// Returns the option features as one string in which each begins with a blank, so it can follow
// other features on a line. Only rows that have a name and are marked for xboard take part.
std::string xboardOptionFeatures(const InOut& state) {
  std::string out;
  for (const OptionDesc& s : Descs) {
    if (!s.name || !s.xboard) continue;
    const std::string name = xboardName(s), value = shownValue(state, s, false);
    switch (s.type) {
      case OptionType::Spin:
        out += format(" option=\"%s -spin %s %lld %lld\"", name.c_str(), value.c_str(), s.min, s.max);
        break;
      case OptionType::Check: out += format(" option=\"%s -check %s\"", name.c_str(), value.c_str()); break;
      case OptionType::String: out += format(" option=\"%s -file %s\"", name.c_str(), value.c_str()); break;
      case OptionType::Combo: {
        std::string list;
        // The star marks the current choice: with strong selected the list reads "classic ///
        // *strong".
        for (int i = 0; i < choiceCount(s); ++i)
          list += (i ? " /// " : "") + std::string(choice(s, i) == value ? "*" : "") + choice(s, i);
        out += format(" option=\"%s -combo %s\"", name.c_str(), list.c_str());
        break;
      }
      case OptionType::Button: out += format(" option=\"%s -button\"", name.c_str()); break;
    }
  }
  return out;
}

namespace {

std::string valuesOf(const OptionDesc& s) {
  switch (s.type) {
    case OptionType::Spin:
      // A minimum of INT_MIN marks a row without a real range, which is described in words instead
      // of by its limits.
      return s.min == INT_MIN ? std::string("any number") : format("%lld to %lld", s.min, s.max);
    case OptionType::Check: return "0 or 1 (UCI: false or true)";
    case OptionType::Combo: {
      std::string list;
      for (int i = 0; i < choiceCount(s); ++i) list += (i ? " or " : "") + choice(s, i);
      return list;
    }
    case OptionType::String: return s.path == PathKind::List ? "directories" : s.path == PathKind::File ? "a file" : "a word";
    case OptionType::Button: return "a button";
  }
  return "";
}

}  // namespace

void printSettingsHelp(std::FILE* out) {
  for (const OptionDesc& s : Descs) {
    std::string names;
    // Joins the ways to reach the setting: Hash gives "UCI Hash, xboard memory MB", Move Overhead
    // gives "UCI Move Overhead, xboard option Move_Overhead". A dedicated xboard command takes
    // precedence over the generic option.
    if (s.name) names += std::string("UCI ") + s.name;
    if (s.xboardCommand) names += std::string(names.empty() ? "" : ", ") + "xboard " + s.xboardCommand;
    else if (s.name && s.xboard) names += ", xboard option " + xboardName(s);
    // Buttons have no default, and the empty string drops that part from the line. For HASH_SIZE
    // the result is "4 to 256, default 32".
    std::string value = s.type == OptionType::Button ? "" : defaultValue(s, false);
    // An empty default text is shown as a word, since otherwise the line would look as if there
    // were no default.
    if (s.type == OptionType::String && value.empty()) value = "none";
    const std::string line = valuesOf(s) + (value.empty() ? "" : ", default " + value);
    std::fprintf(out, "  %-17s %s\n", s.iniKey ? s.iniKey : "-", line.c_str());
    std::fprintf(out, "      %s\n", s.help);
    if (!names.empty()) std::fprintf(out, "      %s\n", names.c_str());
  }
}
