#pragma once
// The console commands for the operator: counts, dumps, book building, test runs.
// Each takes the whole line as read.

class Engine;

void perftCommand(Engine& engine, char* line);
void printCommand(Engine& engine, char* line);
void evalCommand(Engine& engine, char* line);
void ordCommand(Engine& engine, char* line);
void qevalCommand(Engine& engine, char* line);
void bookCommand(Engine& engine, char* line);
void mkbookCommand(Engine& engine, char* line);
void chkbookCommand(Engine& engine, char* line);
void annotateCommand(Engine& engine, char* line);
void profileCommand(Engine& engine, char* line);
void testevalCommand(Engine& engine, char* line);
