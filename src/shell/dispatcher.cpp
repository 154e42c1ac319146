#include "shell/dispatcher.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "shell/command_line.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/input_reader.h"
#include "shell/numbers.h"
#include "shell/operator_commands.h"
#include "shell/thinking.h"
#include "shell/xboard_extensions.h"

namespace {

enum class Interrupt { None, MoveNow, Abandon };
Interrupt waitForSearch(Engine& engine, int budgetMs);

bool startsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

bool isMoveText(const char* l) {
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return file(l[0]) && rank(l[1]) && file(l[2]) && rank(l[3]);
}

// Reads a decimal into `field`, scaled; an unreadable number leaves the field as it was (false).
bool readScaled(const char* text, int& field, int factor) {
  int v = 0;
  if (std::sscanf(text, "%d", &v) != 1) return false;
  field = scaled(v, factor);
  return true;
}

// Reads seconds, whole or with a fraction (interfaces send st 0.05), into milliseconds,
// saturated; an unreadable number leaves the field as it was (false).
bool readSeconds(const char* text, int& field) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || seconds != seconds) return false;
  const double ms = seconds * 1000.0 + (seconds < 0 ? -0.5 : 0.5);
  field = ms >= INT_MAX ? INT_MAX : (ms <= INT_MIN ? INT_MIN : static_cast<int>(ms));
  return true;
}

// xboard writes Chess960's castling as O-O and O-O-O; the board reads it as the king
// taking its rook. Rewrites the line, true, when it is such a move.
bool castlingAsKingTakesRook(const Position& p, char* line) {
  const bool shortSide = std::strcmp(line, "O-O\n") == 0;
  if (!p.chess960 || (!shortSide && std::strcmp(line, "O-O-O\n") != 0)) return false;
  const unsigned king = p.castleKingFrom[p.side], rook = p.castleRookFrom[castleIndex(static_cast<int>(p.side), shortSide)];
  std::snprintf(line, PathSize, "%c%c%c%c\n", 'a' + king % 8, '1' + king / 8, 'a' + rook % 8, '1' + rook / 8);
  return true;
}

// Analysis goes on from whatever position a command leaves.
void resumeAnalysis(Game& game) {
  if (inOut.mode == ModeAnalyze) startAnalysis(game, inOut.depthLimit);
}

void engineMove(Engine& engine, char* line) {
  Game& game = *engine.game;
  Position& p = game.position;
  if (hasNoLegalMove(game)) {
    // Nothing to play (a set-up position that is already over): say how it ended.
    printResult(inCheck(p, static_cast<int>(p.side)) ? (p.side == White ? GameWhiteMated : GameBlackMated)
                                                      : GameStalemate,
                line, speaksExtendedXboard(engine));
    return;
  }
  if (game.plyCount >= MaxGamePlies) {
    // The record holds no further move: the engine can only end the game.
    std::fputs(speaksExtendedXboard(engine) ? "1/2-1/2 { game too long }\n" : "1/2-1/2 { game too long }\ngame is a draw\n",
               stdout);
    return;
  }
  SearchRequest request = xboardRequest(game, inOut.depthLimit);
  request.time = TimeUse::Clock;
  request.clock = xboardClock(game);
  Move move = NoMove;
  MoveBudget budget;
  if (!game.readsInput) {
    think(engine, move, request);
  } else if (startThinking(engine, move, request, budget)) {
    if (waitForSearch(engine, budget.hardMs) == Interrupt::Abandon) {
      stopSearch(game);
      return;
    }
    finishThinking(game, move);
  }
  moveToText(p, move, line);
  // xboard writes Chess960's castling as O-O and O-O-O.
  if (p.chess960 && isCastling(move)) std::snprintf(line, PathSize, "%s", move == CastleShort ? "O-O" : "O-O-O");
  const int code = applyGameMove(game, move, true);
  // The move goes out even when it repeats the position a third time: an
  // interface checks a draw claim against the position after the move.
  std::printf("move %s\n", line);
  if (code != GameOn) {
    printResult(code, line, speaksExtendedXboard(engine));
    return;
  }
  if (inOut.ponder) startPondering(engine, inOut.depthLimit);
}

void moveLine(Engine& engine, char* line) {
  Game& game = *engine.game;
  stopSearch(game);
  // The extended protocol answers as interfaces read it: no board dump, one line.
  Move move = NoMove;
  if (speaksExtendedXboard(engine) && (game.plyCount >= MaxGamePlies || !readLegalMove(game.position, line, move))) {
    std::printf("Illegal move: %s", line);
    return;
  }
  const int code = applyUserMove(game, line);
  if (code != GameOn) {
    printResult(code, line, speaksExtendedXboard(engine));
    return;
  }
  if (inOut.mode == ModeAnalyze) {
    startAnalysis(game, inOut.depthLimit);
    return;
  }
  if (inOut.mode == ModeForce) return;
  engineMove(engine, line);
}

void go(Engine& engine, char* line) {
  Game& game = *engine.game;
  inOut.mode = ModePlay;
  // The extended protocol's go plays the side to move, whatever new or white/black set.
  if (inOut.engineColour == NoColour || speaksExtendedXboard(engine))
    inOut.engineColour = static_cast<int>(game.position.side);
  if (inOut.engineColour == static_cast<int>(game.position.side)) {
    engineMove(engine, line);
    return;
  }
  if (inOut.ponder) startPondering(engine, inOut.depthLimit);
}

void xboard(Engine& engine, char*) {
  // The extended protocol's features answer protover.
  if (speaksExtendedXboard(engine)) return;
  std::printf("feature setboard=1 san=0 analyze=1 myname=\"%s\"\n", EngineName);
  // The parallel search is strong mode's: the classic engine announces nothing more.
  if (inOut.searchMode == SearchMode::Strong) std::printf("feature smp=1\n");
}

void cores(Engine&, char* line) {
  int n = 0;
  if (inOut.searchMode == SearchMode::Strong && std::sscanf(line + 5, "%d", &n) == 1) inOut.threads = clampThreads(n);
}

void setboard(Engine& engine, char* line) {
  Game& game = *engine.game;
  if (newGame(game, line + 8) != 0) {
    std::printf("tellusererror Illegal position\n");
    return;
  }
  // The classic engine counts the fifty moves from the setboard on.
  if (speaksExtendedXboard(engine)) game.fiftyCount = fenHalfmoveClock(line + 8);
  inOut.result = 2;
  inOut.ownRating = inOut.oppRating = -1;
  // The mode stays: xboard sends force, setboard, then the game's moves.
  resumeAnalysis(game);
}

void time(Engine&, char* line) { readScaled(line + 4, inOut.timeMs, 10); }
void quit(Engine&, char*) {}
void white(Engine&, char*) { inOut.engineColour = White; }
void black(Engine&, char*) { inOut.engineColour = Black; }

void newCommand(Engine& engine, char*) {
  Game& game = *engine.game;
  game.position.chess960 = false;
  inOut.engineColour = Black;
  inOut.mode = ModePlay;
  inOut.result = 2;
  newGame(game, nullptr);
  inOut.ownRating = inOut.oppRating = -1;
}

// Pondering ends with it; the engine's own search goes on.
void easy(Engine& engine, char*) {
  Game& game = *engine.game;
  inOut.ponder = 0;
  if (game.searchThread.joinable() && game.searcher.limits.ponder) stopSearch(game);
}
void hard(Engine&, char*) { inOut.ponder = 1; }
void post(Engine&, char*) { inOut.post = 1; }
void nopost(Engine&, char*) { inOut.post = 0; }

void level(Engine&, char* line) {
  int moves = inOut.movesPerControl;
  char base[64], increment[64];
  const char* args = line[5] ? line + 6 : line + 5;
  int n = std::sscanf(args, "%d %63s %63s", &moves, base, increment);
  if (n >= 1) inOut.movesPerControl = moves;
  if (n >= 3) readSeconds(increment, inOut.incrementMs);
  inOut.moveTimeMs = 0;
}

void undo(Engine& engine, char*) {
  Game& game = *engine.game;
  undoMove(game);
  resumeAnalysis(game);
}

// Takes back the engine's last move and the opponent's before it.
void remove(Engine& engine, char*) {
  Game& game = *engine.game;
  undoMove(game);
  undoMove(game);
  resumeAnalysis(game);
}

void force(Engine&, char*) {
  inOut.mode = ModeForce;
  inOut.engineColour = NoColour;
}

void analyze(Engine& engine, char*) {
  Game& game = *engine.game;
  inOut.mode = ModeAnalyze;
  inOut.engineColour = NoColour;
  startAnalysis(game, inOut.depthLimit);
}

void leaveAnalysis(Engine&, char*) { inOut.mode = ModePlay; }

// Move now: the engine's own search takes it while it waits (waitForSearch); otherwise
// it only ends an analysis.
void moveNow(Engine& engine, char*) {
  Game& game = *engine.game;
  if (inOut.mode != ModeAnalyze) return;
  stopSearch(game);
  inOut.mode = ModePlay;
}
void st(Engine&, char* line) {
  if (readSeconds(line + 2, inOut.timeMs)) inOut.moveTimeMs = inOut.timeMs;
}

void sd(Engine&, char* line) {
  int n = 0;
  if (std::sscanf(line + 2, "%d", &n) != 1) return;
  inOut.depthLimit = n <= 0 ? 1 : (n <= 64 ? n + 1 : 64);
}

void otime(Engine&, char*) {}

void result(Engine& engine, char* line) {
  Game& game = *engine.game;
  int value = 2;
  if (startsWith(line, "result 1-0")) value = 1;
  else if (startsWith(line, "result 0-1")) value = -1;
  else if (startsWith(line, "result 1/2")) value = 0;
  inOut.result = value;
  if (value == 2 || !inOut.bookLearning) return;
  if (!learnsFrom(value, inOut.engineColour, inOut.ownRating, inOut.oppRating)) return;
  Move moves[BookLearnPlies];
  const int plies = game.plyCount < BookLearnPlies ? game.plyCount : BookLearnPlies;
  for (int i = 0; i < plies; ++i) moves[i] = game.playedMoves[i].move;
  learnFromGame(openingBook, moves, plies, game.fromInitialPosition, value);
}

void rating(Engine&, char* line) { std::sscanf(line, "rating %d %d", &inOut.ownRating, &inOut.oppRating); }

enum class Match { Exact, Prefix };

// What a command does to a running search.
enum class OnSearch {
  Stops,   // stops and joins it first
  Passes,  // runs beside it, the engine's own search included
  Waits,   // runs beside pondering and analysis, after the engine's own move
};

struct Command {
  const char* text;  // exact commands include the line end
  Match match;
  OnSearch onSearch;
  void (*run)(Engine&, char*);
};

constexpr OnSearch Stops = OnSearch::Stops;
constexpr OnSearch Passes = OnSearch::Passes;
constexpr OnSearch Waits = OnSearch::Waits;

// Tried in this order; the first match runs.
constexpr Command Commands[] = {
    {"go\n", Match::Exact, Stops, go},
    {"xboard", Match::Prefix, Passes, xboard},
    {"perft", Match::Prefix, Stops, perftCommand},
    {"setboard", Match::Prefix, Stops, setboard},
    {"print\n", Match::Exact, Stops, printCommand},
    {"time ", Match::Prefix, Passes, time},
    {"quit\n", Match::Exact, Stops, quit},
    {"white\n", Match::Exact, Stops, white},
    {"black\n", Match::Exact, Stops, black},
    {"new\n", Match::Exact, Stops, newCommand},
    {"easy\n", Match::Exact, Passes, easy},
    {"hard\n", Match::Exact, Passes, hard},
    {"post\n", Match::Exact, Passes, post},
    {"nopost\n", Match::Exact, Passes, nopost},
    {"level", Match::Prefix, Passes, level},
    {"undo\n", Match::Exact, Stops, undo},
    {"remove\n", Match::Exact, Stops, remove},
    {"force", Match::Prefix, Stops, force},
    {"analyze\n", Match::Exact, Stops, analyze},
    {"exit\n", Match::Exact, Stops, leaveAnalysis},
    {"st ", Match::Prefix, Passes, st},
    {"sd ", Match::Prefix, Passes, sd},
    {"otime", Match::Prefix, Passes, otime},
    {"result", Match::Prefix, Stops, result},
    {"rating", Match::Prefix, Passes, rating},
    {"?\n", Match::Exact, Passes, moveNow},
    {"cores", Match::Prefix, Passes, cores},
    {"profile", Match::Prefix, Stops, profileCommand},
    {"testeval", Match::Prefix, Stops, testevalCommand},
    {"eval", Match::Prefix, Stops, evalCommand},
    {"ord", Match::Prefix, Stops, ordCommand},
    {"qeval", Match::Prefix, Stops, qevalCommand},
    {"book", Match::Prefix, Stops, bookCommand},
    {"mkbook", Match::Prefix, Waits, mkbookCommand},
    {"chkbook", Match::Prefix, Waits, chkbookCommand},
    {"annotate", Match::Prefix, Stops, annotateCommand},
};

// The extended protocol's, tried after the classic table. A command word stands alone or
// is followed by a blank: `name` is not `namex`.
constexpr Command ExtendedCommands[] = {
    {"protover", Match::Prefix, Passes, protoverCommand},
    {"ping", Match::Prefix, Waits, pingCommand},
    {"memory", Match::Prefix, Waits, memoryCommand},
    {"egtpath", Match::Prefix, Waits, egtpathCommand},
    {"option", Match::Prefix, Waits, optionCommand},
    {"accepted", Match::Prefix, Passes, ignoredCommand},
    {"rejected", Match::Prefix, Passes, ignoredCommand},
    {"computer", Match::Prefix, Passes, ignoredCommand},
    {"name", Match::Prefix, Passes, ignoredCommand},
    {"random", Match::Prefix, Passes, ignoredCommand},
    {"ics", Match::Prefix, Passes, ignoredCommand},
    {"otim", Match::Prefix, Passes, ignoredCommand},
    {"hint", Match::Prefix, Passes, ignoredCommand},
    {"bk", Match::Prefix, Passes, ignoredCommand},
    {"draw", Match::Prefix, Passes, ignoredCommand},
    {"variant", Match::Prefix, Stops, variantCommand},
    {".", Match::Prefix, Passes, ignoredCommand},
};

bool matches(const Command& c, const char* line) {
  if (c.match == Match::Exact) return std::strcmp(line, c.text) == 0;
  return startsWith(line, c.text);
}

// Extended commands are whole words.
bool matchesWord(const Command& c, const char* line) {
  const std::size_t n = std::strlen(c.text);
  return std::strncmp(line, c.text, n) == 0 && (line[n] == ' ' || line[n] == '\t' || line[n] == '\n' ||
                                                 line[n] == '\r' || line[n] == 0);
}

const Command* findCommand(const char* line, bool extended) {
  for (const Command& c : Commands)
    if (matches(c, line)) return &c;
  if (extended)
    for (const Command& c : ExtendedCommands)
      if (matchesWord(c, line)) return &c;
  return nullptr;
}

enum class WhileThinking { RunNow, Later, MoveNow, Abandon };

WhileThinking whileThinking(const std::string& line, bool extended) {
  if (line == "?\n") return WhileThinking::MoveNow;
  if (!fitsLineBuffer(line)) return WhileThinking::RunNow;
  if (isMoveText(line.c_str())) return WhileThinking::Abandon;
  const Command* c = findCommand(line.c_str(), extended);
  if (!c || c->onSearch == Passes) return WhileThinking::RunNow;
  return c->onSearch == Waits ? WhileThinking::Later : WhileThinking::Abandon;
}

void runNow(Engine& engine, const std::string& text) {
  if (!fitsLineBuffer(text)) {
    reportOverlongLine();
    return;
  }
  char line[PathSize];
  std::memcpy(line, text.c_str(), text.size() + 1);
  dispatchCommand(engine, line);
}

// Reads input while the engine's own search runs its budget: `?` takes the move now,
// lines that pass a search run at once, mkbook and chkbook wait for the move, and any
// other line, quit and the end of input among them, ends the search without a move
// and is dispatched after it.
Interrupt waitForSearch(Engine& engine, int budgetMs) {
  Game& game = *engine.game;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs > 0 ? budgetMs : 0);
  std::size_t examined = 0;
  std::unique_lock<std::mutex> lock(game.searchMutex);
  for (;;) {
    while (examined < game.pendingLines.size()) {
      const auto at = game.pendingLines.begin() + static_cast<std::ptrdiff_t>(examined);
      switch (whileThinking(*at, speaksExtendedXboard(engine))) {
        case WhileThinking::Later:
          ++examined;
          break;
        case WhileThinking::MoveNow:
          game.pendingLines.erase(at);
          return Interrupt::MoveNow;
        case WhileThinking::Abandon:
          return Interrupt::Abandon;
        case WhileThinking::RunNow: {
          const std::string text = std::move(*at);
          game.pendingLines.erase(at);
          lock.unlock();
          runNow(engine, text);
          lock.lock();
          break;
        }
      }
    }
    if (game.inputEnded) return Interrupt::Abandon;
    if (game.searchDone || std::chrono::steady_clock::now() >= deadline) return Interrupt::None;
    game.searchEnded.wait_until(lock, deadline);
  }
}

}  // namespace

bool learnsFrom(int result, int colour, int ownRating, int oppRating) {
  const bool good = (result == 1 && colour == White) || (result == -1 && colour == Black) ||
                    (result == 0 && colour == Black);
  // Ratings are whatever the interface sent: no sum or difference may overflow.
  const long long own = ownRating, opp = oppRating;
  return std::llabs(opp - own) < 150 || (good && own + 100 < opp) || (!good && own - 100 > opp);
}

void dispatchCommand(Engine& engine, char* line) {
  Game& game = *engine.game;
  if (isMoveText(line) || castlingAsKingTakesRook(game.position, line)) {
    moveLine(engine, line);
    return;
  }
  const bool extended = speaksExtendedXboard(engine);
  const Command* c = findCommand(line, extended);
  if (!c) {
    if (extended && line[0] != '\n' && line[0] != '\r' && line[0]) unknownCommand(line);
    return;
  }
  if (c->onSearch == Stops) stopSearch(game);
  c->run(engine, line);
}
