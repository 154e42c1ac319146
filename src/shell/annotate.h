#pragma once
// The annotate command: the engine's choice and score beside each game move.

class Engine;

// Replays the games of `pgnPath` on `game` and writes the report to
// `reportPath`, analysing the moves numbered fromMove up to before toMove.
// Leaves post off. 0, or -1 when a file cannot be opened.
int annotate(Engine& engine, const char* pgnPath, const char* reportPath, int timeMs, int depthLimit, int fromMove,
             int toMove);
