/*
 * Turns the command line into a filled GenOptions in one pass from left to right, collecting class
 * numbers in wanted as names, men counts or all come up. What depends on the whole line is settled
 * after the pass: the tables a --verify run covers, the classes taken when none were named, and
 * whether files are compressed. The result tells the caller to run, or to stop with the help,
 * version or usage text already printed.
 */
#include "gen_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "egtb/class_table.h"
#include "gen_values.h"

static void usage(std::FILE* stream) {
  std::fprintf(stream,
      "usage: vendrake-tbgen [-d dir] [-j threads] [-m megabytes] [-z | --plain] [-f] [-v] [-c] [class|3|4|5|all ...]\n"
      "       vendrake-tbgen --verify dir [-j threads] [-m megabytes]\n"
      "       vendrake-tbgen --plan 5|6\n"
      "       vendrake-tbgen --help | --version\n"
      "  -d dir      where the tables go and are looked for (default: current directory)\n"
      "  -j threads  threads that build the tables (default: every core)\n"
      "  -m megabytes  memory for the classes built at once and the tables kept\n"
      "              for the classes that read them (default 7000; a class\n"
      "              that needs more is built alone)\n"
      "  -z          write compressed .emd files instead of .nbw/.nbb\n"
      "              (the default when five-man classes are asked for)\n"
      "  --plain     write .nbw/.nbb files, also for five-man classes\n"
      "  -f          rebuild tables that are already there\n"
      "  -v          check every table written against its successors\n"
      "  -c          only check the named tables\n"
      "  --verify dir  check every table in dir against the rules of retrograde\n"
      "              analysis and name the damaged ones (exit status 1 for any)\n"
      "  --plan men  print the classes of 5 or 6 men and those they reach as a\n"
      "              Makefile, one target a class, for building them on many machines\n"
      "  classes: names such as kqkr, or 3, 4, 5 for every class of that many men;\n"
      "  all (the default) is every 3- and 4-man class. Classes the named ones\n"
      "  reach by captures and promotions are built too. A rerun builds what is\n"
      "  missing and what it finds damaged, and leaves the rest.\n");
}

// Appends without looking for duplicates: "3 all" puts the three-man classes in twice, and
// genBuildOrder later keeps one of each.
static void addMen(std::vector<int>& wanted, int men) {
  for (int c = 1; c <= EgtbClassCount; ++c) {
    if (tbClassMen(c) == men) wanted.push_back(c);
  }
}

GenParse genParseOptions(int argc, char** argv, GenOptions& options) {
  // hardware_concurrency may return 0 when the number of cores is unknown.
  options.threads = std::max(1u, std::thread::hardware_concurrency());
  // Tells --plain from no choice at all, since compress is false in both cases.
  bool compressChosen = false;
  // Options with a value advance a themselves. When the value is missing, the argc test fails and
  // the argument falls through to the class name lookup.
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return GenParse::Done;
    } else if (arg == "--version") {
      std::printf("vendrake-tbgen 2.28\n");
      return GenParse::Done;
    } else if (arg == "-d" && a + 1 < argc) {
      options.directory = argv[++a];
    } else if (arg == "-j" && a + 1 < argc) {
      options.threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (arg == "-m" && a + 1 < argc) {
      // Widened to 64 bits before the shift: 7000 megabytes become 7340032000 bytes, too many for
      // 32 bits. Text that is no number gives 0 and is raised to 1.
      options.memoryBudget = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++a]))) << 20;
    } else if (arg == "-z") {
      options.compress = true;
      compressChosen = true;
    } else if (arg == "--plain") {
      options.compress = false;
      compressChosen = true;
    } else if (arg == "-f") {
      options.force = true;
    } else if (arg == "-v") {
      options.verify = true;
    } else if (arg == "-c") {
      options.checkOnly = true;
    } else if (arg == "--verify" && a + 1 < argc) {
      options.checkOnly = true;
      options.everyTable = true;
      options.directory = argv[++a];
    } else if (arg == "--plan" && a + 1 < argc && (std::string(argv[a + 1]) == "5" || std::string(argv[a + 1]) == "6")) {
      // The condition has let only "5" or "6" through, so the first character is the whole number.
      options.plan = argv[++a][0] - '0';
    } else if (arg == "all") {
      addMen(options.wanted, 3);
      addMen(options.wanted, 4);
    } else if (arg == "3" || arg == "4" || arg == "5") {
      addMen(options.wanted, arg[0] - '0');
    } else if (int c = tbClassNumber(arg.c_str()); c != 0 && tbClassMen(c) <= 5) {
      options.wanted.push_back(c);
    } else {
      usage(stderr);
      return GenParse::Error;
    }
  }
  if (options.everyTable) {
    // Classes named beside --verify are dropped; damaged tables stay in the list so that the check
    // can report them.
    options.wanted.clear();
    for (int c = 1; c <= EgtbClassCount; ++c) {
      std::string damaged;
      if (tbClassMen(c) <= 5 && genTablesPresent(options.directory, c, damaged) != GenFiles::Missing)
        options.wanted.push_back(c);
    }
    // Returns before the defaults below, so an empty directory leaves wanted empty and
    // genCheckTables can say that there are no tables.
    return GenParse::Run;
  }
  if (options.wanted.empty()) {
    addMen(options.wanted, 3);
    addMen(options.wanted, 4);
  }
  // Five-man tables take gigabytes: compressed unless asked otherwise.
  if (!compressChosen)
    for (int c : options.wanted) options.compress |= tbClassMen(c) == 5;
  return GenParse::Run;
}
