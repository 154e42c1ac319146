#pragma once
// Scripted protocol sessions with the real binary: lines in, the whole output out,
// matched against a pattern built from literal text and thinking-line shapes.

#include <string>
#include <vector>

// Input steps: a line to send, or "@until PREFIX" (read output up to such a line),
// "@sleep MS", "@close" (end of input).
struct Session {
  const char* name;
  std::vector<std::string> steps;
  std::string expected;  // ECMAScript pattern for all output after start-up
  int maxMs = 30000;     // from the first step to the exit
  const char* ini = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\n";
  std::vector<std::string> args = {};
  // The last start-up line of xboard, read before the steps (not with args).
  const char* startUp = "feature done=1";
  // Files put in the engine's directory first: name, content.
  std::vector<std::pair<std::string, std::string>> files = {};
};

// The strong configuration speaks the extended xboard protocol.
inline constexpr const char* StrongIni = "HASH_SIZE 4\nPAWN_HASH_SIZE 1\nSEARCH_MODE strong\n";

// Runs one session; empty when it met its expectations, else what went wrong.
std::string runSession(const Session& s);

std::string lit(const std::string& text);
std::string repeated(const std::string& pattern, int times);
// One or more thinking lines.
inline const std::string ThinkingLines = R"(( +\d+ +-?\d+ +\d+ +\d+  [^\n]*\n)+)";
// The board dump that print gives after these lines, in a fresh engine, as a literal.
std::string dumpAfter(const std::vector<std::string>& lines);

inline const std::string FeatureLine = "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"\n";
