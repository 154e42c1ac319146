#pragma once
// The protocol command dispatcher: one call per input line, line end included.

class Engine;

// Whether a reported result teaches the book, given who played whom.
bool learnsFrom(int result, int engineColour, int ownRating, int oppRating);

// The line buffer doubles as the engine's move text, so it must hold 4096 bytes.
void dispatchCommand(Engine& engine, char* line);
