#pragma once
// Standard input read on a thread of its own, so that the main thread stays free to
// dispatch lines while the engine thinks.

#include <cstdio>
#include <string>

class Game;

// The reader thread's body: hands each line, line end included, to the game's
// pending lines until the end of input or the quit line. A line longer than the line
// buffer is discarded whole and handed on as an empty line (no real line is empty).
void readInput(Game& game, std::FILE* in);
// Main thread: waits for the next line; false once input has ended and all lines are taken.
bool nextLine(Game& game, std::string& line);
// The answer to an overlong line.
void reportOverlongLine();
