#pragma once
// Standard input read on a thread of its own, so that the main thread stays free to
// dispatch lines while the engine thinks.

#include <cstddef>
#include <cstdio>
#include <string>

class Game;

// The longest line kept: a UCI position line of the longest game ever possible fits
// many times over. xboard lines must also fit the dispatcher's line buffer (fitsLineBuffer).
constexpr std::size_t LongestLine = std::size_t{1} << 20;

// The reader thread's body: hands each line, line end included, to the game's
// pending lines until the end of input or the quit line. A line longer than
// LongestLine is discarded whole and handed on as an empty line (no real line is empty).
// A quit line with trailing blanks is handed on as the quit line.
void readInput(Game& game, std::FILE* in);
// Main thread: waits for the next line; false once input has ended and all lines are taken.
bool nextLine(Game& game, std::string& line);
// False for the empty line of a discarded one and for a line too long for the xboard
// dispatcher's buffer.
bool fitsLineBuffer(const std::string& line);
// The answer to an overlong line.
void reportOverlongLine();
