#include "shell/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iterator>

namespace {

enum class OptionKind { Help, Version, Uci };

struct OptionRow {
  const char* name;
  const char* alias;  // may be null
  OptionKind kind;
  const char* text;
};

constexpr OptionRow Options[] = {
    {"--help", "-h", OptionKind::Help, "print this help and exit"},
    {"--version", nullptr, OptionKind::Version, "print the name and version and exit"},
    {"--uci", nullptr, OptionKind::Uci, "speak UCI from the start, with no xboard start-up lines"},
};

struct TextRow {
  const char* name;
  const char* text;
};

constexpr TextRow Files[] = {
    {"vendrake.ini", "configuration, read from the working directory at start-up"},
    {"BOOK_PATH", "opening book file, made by the mkbook command"},
    {"EGTB_PATH", "directories of .nbw/.nbb/.emd tablebase files, made by vendrake-tbgen"},
};

constexpr TextRow ConfigurationKeys[] = {
    {"HASH_SIZE MB", "transposition table, 4 to 256 (default 32)"},
    {"PAWN_HASH_SIZE MB", "pawn-structure table, 1 to 4 (default 2)"},
    {"BOOK_PATH FILE", "opening book (default none)"},
    {"EGTB_PATH DIRS", "tablebase directories separated by , or ; (default none)"},
    {"EGTB_CACHE_SIZE MB", "tablebase block cache, at most 2047 (default 8)"},
    {"BOOKLEARNING 0|1", "1 lets game results change the book (default 1)"},
    {"MINOUT DEPTH", "first search depth whose thinking lines are printed (default 4)"},
    {"DEBUG N", "accepted, no effect"},
};

void printRows(std::FILE* out, const TextRow* rows, int count) {
  for (int i = 0; i < count; ++i) std::fprintf(out, "  %-20s %s\n", rows[i].name, rows[i].text);
}

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: vendrake [option]\n"
               "A chess engine for the xboard/WinBoard protocol and UCI: a chess interface\n"
               "starts it and drives it on standard input and output. Without an option it\n"
               "starts as the engine; a first line uci chooses UCI.\n\nOptions:\n");
  for (const OptionRow& row : Options) {
    char names[32];
    std::snprintf(names, sizeof names, "%s%s%s", row.name, row.alias ? ", " : "", row.alias ? row.alias : "");
    std::fprintf(out, "  %-20s %s\n", names, row.text);
  }
  std::fprintf(out, "\nFiles:\n");
  printRows(out, Files, static_cast<int>(std::size(Files)));
  std::fprintf(out, "\nConfiguration keys, one key and its value a line in vendrake.ini:\n");
  printRows(out, ConfigurationKeys, static_cast<int>(std::size(ConfigurationKeys)));
  std::fprintf(out, "Values cannot contain blanks. Paths take / everywhere, and \\ and drive letters on Windows.\n");
}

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
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    char* end = nullptr;
    const long depth = std::strtol(argv[i], &end, 10);
    if (*end == 0 && depth >= 1 && depth <= 63 && line.benchDepth == 0) {
      line.benchDepth = static_cast<int>(depth);
    } else if (word == "classic" || word == "strong") {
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
  if (argc > 1 && std::strcmp(argv[1], "bench") == 0) return benchLine(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = findOption(argv[i]);
    if (!row) {
      std::fprintf(stderr, "vendrake: unknown option %s\n\n", argv[i]);
      printUsage(stderr);
      return {StartAction::Exit, 2};
    }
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
