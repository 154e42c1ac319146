/*
 * Turns the program's arguments into a CommandLine that tells the caller what to start or with
 * which status to exit. A first word of bench goes to a parser of its own; otherwise each argument
 * is looked up in the Options table. Help and version text is printed here, and the caller gets an
 * Exit action with status 0. A word that is not understood puts a message and the usage on stderr
 * and gives status 2.
 */
#include "shell/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/options.h"

namespace {

enum class OptionKind { Help, Version, Uci };

struct OptionRow {
  const char* name;
  const char* alias;  // may be null
  OptionKind kind;
  const char* text;
};

// Both the lookup and the help text read this table, so a new row is accepted and listed at once;
// a new kind also needs its case in parseCommandLine.
constexpr OptionRow Options[] = {
    {"--help", "-h", OptionKind::Help, "print this help and exit"},
    {"--version", nullptr, OptionKind::Version, "print the name and version and exit"},
    {"--uci", nullptr, OptionKind::Uci, "speak UCI from the start, with no xboard start-up lines"},
};

// Goes to stdout when help was asked for and to stderr after an error, so the caller passes the
// stream.
void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: vendrake [--uci] | vendrake bench [DEPTH] [classic|strong] | vendrake --help | --version\n"
               "A chess engine for the xboard/WinBoard protocol and UCI: a chess interface\n"
               "starts it and drives it on standard input and output. Without an option it\n"
               "speaks xboard (the strong configuration the extended protocol, after protover 2);\n"
               "--uci or a first line uci chooses UCI.\n\nOptions:\n");
  for (const OptionRow& row : Options) {
    char names[32];
    std::snprintf(names, sizeof names, "%s%s%s", row.name, row.alias ? ", " : "", row.alias ? row.alias : "");
    // Names are padded to 20 characters, the width of "bench [DEPTH] [MODE]" below, so that the
    // descriptions line up.
    std::fprintf(out, "  %-20s %s\n", names, row.text);
  }
  // The text is a printf format, so a literal percent sign has to be doubled, as around APPDATA.
  std::fprintf(out,
               "  bench [DEPTH] [MODE] search the 65 built-in positions to DEPTH (strong 13, classic 6)\n"
               "                       with one thread and a 16 MB table, whatever vendrake.ini says,\n"
               "                       and print the node total (the build's signature) and the speed\n"
               "\nConfiguration: vendrake.ini in the working directory, else vendrake/vendrake.ini in the\n"
               "user's configuration directory ($XDG_CONFIG_HOME or ~/.config; %%APPDATA%% on Windows),\n"
               "else share/vendrake/vendrake.ini beside the installed program (on Windows: beside\n"
               "vendrake.exe). Relative paths in a file read from elsewhere than the working directory\n"
               "start at that file's directory. One key and its value a line, # starts a comment, no\n"
               "blanks in values; paths take / everywhere, \\ and drive letters on Windows.\n"
               "\nSettings: the key, its values and default, what it does, and the UCI option or\n"
               "xboard command (or option) that sets it in a session:\n");
  printSettingsHelp(out);
  std::fprintf(out,
               "\nScores: UCI info lines give centipawns (cp) or mate in moves (mate N, negative when\n"
               "the engine is mated) from the side to move. xboard thinking lines give centipawns:\n"
               "in the classic search from White's side, a mate as 99999 minus its plies (negative\n"
               "when Black mates); in the strong search from the side to move, a mate in N moves as\n"
               "100000 + N (-100000 - N when mated), as xboard shows them.\n");
}

// Matches the whole argument against name or alias, with no abbreviations. The result points into
// the constant table and stays valid; null means unknown.
const OptionRow* findOption(const char* argument) {
  for (const OptionRow& row : Options)
    if (std::strcmp(argument, row.name) == 0 || (row.alias && std::strcmp(argument, row.alias) == 0)) return &row;
  return nullptr;
}

}  // namespace

namespace {

// bench [DEPTH] [classic|strong]
CommandLine benchLine(int argc, const char* const* argv) {
  CommandLine line;
  line.action = StartAction::Bench;
  // Starts at 2 because argv[1] is the word bench itself.
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    char* end = nullptr;
    const long depth = std::strtol(argv[i], &end, 10);
    // strtol must consume the whole word, so "12x" is refused. An empty word reads as 0 and fails
    // the range test. A benchDepth of 0 means none was given yet, so in "bench 10 12" the second
    // number is an error.
    if (*end == 0 && depth >= 1 && depth <= 63 && line.benchDepth == 0) {
      line.benchDepth = static_cast<int>(depth);
    } else if (word == "classic" || word == "strong") {
      // The mode may be repeated, and the last one counts.
      line.benchClassic = word == "classic";
    } else {
      std::fprintf(stderr, "vendrake: bench takes a depth from 1 to 63 and classic or strong, not %s\n\n", argv[i]);
      printUsage(stderr);
      return {StartAction::Exit, 2};
    }
  }
  return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Recognised as the first argument and nowhere else: in "--uci bench" the second word is an
  // unknown option.
  if (argc > 1 && std::strcmp(argv[1], "bench") == 0) return benchLine(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = findOption(argv[i]);
    if (!row) {
      std::fprintf(stderr, "vendrake: unknown option %s\n\n", argv[i]);
      printUsage(stderr);
      return {StartAction::Exit, 2};
    }
    // Arguments take effect from left to right. Help and version return at once, so "--help --foo"
    // exits with 0 while "--foo --help" exits with 2; --uci sets its flag and lets the loop go on,
    // so "--uci --version" still prints the version.
    switch (row->kind) {
      case OptionKind::Help:
        printUsage(stdout);
        return {StartAction::Exit, 0};
      case OptionKind::Version:
        std::printf("%s\n", EngineName);
        return {StartAction::Exit, 0};
      case OptionKind::Uci:
        line.uci = true;
        break;
    }
  }
  return line;
}
