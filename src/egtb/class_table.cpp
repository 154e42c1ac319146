/*
 * Looks classes up in the constant table: a number by comparing names one after another, and a
 * count of men by the length of the name. Both answer 0 when there is no such class.
 */
#include "egtb/class_table.h"

#include <cstring>
#include <utility>

#include "egtb/index_shaped.h"

template <std::size_t... C>
static constexpr EgtbClassTable buildClasses(std::index_sequence<C...>) {
  return EgtbClassTable{{EgtbClass{EgtbClassRows[C].id,
                                   EgtbClassRows[C].flags,
                                   {&egtbIndexOf<int(C), 0>, &egtbIndexOf<int(C), 1>},
                                   {EgtbClassRows[C].name[0], EgtbClassRows[C].name[1], EgtbClassRows[C].name[2],
                                    EgtbClassRows[C].name[3], EgtbClassRows[C].name[4], EgtbClassRows[C].name[5],
                                    EgtbClassRows[C].name[6], EgtbClassRows[C].name[7]},
                                   {EgtbClassRows[C].expectedSize[0], EgtbClassRows[C].expectedSize[1]}}...}};
}

constexpr EgtbClassTable egtbClassTable = buildClasses(std::make_index_sequence<179>());

// The match is exact, including the order of the sides: "kqkp" gives 16, but "kpkq" gives 0.
int tbClassNumber(const char* name) {
  if (name == nullptr) return 0;
  for (int c = 1; c <= EgtbClassCount; ++c) {
    if (std::strcmp(EgtbClasses[c].name, name) == 0) return c;
  }
  return 0;
}

// A name has one letter for each man, so "kqkp" gives 4.
int tbClassMen(int classNumber) {
  if (classNumber < 1 || classNumber > EgtbClassCount) return 0;
  return static_cast<int>(std::strlen(EgtbClasses[classNumber].name));
}
