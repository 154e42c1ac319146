#pragma once
// The generator's command line.

#include <cstdint>
#include <string>
#include <vector>

struct GenOptions {
  std::string directory;         // where tables go and are looked for; empty: the current directory
  unsigned threads = 1;          // threads that build the tables
  std::uint64_t memoryBudget = std::uint64_t{160} << 20;  // working memory of the classes built at once
  bool compress = false;         // -z: .emd files
  bool force = false;            // -f: rebuild tables that are there
  bool verify = false;           // -v: check each table written
  bool checkOnly = false;        // -c: only check the named tables
  bool everyTable = false;       // --verify: check every table in the directory
  std::vector<int> wanted;       // class numbers named on the command line
};

enum class GenParse { Run, Done, Error };
// Done after --help or --version; Error, with the usage on standard error, when an argument is not understood.
GenParse genParseOptions(int argc, char** argv, GenOptions& options);
