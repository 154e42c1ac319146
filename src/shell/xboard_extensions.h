#pragma once
// The xboard commands that today's interfaces and client libraries rely on, beyond the
// classic set: the answer to protover with the full feature set, ping, memory, egtpath
// and option. Strong mode speaks them; each takes the whole line as read.

class Engine;

// Whether the engine speaks the extended protocol (chosen at start-up with the strong configuration).
bool speaksExtendedXboard(const Engine& engine);
void protoverCommand(Engine& engine, char* line);
void pingCommand(Engine& engine, char* line);
void memoryCommand(Engine& engine, char* line);
void egtpathCommand(Engine& engine, char* line);
void optionCommand(Engine& engine, char* line);
// Lines xboard sends that need no answer (accepted, rejected, computer, name, ...).
void ignoredCommand(Engine& engine, char* line);
// variant normal or fischerandom (Chess960), for the game that new began.
void variantCommand(Engine& engine, char* line);
// "Error (unknown command): LINE".
void unknownCommand(const char* line);
