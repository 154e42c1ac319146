#pragma once
// vendrake.ini: one key and its value a line, the keys of the option registry.

#include <filesystem>

// The configuration the engine reads: vendrake.ini in the working directory, else in
// the user's configuration directory (vendrake/ in it), else beside the installation;
// empty when there is none.
std::filesystem::path findConfiguration();
// Fills the settings from the file; warnings go to standard error, which the operator
// reads (standard output belongs to the protocol). `report` false: no word about a
// missing file. Relative paths in it start at `base` when that is not empty.
void readConfiguration(const char* fileName, bool report = true, const std::filesystem::path& base = {});
// findConfiguration, then readConfiguration of what it found (or "No configuration file!").
void readConfiguration(bool report);
