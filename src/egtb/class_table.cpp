#include "egtb/class_table.h"

#include <cstring>

int tbClassNumber(const char* name) {
  if (name == nullptr) return 0;
  for (int c = 1; c <= EgtbClassCount; ++c) {
    if (std::strcmp(EgtbClasses[c].name, name) == 0) return c;
  }
  return 0;
}

int tbClassMen(int classNumber) {
  if (classNumber < 1 || classNumber > EgtbClassCount) return 0;
  return static_cast<int>(std::strlen(EgtbClasses[classNumber].name));
}
