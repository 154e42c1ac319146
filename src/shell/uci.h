#pragma once
// The UCI protocol, for interfaces that speak it instead of xboard.

#include <string>

class Engine;

// Answers UCI on the reader thread's lines until quit or the end of input.
// `first` is a line already taken from the input (the uci that chose the protocol), or empty.
void runUci(Engine& engine, const std::string& first);
