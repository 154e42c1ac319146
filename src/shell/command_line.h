#pragma once
// The engine's command-line options. With none it starts as an xboard engine.

constexpr char EngineName[] = "Vendrake 2.28 Orv";

enum class StartAction { RunEngine, Exit, Bench };

struct CommandLine {
  StartAction action = StartAction::RunEngine;
  int exitCode = 0;
  bool uci = false;  // --uci: the UCI protocol from the first line on
  // bench [DEPTH] [classic|strong]: 0 for the mode's own depth.
  int benchDepth = 0;
  bool benchClassic = false;
};

// Answers --help and --version itself (exit 0); an argument it does not know
// prints the usage on standard error (exit 2).
CommandLine parseCommandLine(int argc, const char* const* argv);
