#pragma once
// The profile and testeval commands over the built-in position lists.

class Game;

// Searches every profile position for `seconds` each at the configured depth
// limit, in analysis mode (left so afterwards). The game holds the last position.
void runProfile(Game& game, int seconds);
// Prints the static evaluation of every testeval position from White's view.
void runTestEval(Game& game);
