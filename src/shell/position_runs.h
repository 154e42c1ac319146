#pragma once
// The profile and testeval commands over the built-in position lists.

class Engine;
class Game;

// Searches every profile position for `seconds` each at the configured depth
// limit, in analysis mode (left so afterwards). The game holds the last position.
void runProfile(Engine& engine, int seconds);
// Prints the static evaluation of every testeval position from White's view.
void runTestEval(Game& game);

enum class SearchMode;
// Searches every profile position to `depth` from empty tables with one thread and a
// 16 MB table, so that the node total is the build's signature, and prints it with the
// time and the nodes per second. The settings are as they were afterwards, the game
// at the initial position.
void runBench(Engine& engine, int depth, SearchMode mode);
// The depth a bench runs without one given.
int benchDepth(SearchMode mode);
