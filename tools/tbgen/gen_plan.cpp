/*
 * Prints a Makefile in which each class is a target that waits for the classes it reads. The
 * classes of the asked size are widened by genBuildOrder to all they reach, then each gets a
 * comment with its size and memory, its prerequisites and the command that builds it. A stamp file
 * per class stands for its finished tables.
 */
#include "gen_plan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "egtb/class_table.h"
#include "gen_schedule.h"
#include "gen_space.h"
#include "generator.h"

namespace {

// $(DIR) is left for make to expand: a class named kqkr gives $(DIR)/kqkr.done.
std::string stamp(int c) { return std::string("$(DIR)/") + EgtbClasses[c].name + ".done"; }

std::uint64_t positionsOf(int c) { return std::uint64_t{EgtbClasses[c].expectedSize[0]} + EgtbClasses[c].expectedSize[1]; }

// Bytes a class's build holds at its peak: the work of this generator (two
// bytes a number of its own, the table beside them), or for a class beyond
// it three bytes a position; and a byte a position of every class it reads.
std::uint64_t peakBytes(int c) {
  std::uint64_t bytes = 3 * positionsOf(c);
  if (tbClassMen(c) <= GenSpaceMen) {
    GenSpace space;
    genSpaceOf(c, space);
    // Four bytes because there are two numbers for each unit of space.size, at two bytes each, as
    // in workingMemory of the scheduler.
    bytes = 4 * std::uint64_t{space.size} + positionsOf(c);
  }
  for (int d : genDependencies(c)) bytes += positionsOf(d);
  return bytes;
}

}  // namespace

bool genWritePlan(int men, std::FILE* out) {
  if (men != 5 && men != 6) return false;
  std::vector<int> wanted;
  for (int c = 1; c <= EgtbClassCount; ++c)
    if (tbClassMen(c) == men) wanted.push_back(c);
  // With alone false the order holds every dependency too, so each prerequisite printed below has
  // a rule of its own.
  const std::vector<int> order = genBuildOrder(wanted, false);
  std::fprintf(out,
               "# The %d-man tablebase classes and every class they reach by captures and\n"
               "# promotions: one target a class, made once the classes it reads are there.\n"
               "#   make -f plan.mk -j N DIR=/shared/egtb TBGEN=vendrake-tbgen\n"
               "# runs N builds at once; TBGEN may start each on another machine (srun, ssh)\n"
               "# that sees DIR. Give each build its threads (-j) and memory (-m): the comment\n"
               "# of each target gives its positions and the bytes it holds at its peak.\n"
               "# This generator builds classes of up to five men.\n"
               "DIR ?= egtb\n"
               "TBGEN ?= vendrake-tbgen\n"
               "TBGEN_FLAGS ?= -z\n\n"
               "all:",
               men);
  // Only the classes of the asked size are listed; make reaches the smaller ones through the
  // prerequisites.
  for (int c : wanted) std::fprintf(out, " %s", stamp(c).c_str());
  std::fprintf(out, "\n\n");
  for (int c : order) {
    const std::uint64_t positions = positionsOf(c);
    std::fprintf(out, "# %s: %llu positions, %llu MB at the peak\n%s:", EgtbClasses[c].name,
                 static_cast<unsigned long long>(positions), static_cast<unsigned long long>(peakBytes(c) >> 20),
                 stamp(c).c_str());
    for (int d : genDependencies(c)) std::fprintf(out, " %s", stamp(d).c_str());
    // make needs the tab before the command. The && leaves the stamp unmade when the build fails,
    // so classes that read this one do not start.
    std::fprintf(out, "\n\t$(TBGEN) $(TBGEN_FLAGS) -d $(DIR) %s && touch $@\n\n", EgtbClasses[c].name);
  }
  std::fprintf(out, ".PHONY: all\n");
  return true;
}
