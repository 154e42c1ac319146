#pragma once
// The engine that both protocols drive. It owns the game with its search thread, the
// transposition and pawn tables and the tablebases (which the search reaches through
// the global pointers the design names), and it opens and closes the book; its
// settings are the option registry's, held in InOut. The front-ends (xboard.cpp,
// uci.cpp) turn lines into calls on it and print what it reports.

#include <memory>

#include "board/types.h"
#include "book/polyglot.h"
#include "egtb/tablebases.h"
#include "eval/pawn_table.h"
#include "search/trans_table.h"
#include "shell/game.h"

// Where the engine's own messages go: the classic xboard start-up lines on standard
// output as they always were, strong xboard's on standard error (the interface reads
// standard output), UCI's as info strings.
enum class Voice { ClassicXboard, StrongXboard, Uci };

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::unique_ptr<Game> game;
  std::unique_ptr<TransTable> hash;
  std::unique_ptr<PawnTable> pawns;
  std::unique_ptr<Tablebases> tables;
  // A Polyglot book, when BookFile names one; our own book is the global openingBook.
  PolyglotBook polyglot;
  Voice voice = Voice::ClassicXboard;
  // Set once start-up has built the tables: option changes then act at once.
  bool started = false;
};

// A message of the engine's own (a book that cannot be opened, what the tablebases hold).
[[gnu::format(printf, 2, 3)]] void note(const Engine& engine, const char* format, ...);

// Builds what the configuration asks for: the tables, the tablebases, the book.
void startEngine(Engine& engine);
// Option actions, each at once on a started engine.
void makeHashTable(Engine& engine);
void makePawnTable(Engine& engine);
void openTablebases(Engine& engine);
void openBookFile(Engine& engine);
void clearHashTables(Engine& engine);
// Gives the evaluation the net that EvalFile names; a file it cannot use is named once.
void loadNetwork(Engine& engine);
