#pragma once
// The generator's command line.

#include <cstdint>
#include <string>
#include <vector>

struct GenOptions {
  std::string directory;         // where tables go and are looked for; empty: the current directory
  unsigned threads = 1;          // threads that build the tables
  // Memory of the classes built (or checked) at once and the tables kept for
  // the classes that read them.
  std::uint64_t memoryBudget = std::uint64_t{7000} << 20;
  bool compress = false;         // -z: .emd files (the default for five men, unless --plain)
  bool force = false;            // -f: rebuild tables that are there
  bool verify = false;           // -v: check each table written
  bool checkOnly = false;        // -c: only check the named tables
  bool everyTable = false;       // --verify: check every table in the directory
  int plan = 0;                  // --plan men: print the classes of that many men as a Makefile
  std::vector<int> wanted;       // class numbers named on the command line
};

enum class GenParse { Run, Done, Error };
// Done after --help or --version; Error, with the usage on standard error, when an argument is not understood.
GenParse genParseOptions(int argc, char** argv, GenOptions& options);
