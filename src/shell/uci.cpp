#include "shell/uci.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "shell/board_views.h"
#include "shell/dispatcher.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/options.h"
#include "shell/position_runs.h"
#include "shell/search_output.h"
#include "shell/search_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

struct UciSession {
  // The game as the interface's positions built it.
  bool fromStart = true;
  std::string fen;
  std::vector<std::string> moves;
  bool positioned = false;  // a position came since ucinewgame
  bool oneGame = true;      // and every one extended the last, from the initial position
  // A discarded line may have been a position: no move is given until the next one.
  bool positionLost = false;
  bool learnt = false;
  int engineSide = NoColour;
  // The running search.
  bool searching = false;
  bool holding = false;  // infinite or ponder: the best move waits for stop or ponderhit
  bool pondering = false;
  bool infinite = false;
  bool timed = false;
  bool hasBudget = false;  // a clock or a move time was given
  bool noMove = false;     // no legal move: nothing searches, bestmove 0000 is due
  MoveBudget budget;
  // Has a meaning only while timed is set.
  Clock::time_point deadline;
};

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t at = 0;
  for (;;) {
    at = line.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) return w;
    // For a last word without a separator this is npos: substr then takes the rest, and the next
    // search from npos ends the loop.
    const std::size_t end = line.find_first_of(" \t\r\n", at);
    w.push_back(line.substr(at, end - at));
    at = end;
  }
}

bool readNumber(const std::string& text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be a number: "12x" fails, and so does an empty text.
  return !text.empty() && *end == 0;
}

// A move in UCI notation: four square characters and an optional promotion letter.
bool uciMove(Position& p, const std::string& text, Move& move) {
  // "e7e8q" passes this test and "e7e8k" does not; whether the move is legal is decided by
  // readLegalMove.
  if (text.size() != 4 && !(text.size() == 5 && std::string("qrbn").find(text[4]) != std::string::npos))
    return false;
  return readLegalMove(p, text.c_str(), move);
}

// The result from White's side: 1 won, 0 drawn, -1 lost; 2 means that the game has not ended.
int resultOf(int code) {
  switch (code) {
    case GameBlackMated: return 1;
    case GameWhiteMated: return -1;
    case GameRepetition:
    case GameStalemate:
    case GameFiftyMoves: return 0;
    default: return 2;
  }
}

// UCI has no result command: the book learns only from a game whose end it saw on the board.
void learnFrom(Game& game, UciSession& s, int code, Move last) {
  const int result = resultOf(code);
  if (result == 2 || s.learnt || !s.oneGame || !s.fromStart || !inOut.bookLearning) return;
  if (!learnsFrom(result, s.engineSide, -1, -1)) return;
  Move moves[BookLearnPlies];
  int plies = 0;
  for (; plies < game.plyCount && plies < BookLearnPlies; ++plies) moves[plies] = game.playedMoves[plies].move;
  // The engine's own move has not been applied to the game yet, so it is added after the played
  // moves if there is room.
  if (last != NoMove && plies < BookLearnPlies) moves[plies++] = last;
  learnFromGame(openingBook, moves, plies, true, result);
  // The interface may send the final position again after the engine's mating move; this flag
  // keeps that from counting twice.
  s.learnt = true;
}

// The game-end code of the engine's own move, seen on a copy of the position.
int endAfter(const Position& position, Move move) {
  // Played on a copy, because the game itself moves on only with the next position command. Mate
  // and stalemate are recognised here, but not repetition or the fifty-move rule.
  Position p = position;
  UndoRecord undo;
  undo.move = move;
  makeMove(p, undo);
  if (firstLegalMove(p) != NoMove) return GameOn;
  if (!inCheck(p, static_cast<int>(p.side))) return GameStalemate;
  // The side to move is in check without a legal move, so it is the one mated.
  return p.side == White ? GameWhiteMated : GameBlackMated;
}

void reportBestMove(Game& game, UciSession& s, Move best, Move ponder) {
  // The move goes out before any learning, which therefore cannot delay it.
  printBestMove(game.position, best, ponder);
  if (!isNoMoveWord(best)) learnFrom(game, s, endAfter(game.position, best), best);
}

void finishSearch(Game& game, UciSession& s) {
  if (!s.searching) return;
  s.searching = false;
  if (s.noMove) {
    s.noMove = false;
    printBestMove(game.position, NoMove, NoMove);
    return;
  }
  const SearchOutcome outcome = ::finishSearch(game);
  reportBestMove(game, s, outcome.best, outcome.ponder);
}

void setPosition(Game& game, UciSession& s, const std::vector<std::string>& w) {
  std::size_t i = 1;
  bool fromStart = true;
  std::string fen;
  if (i < w.size() && w[i] == "startpos") {
    ++i;
  } else if (i < w.size() && w[i] == "fen") {
    fromStart = false;
    for (++i; i < w.size() && w[i] != "moves"; ++i) fen += (fen.empty() ? "" : " ") + w[i];
  } else {
    std::printf("info string position needs startpos or fen\n");
    return;
  }
  std::vector<std::string> moves;
  if (i < w.size() && w[i] == "moves") moves.assign(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, w.end());
  else if (i < w.size()) std::printf("info string ignored after the position: %s\n", w[i].c_str());

  // The same game with moves added: only the new ones are played, and the tables keep what they know.
  const bool chess960 = inOut.chess960 != 0;
  const bool extends = s.positioned && game.position.chess960 == chess960 && fromStart == s.fromStart && fen == s.fen &&
                       moves.size() >= s.moves.size() &&
                       std::equal(s.moves.begin(), s.moves.end(), moves.begin());
  std::size_t played = 0;
  if (extends) {
    played = s.moves.size();
  } else {
    const bool was960 = game.position.chess960;
    game.position.chess960 = chess960;
    if (newGame(game, fromStart ? nullptr : fen.c_str(), false) != 0) {
      game.position.chess960 = was960;
      std::printf("info string Illegal position, the previous one stays: %s\n", fen.c_str());
      return;
    }
    if (!fromStart) game.fiftyCount = fenHalfmoveClock(fen.c_str());
    if (s.positioned) s.oneGame = false;
    s.fromStart = fromStart;
    s.fen = fen;
    s.moves.clear();
  }
  s.positioned = true;
  s.positionLost = false;
  if (!fromStart) s.oneGame = false;
  int code = GameOn;
  for (; played < moves.size(); ++played) {
    Move m = NoMove;
    // A game longer than the record: it keeps the later half, with the keys and counts
    // that the rules need.
    if (game.plyCount >= MaxGamePlies - 1) {
      forgetOldestPlies(game, MaxGamePlies / 2);
      s.oneGame = false;
    }
    if (!uciMove(game.position, moves[played], m)) {
      std::printf("info string Illegal move %s: the moves stop before it\n", moves[played].c_str());
      return;
    }
    code = applyGameMove(game, m);
    s.moves.push_back(moves[played]);
  }
  if (played > 0) learnFrom(game, s, code, NoMove);
}

void go(Engine& engine, UciSession& s, const std::vector<std::string>& w) {
  Game& game = *engine.game;
  SearchRequest request;
  SearchLimits& limits = request.limits;
  limits.post = true;
  limits.minOutputDepth = 1;
  limits.report = printReports(ThinkingStyle::Uci);
  limits.multiPv = inOut.multiPv;
  // -1: not given.
  long long clock[2] = {-1, -1}, inc[2] = {0, 0}, movesToGo = 0, moveTime = -1, depth = -1, mate = -1, nodes = -1;
  bool infinite = false, ponder = false;
  struct Number {
    const char* name;
    long long* value;
  };
  const Number numbers[] = {{"wtime", &clock[White]}, {"btime", &clock[Black]}, {"winc", &inc[White]},
                            {"binc", &inc[Black]},    {"movestogo", &movesToGo}, {"movetime", &moveTime},
                            {"depth", &depth},        {"mate", &mate},           {"nodes", &nodes}};
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (w[i] == "infinite") {
      infinite = true;
    } else if (w[i] == "ponder") {
      ponder = true;
    } else if (w[i] == "searchmoves") {
      for (++i; i < w.size(); ++i) {
        Move m = NoMove;
        if (!uciMove(game.position, w[i], m)) break;
        if (limits.rootMoveCount < MaxMoves) limits.rootMoves[limits.rootMoveCount++] = m;
      }
      if (i < w.size()) std::printf("info string searchmoves ends before %s\n", w[i].c_str());
    } else {
      const Number* n = std::find_if(std::begin(numbers), std::end(numbers),
                                     [&](const Number& x) { return w[i] == x.name; });
      long long v = 0;
      if (n == std::end(numbers) || i + 1 >= w.size() || !readNumber(w[i + 1], v) || v < 0) {
        std::printf("info string go: ignored %s\n", w[i].c_str());
        continue;
      }
      *n->value = v;
      ++i;
    }
  }
  const int side = static_cast<int>(game.position.side);
  s.engineSide = side;
  if (s.positionLost) {
    std::printf("info string no position: the last position line was too long\n");
    printBestMove(game.position, NoMove, NoMove);
    return;
  }
  if (firstLegalMove(game.position) == NoMove) {
    std::printf("info string no legal move\n");
    // go infinite and go ponder keep even this answer for stop or ponderhit.
    if (!infinite && !ponder) {
      printBestMove(game.position, NoMove, NoMove);
      return;
    }
    s.searching = s.noMove = true;
    s.infinite = infinite;
    s.pondering = ponder;
    s.holding = true;
    s.hasBudget = s.timed = false;
    return;
  }
  if (moveTime >= 0) {
    request.time = moveTime > 0 ? TimeUse::Clock : TimeUse::Budget;
    request.clock.moveTimeMs = static_cast<int>(std::min(moveTime, static_cast<long long>(INT_MAX / 2)));
  } else if (clock[side] >= 0) {
    request.time = TimeUse::Clock;
    request.clock.timeMs = static_cast<int>(std::min(clock[side], static_cast<long long>(INT_MAX)));
    request.clock.incrementMs = static_cast<int>(std::min(inc[side], static_cast<long long>(INT_MAX)));
    request.clock.movesToGo = static_cast<int>(std::min(movesToGo, 1000LL));
  }
  const bool plain = !infinite && !ponder && depth < 0 && mate < 0 && nodes < 0 && limits.rootMoveCount == 0;
  Move m = NoMove;
  if (plain && bookMove(engine, m)) {
    std::printf("info string book move\n");
    reportBestMove(game, s, m, NoMove);
    return;
  }
  // Depth 0, mate 0 and nodes 0 ask for a move at once: the shallowest search gives it.
  if (depth >= 0) limits.depthLimit = static_cast<int>(std::clamp(depth, 1LL, 63LL)) + 1;
  if (mate >= 0) limits.depthLimit = static_cast<int>(std::clamp(2 * mate, 1LL, 63LL)) + 1;
  if (nodes == 0) limits.depthLimit = 2;
  if (nodes > 0) limits.nodeLimit = static_cast<unsigned>(std::min(nodes, static_cast<long long>(UINT_MAX)));
  // Without a clock, or until ponderhit, only stop, the limits or a mate end the search.
  const bool timed = request.time != TimeUse::None;
  limits.analysis = !timed || ponder || infinite;
  const MoveBudget budget = startSearch(game, request);
  s.searching = true;
  s.infinite = infinite;
  s.pondering = ponder;
  s.holding = infinite || ponder;
  s.budget = budget;
  s.hasBudget = timed;
  s.timed = timed && !ponder;
  s.deadline = Clock::now() + std::chrono::milliseconds(std::max(0, budget.hardMs));
}

// The clock runs from here; the search keeps the time it had from pondering, and the
// move comes at the target time rather than the limit.
void ponderhit(UciSession& s) {
  if (!s.searching || !s.pondering) return;
  s.pondering = false;
  s.holding = s.infinite;
  s.timed = s.hasBudget;
  s.deadline = Clock::now() + std::chrono::milliseconds(std::max(0, s.budget.softMs));
}

// "name N [value V]"; names may hold blanks, values too (paths). A bad name or value
// is answered with an info string and changes nothing.
void setOption(Engine& engine, const std::string& arguments) {
  const std::size_t nameAt = arguments.find("name ");
  if (nameAt == std::string::npos) {
    std::printf("info string setoption needs a name\n");
    return;
  }
  std::string name = arguments.substr(nameAt + 5), value;
  const std::size_t valueAt = name.find(" value");
  if (valueAt != std::string::npos) {
    value = name.substr(valueAt + 6);
    name.erase(valueAt);
    value.erase(0, value.find_first_not_of(' '));
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!value.empty() && value.back() == ' ') value.pop_back();
  const OptionDesc* desc = findOption(name);
  if (!desc) {
    std::printf("info string No such option: %s\n", name.c_str());
    return;
  }
  OptionValue parsed;
  std::string why;
  if (!parseOptionValue(*desc, value, OptionOrigin::Uci, inOut, parsed, why)) {
    std::printf("info string %s\n", why.c_str());
    return;
  }
  storeOption(&engine, inOut, *desc, parsed);
}

// The move number of the current position: the FEN's, counted on.
int fullmoveNumber(const Game& game, const UciSession& s) {
  const std::vector<std::string> fields = words(s.fen);
  long long start = 1;
  if (fields.size() < 6 || !readNumber(fields[5], start) || start < 1) start = 1;
  const int blackFirst = fields.size() > 1 && fields[1] == "b";
  return static_cast<int>(std::min<long long>(start + (game.plyCount + blackFirst) / 2, INT_MAX));
}

// go perft N, as other engines print it.
void perft(Game& game, const std::vector<std::string>& w) {
  long long depth = 0;
  if (w.size() < 3 || !readNumber(w[2], depth) || depth < 1 || depth > 20) {
    std::printf("info string go perft needs a depth from 1 to 20\n");
    return;
  }
  printPerftDivide(game.position, static_cast<int>(depth));
}

// bench [DEPTH] [classic|strong]; the session starts over afterwards, as after ucinewgame.
void bench(Engine& engine, UciSession& s, const std::vector<std::string>& w) {
  SearchMode mode = SearchMode::Strong;
  long long depth = 0;
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (w[i] == "classic" || w[i] == "strong") mode = w[i] == "classic" ? SearchMode::Classic : SearchMode::Strong;
    else if (!readNumber(w[i], depth) || depth < 1 || depth > 63) {
      std::printf("info string bench takes a depth from 1 to 63 and classic or strong, not %s\n", w[i].c_str());
      return;
    }
  }
  runBench(engine, depth ? static_cast<int>(depth) : benchDepth(mode), mode);
  s = UciSession{};
}

void identify() {
  std::printf("id name Vendrake 2.28 Orv\nid author the Vendrake authors\n");
  printUciOptions(inOut);
  std::printf("uciok\n");
}

// False on quit.
bool handle(Engine& engine, UciSession& s, const std::string& line) {
  Game& game = *engine.game;
  if (line.empty()) {
    std::printf("info string line too long: discarded\n");
    s.positionLost = true;
    return true;
  }
  const std::vector<std::string> w = words(line);
  if (w.empty()) return true;
  const std::string& c = w[0];
  // Exactly the line the reader stops at: after it no more input comes.
  if (line == "quit\n") return false;
  if (c == "isready") {
    std::printf("readyok\n");
  } else if (c == "uci") {
    identify();
  } else if (c == "stop") {
    finishSearch(game, s);
  } else if (c == "ponderhit") {
    ponderhit(s);
  } else if (c == "debug" || c == "register") {
  } else if (c == "setoption" || c == "ucinewgame" || c == "position" || c == "go" || c == "d" || c == "bench") {
    // These come only while the engine waits; a running search gives its move first.
    finishSearch(game, s);
    if (c == "setoption") {
      const std::size_t at = line.find("setoption") + 9;
      setOption(engine, line.substr(at, line.find_last_not_of("\r\n") + 1 - at));
    } else if (c == "ucinewgame") {
      newGame(game, nullptr);
      s = UciSession{};
    } else if (c == "position") {
      setPosition(game, s, w);
    } else if (c == "d") {
      printDiagram(game.position, game.fiftyCount, fullmoveNumber(game, s));
    } else if (c == "bench") {
      bench(engine, s, w);
    } else if (w.size() > 1 && w[1] == "perft") {
      perft(game, w);
    } else {
      go(engine, s, w);
    }
  } else {
    std::printf("info string Unknown command: %s\n", c.c_str());
  }
  return true;
}

}  // namespace

void runUci(Engine& engine, const std::string& first) {
  Game& game = *engine.game;
  engine.voice = Voice::Uci;
  inOut.debugLines = false;
  // UCI interfaces may have books of their own: the engine's is on when one is configured.
  inOut.ownBook = inOut.bookPath[0] != 0;
  UciSession s;
  // No resignations and no analysis flag: UCI asks for moves only through go.
  inOut.mode = ModeForce;
  if (!first.empty() && !handle(engine, s, first)) return;
  for (;;) {
    std::string line;
    bool have = false, ended = false;
    {
      std::unique_lock<std::mutex> lock(game.searchMutex);
      for (;;) {
        if (!game.pendingLines.empty()) {
          line = std::move(game.pendingLines.front());
          game.pendingLines.pop_front();
          have = true;
          break;
        }
        ended = game.inputEnded;
        if (ended) break;
        const bool due = s.searching && !s.holding;
        if (due && (game.searchDone || (s.timed && Clock::now() >= s.deadline))) break;
        if (due && s.timed) game.searchEnded.wait_until(lock, s.deadline);
        else game.searchEnded.wait(lock);
      }
    }
    if (have) {
      if (!handle(engine, s, line)) break;
    } else if (!ended) {
      finishSearch(game, s);
    } else {
      break;
    }
  }
  stopSearch(game);
}
