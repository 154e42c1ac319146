#pragma once
// Which classes are built, in what order, and by which thread.

#include <vector>

#include "gen_options.h"

// The named classes and (unless `alone`) every class they reach by captures
// and promotions: fewer men first, then fewer pawns.
std::vector<int> genBuildOrder(const std::vector<int>& wanted, bool alone);

// Checks the tables of `order` that are in the directory; the exit status.
int genCheckTables(const GenOptions& options, const std::vector<int>& order);

// Builds and writes the classes of `order` whose tables are missing (all with
// -f), on `options.threads` threads within the memory budget; the exit status.
int genBuildTables(const GenOptions& options, const std::vector<int>& order);
