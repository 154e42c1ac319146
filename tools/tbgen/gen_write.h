#pragma once
// What the generator writes: table files and the statistics lines.

#include <cstdint>
#include <string>
#include <vector>

#include "generator.h"

// One table side as a plain file, or compressed (name + ".emd") by the tasks of `workers`.
bool genWriteTable(const std::string& directory, int classNumber, int side, const std::vector<std::int8_t>& data,
                   bool compress, const GenWorkers& workers = {});

// The lines of a class's statistics, `what` first ("checked").
void genPrintStats(const char* what, int classNumber, const GenResult& result);
