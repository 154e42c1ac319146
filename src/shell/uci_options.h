#pragma once
// The options a UCI interface may set, shown with the values vendrake.ini gave.

#include <string>

// What the options hold beyond the protocol state that they change directly.
struct UciSettings {
  bool ponder = false;
  bool ownBook = true;
};

// The "option name ..." lines of the uci answer.
void printUciOptions(const UciSettings& settings);
// Applies "setoption name N [value V]" (the words after setoption); a bad name or
// value is reported with an info string and changes nothing.
void setUciOption(UciSettings& settings, const std::string& arguments);
