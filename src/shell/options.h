#pragma once
// The one registry of the engine's settings: each entry's name under UCI and xboard,
// its vendrake.ini key, type, range or list of values and help text. vendrake.ini,
// UCI setoption and xboard option all read it; the values live in InOut.

#include <cstdio>
#include <string>

class Engine;
class InOut;

enum class OptionId {
  Hash,
  PawnHash,
  Threads,
  Ponder,
  OwnBook,
  BookFile,
  PolyglotBook,
  BookLearning,
  NalimovPath,
  NalimovCache,
  SearchMode,
  Chess960,
  MultiPv,
  MoveOverhead,
  SkillLevel,
  LimitStrength,
  Elo,
  EvalFile,
  MinOutput,
  Debug,
  ClearHash,
};

enum class OptionType { Spin, Check, Combo, String, Button };

// A string that names files: relative ones in a configuration file read from elsewhere
// than the working directory start at that file's directory.
enum class PathKind { None, File, List };

struct OptionDesc {
  OptionId id;
  // UCI setoption and xboard option; nullptr: vendrake.ini only.
  const char* name;
  // nullptr: not in vendrake.ini.
  const char* iniKey;
  OptionType type;
  long long min = 0;
  long long max = 0;
  // Combo values, separated by blanks; the first is the fallback for an unknown one.
  const char* choices = nullptr;
  // Listed in xboard's option feature (memory, cores and egtpath set the others).
  bool xboard = false;
  // vendrake.ini: a value that is not a number leaves the setting (else the minimum).
  bool keepsOnBadNumber = false;
  const char* help = "";
  PathKind path = PathKind::None;
  // The xboard command that sets it, when not option (memory, cores, ...).
  const char* xboardCommand = nullptr;
};

// Every entry, in the order interfaces list them.
const OptionDesc* optionDescs(int& count);
const OptionDesc& descOf(OptionId id);
// By UCI or xboard name, letters in any case; nullptr when there is none.
const OptionDesc* findOption(const std::string& name);
// Its xboard name: the UCI name with blanks as underscores (interfaces split at blanks).
std::string xboardName(const OptionDesc& desc);

struct OptionValue {
  long long number = 0;  // spin, check (0 or 1), combo (the index of its value)
  std::string text;      // string
};

OptionValue optionValue(const InOut& state, OptionId id);
// As the protocols write it: "32", "true"/"false" (UCI) or "1"/"0" (xboard), a combo's
// word, a path ("" when none).
std::string shownValue(const InOut& state, const OptionDesc& desc, bool uci);
// The value a fresh engine has, before any configuration.
std::string defaultValue(const OptionDesc& desc, bool uci);

enum class OptionOrigin { Ini, Uci, Xboard };

// Reads `text` as a value of `desc` the way `origin` writes values; for vendrake.ini,
// out-of-range and unreadable values are bent to the nearest usable one (`warning` says
// how), for the protocols they are refused (false, `warning` says why).
bool parseOptionValue(const OptionDesc& desc, const std::string& text, OptionOrigin origin, const InOut& state,
                      OptionValue& value, std::string& warning);
// Stores the value; a started engine then acts on it (new table sizes, the book or
// tablebases opened again, ...). Messages of the action go to the engine's notes.
void storeOption(Engine* engine, InOut& state, const OptionDesc& desc, const OptionValue& value);

// Every setting with its key, protocol names, values, default and meaning, for --help.
void printSettingsHelp(std::FILE* out);
// "option name ..." lines of the answer to uci.
void printUciOptions(const InOut& state);
// The option="..." words of xboard's feature line, each with a blank before it.
std::string xboardOptionFeatures(const InOut& state);
