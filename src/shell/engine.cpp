#include "shell/engine.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "book/book.h"
#include "book/book_choice.h"
#include "eval/nnue_evaluate.h"
#include "shell/in_out.h"
#include "shell/search_thread.h"

Engine::Engine() : game(std::make_unique<Game>()) {}

Engine::~Engine() {
  stopSearch(*game);
  tablebases = nullptr;
  pawnTable = nullptr;
  transTable = nullptr;
  // Members go in reverse order: tablebases, pawn table, transposition table, game.
}

void note(const Engine& engine, const char* format, ...) {
  char text[PathSize + 256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  switch (engine.voice) {
    case Voice::ClassicXboard: std::printf("%s\n", text); break;
    case Voice::StrongXboard: std::fprintf(stderr, "%s\n", text); break;
    case Voice::Uci: std::printf("info string %s\n", text); break;
  }
}

namespace {

// The classic start-up lines are the tables' own; the other voices get notes, and
// UCI none before uciok (interfaces may be strict about what comes first).
bool tablesReport(const Engine& engine) { return engine.voice == Voice::ClassicXboard; }
bool quiet(const Engine& engine) { return engine.voice == Voice::Uci && !engine.started; }

}  // namespace

void makeHashTable(Engine& engine) {
  transTable = nullptr;
  engine.hash.reset();
  engine.hash = std::make_unique<TransTable>(inOut.hashMb, tablesReport(engine));
  transTable = engine.hash.get();
}

void makePawnTable(Engine& engine) {
  pawnTable = nullptr;
  engine.pawns.reset();
  engine.pawns = std::make_unique<PawnTable>(inOut.pawnHashMb, tablesReport(engine));
  pawnTable = engine.pawns.get();
}

void openTablebases(Engine& engine) {
  tablebases = nullptr;
  engine.tables.reset();
  if (!inOut.egtbPath[0]) return;
  engine.tables = std::make_unique<Tablebases>(inOut.egtbPath, inOut.egtbCacheMb, tablesReport(engine));
  tablebases = engine.tables.get();
  if (!tablesReport(engine) && !quiet(engine) && engine.tables->maxMen > 0)
    note(engine, "tablebases for up to %d men, a cache of %u MB", engine.tables->maxMen, inOut.egtbCacheMb);
}

// Our own book or a Polyglot one, told apart by what the file holds.
void openBookFile(Engine& engine) {
  close(openingBook);
  close(engine.polyglot);
  if (!inOut.bookPath[0]) return;
  std::string message;
  const BookFormat format = openBook(openingBook, engine.polyglot, inOut.bookPath, message);
  if (format == BookFormat::Neither) {
    // The classic start-up still says the book did not open, as it always has.
    if (engine.voice == Voice::ClassicXboard) note(engine, "Can't open book file %s", inOut.bookPath);
    if (engine.voice == Voice::Uci && engine.started) note(engine, "%s", message.c_str());
    else std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  const bool opened = message.empty();
  if (opened && engine.voice != Voice::ClassicXboard) return;
  if (!quiet(engine)) note(engine, opened ? "Book %s opened" : "Can't open book file %s", inOut.bookPath);
}

void clearHashTables(Engine& engine) {
  if (engine.hash) clear(*engine.hash);
  if (engine.pawns) clear(*engine.pawns);
}

void loadNetwork(Engine& engine) {
  std::string message;
  useNetwork(evaluator, chooseNetwork(inOut.evalFile, message));
  if (message.empty()) return;
  // Before uciok an interface may take any line amiss: the operator reads standard error.
  if (engine.voice == Voice::Uci && engine.started) std::printf("info string %s\n", message.c_str());
  else std::fprintf(stderr, "%s\n", message.c_str());
}

void startEngine(Engine& engine) {
  loadNetwork(engine);
  makeHashTable(engine);
  makePawnTable(engine);
  openTablebases(engine);
  openBookFile(engine);
  newGame(*engine.game, nullptr);
  engine.started = true;
}
