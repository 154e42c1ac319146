#pragma once
// The main loop: lines from the reader thread, dispatched on the calling thread.

class Game;

// Runs until the quit line or the end of input; any search is stopped before it returns.
void runCommandLoop(Game& game);
