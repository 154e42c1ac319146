#include "shell/dispatcher.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "shell/command_line.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/numbers.h"
#include "shell/operator_commands.h"
#include "shell/thinking.h"

namespace {

bool startsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

bool isMoveText(const char* l) {
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return file(l[0]) && rank(l[1]) && file(l[2]) && rank(l[3]);
}

// Reads a decimal into `field`, then scales it; an unreadable number scales the old value.
void readScaled(const char* text, int& field, int factor) {
  int v = field;
  std::sscanf(text, "%d", &v);
  field = scaled(v, factor);
}

void engineMove(Game& game, char* line) {
  Position& p = game.position;
  if (hasNoLegalMove(game)) {
    // Nothing to play (a set-up position that is already over): say how it ended.
    printResult(inCheck(p, static_cast<int>(p.side)) ? (p.side == White ? GameWhiteMated : GameBlackMated)
                                                      : GameStalemate,
                line);
    return;
  }
  if (game.plyCount >= MaxGamePlies) return;
  const int budget = allocateTime(game, inOut.timeMs);
  Move move = NoMove;
  think(game, move, budget, inOut.depthLimit);
  moveToText(p, move, line);
  const int code = applyGameMove(game, move);
  // The move goes out even when it repeats the position a third time: an
  // interface checks a draw claim against the position after the move.
  std::printf("move %s\n", line);
  if (code != GameOn) {
    printResult(code, line);
    return;
  }
  if (inOut.ponder) startPondering(game, inOut.depthLimit);
}

void moveLine(Game& game, char* line) {
  stopSearch(game);
  const int code = applyUserMove(game, line);
  if (code != GameOn) {
    printResult(code, line);
    return;
  }
  if (inOut.mode == ModeAnalyze) {
    startAnalysis(game, inOut.depthLimit);
    return;
  }
  if (inOut.mode == ModeForce) return;
  engineMove(game, line);
}

void go(Game& game, char* line) {
  inOut.mode = ModePlay;
  if (inOut.engineColour == NoColour) inOut.engineColour = static_cast<int>(game.position.side);
  if (inOut.engineColour == static_cast<int>(game.position.side)) {
    engineMove(game, line);
    return;
  }
  if (inOut.ponder) startPondering(game, inOut.depthLimit);
}

void xboard(Game&, char*) {
  std::printf("feature setboard=1 san=0 analyze=1 myname=\"%s\"\n", EngineName);
  // The parallel search is strong mode's: the classic engine announces nothing more.
  if (inOut.searchMode == SearchMode::Strong) std::printf("feature smp=1\n");
}

void cores(Game&, char* line) {
  int n = 0;
  if (inOut.searchMode == SearchMode::Strong && std::sscanf(line + 5, "%d", &n) == 1) inOut.threads = clampThreads(n);
}

void setboard(Game& game, char* line) {
  if (newGame(game, line + 8) != 0) {
    std::printf("tellusererror Illegal position\n");
    return;
  }
  inOut.result = 2;
  inOut.mode = ModePlay;
  inOut.ownRating = inOut.oppRating = -1;
}

void time(Game&, char* line) { readScaled(line + 4, inOut.timeMs, 10); }
void quit(Game&, char*) {}
void white(Game&, char*) { inOut.engineColour = White; }
void black(Game&, char*) { inOut.engineColour = Black; }

void newCommand(Game& game, char*) {
  inOut.engineColour = Black;
  inOut.mode = ModePlay;
  inOut.result = 2;
  newGame(game, nullptr);
  inOut.ownRating = inOut.oppRating = -1;
}

void easy(Game&, char*) { inOut.ponder = 0; }
void hard(Game&, char*) { inOut.ponder = 1; }
void post(Game&, char*) { inOut.post = 1; }
void nopost(Game&, char*) { inOut.post = 0; }

void level(Game&, char* line) {
  int moves = inOut.movesPerControl, increment = 0;
  char base[64];
  const char* args = line[5] ? line + 6 : line + 5;
  int n = std::sscanf(args, "%d %63s %d", &moves, base, &increment);
  if (n >= 1) inOut.movesPerControl = moves;
  if (n >= 3) inOut.incrementMs = scaled(increment, 1000);
  inOut.moveTimeMs = 0;
}

void undo(Game& game, char*) { undoMove(game); }

void force(Game&, char*) {
  inOut.mode = ModeForce;
  inOut.engineColour = NoColour;
}

void analyze(Game& game, char*) {
  inOut.mode = ModeAnalyze;
  inOut.engineColour = NoColour;
  startAnalysis(game, inOut.depthLimit);
}

void leaveAnalysis(Game&, char*) { inOut.mode = ModePlay; }
void st(Game&, char* line) {
  readScaled(line + 2, inOut.timeMs, 1000);
  inOut.moveTimeMs = inOut.timeMs;
}

void sd(Game&, char* line) {
  int n = inOut.depthLimit;
  std::sscanf(line + 2, "%d", &n);
  inOut.depthLimit = n <= 0 ? 1 : (n <= 64 ? n + 1 : 64);
}

void otime(Game&, char*) {}

void result(Game& game, char* line) {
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

void rating(Game&, char* line) { std::sscanf(line, "rating %d %d", &inOut.ownRating, &inOut.oppRating); }

enum class Match { Exact, Prefix };

struct Command {
  const char* text;  // exact commands include the line end
  Match match;
  bool stopsSearch;
  void (*run)(Game&, char*);
};

// Tried in this order; the first match runs. Prefix matching makes the order
// matter: "stop" is taken as st.
constexpr Command Commands[] = {
    {"go\n", Match::Exact, true, go},
    {"xboard", Match::Prefix, false, xboard},
    {"perft", Match::Prefix, true, perftCommand},
    {"setboard", Match::Prefix, true, setboard},
    {"print\n", Match::Exact, true, printCommand},
    {"time", Match::Prefix, false, time},
    {"quit\n", Match::Exact, true, quit},
    {"white\n", Match::Exact, true, white},
    {"black\n", Match::Exact, true, black},
    {"new\n", Match::Exact, true, newCommand},
    {"easy\n", Match::Exact, false, easy},
    {"hard\n", Match::Exact, false, hard},
    {"post\n", Match::Exact, false, post},
    {"nopost\n", Match::Exact, false, nopost},
    {"level", Match::Prefix, false, level},
    {"undo\n", Match::Exact, true, undo},
    {"force", Match::Prefix, true, force},
    {"analyze\n", Match::Exact, true, analyze},
    {"exit\n", Match::Exact, true, leaveAnalysis},
    {"st", Match::Prefix, false, st},
    {"sd", Match::Prefix, false, sd},
    {"otime", Match::Prefix, false, otime},
    {"result", Match::Prefix, true, result},
    {"rating", Match::Prefix, false, rating},
    {"?\n", Match::Exact, true, leaveAnalysis},
    {"cores", Match::Prefix, false, cores},
    {"profile", Match::Prefix, true, profileCommand},
    {"testeval", Match::Prefix, true, testevalCommand},
    {"eval", Match::Prefix, true, evalCommand},
    {"ord", Match::Prefix, true, ordCommand},
    {"qeval", Match::Prefix, true, qevalCommand},
    {"book", Match::Prefix, true, bookCommand},
    {"mkbook", Match::Prefix, false, mkbookCommand},
    {"chkbook", Match::Prefix, false, chkbookCommand},
    {"annotate", Match::Prefix, true, annotateCommand},
};

bool matches(const Command& c, const char* line) {
  return c.match == Match::Exact ? std::strcmp(line, c.text) == 0 : startsWith(line, c.text);
}

}  // namespace

bool learnsFrom(int result, int colour, int own, int opp) {
  const bool good = (result == 1 && colour == White) || (result == -1 && colour == Black) ||
                    (result == 0 && colour == Black);
  return std::abs(opp - own) < 150 || (good && own + 100 < opp) || (!good && own - 100 > opp);
}

void dispatchCommand(Game& game, char* line) {
  if (isMoveText(line)) {
    moveLine(game, line);
    return;
  }
  for (const Command& c : Commands) {
    if (!matches(c, line)) continue;
    if (c.stopsSearch) stopSearch(game);
    c.run(game, line);
    return;
  }
}
