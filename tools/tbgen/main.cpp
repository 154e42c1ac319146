// vendrake-tbgen: builds distance-to-mate tables in the engine's numbering.

#include <cstdio>

#include "gen_options.h"
#include "gen_plan.h"
#include "gen_schedule.h"

// Exits with 2 when parsing fails or the plan can't be written. A requested plan ends the run
// before any order is worked out, so it never builds or checks tables.
int main(int argc, char** argv) {
  GenOptions options;
  const GenParse parse = genParseOptions(argc, argv, options);
  if (parse != GenParse::Run) return parse == GenParse::Done ? 0 : 2;
  if (options.plan) return genWritePlan(options.plan, stdout) ? 0 : 2;
  std::vector<int> order = genBuildOrder(options.wanted, options.checkOnly);
  return options.checkOnly ? genCheckTables(options, order) : genBuildTables(options, order);
}
