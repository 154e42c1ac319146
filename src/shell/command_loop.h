#pragma once
// The main loop: lines from the reader thread, dispatched on the calling thread.

class Engine;

#include <cstdio>

// Runs until the quit line or the end of `in`; any search is stopped before it returns.
// The protocol is UCI when `uci` is set or the first line is uci, xboard otherwise.
void runCommandLoop(Engine& engine, std::FILE* in, bool uci);
