#pragma once
// The console commands for the operator: counts, dumps, book building, test runs.
// Each takes the whole line as read.

class Game;

void perftCommand(Game& game, char* line);
void printCommand(Game& game, char* line);
void evalCommand(Game& game, char* line);
void ordCommand(Game& game, char* line);
void qevalCommand(Game& game, char* line);
void bookCommand(Game& game, char* line);
void mkbookCommand(Game& game, char* line);
void chkbookCommand(Game& game, char* line);
void annotateCommand(Game& game, char* line);
void profileCommand(Game& game, char* line);
void testevalCommand(Game& game, char* line);
