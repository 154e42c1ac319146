#pragma once
// The classes of a number of men and every class they reach, as a Makefile
// whose targets a (distributed) make builds in dependency order.

#include <cstdio>

// Writes the plan for the classes of `men` men (5 or 6); false for any other count.
bool genWritePlan(int men, std::FILE* out);
