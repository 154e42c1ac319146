#pragma once
// vendrake.ini: one key and its value a line, the keys of the option registry.

// Fills the settings from the file; warnings go to standard error, which the operator
// reads (standard output belongs to the protocol). `report` false: no word about a
// missing file.
void readConfiguration(const char* fileName, bool report = true);
