// Random protocol sessions against the real binary, checked by an independent board:
// every engine move and hint must be legal, every board dump must show the position,
// every illegal move must be refused and every legal one taken, and game-end claims
// must agree with the rules as the engine keeps them.
//
//   protocol_session_fuzz [--seconds N] [--sessions N] [--seed N] [--show 1]
//
// A failing session is printed with everything sent and received (--show 1: every session).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "oracle_board.h"
#include "support/engine_process.h"

namespace {

// The same four fields that fen writes, with no move counters.
constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr int KeyHistorySize = 256;

enum class Mode { Play, Analyze, Force };
// The side the engine plays; None after force or analyze.
enum class Colour { White, Black, None };

// The engine's game record as seen from outside, with its own rules for ends.
struct Model {
  OracleBoard board;
  std::vector<OracleBoard> before;  // the board before each ply, for undo
  // Keys of the positions that can still repeat, oldest first, kept in step with marked.
  std::vector<std::string> keys;
  std::vector<bool> marked;  // an entry reached by an irreversible move (or the first)
  int fifty = 0;
  Mode mode = Mode::Play;
  Colour colour = Colour::Black;
  bool post = true;
  bool ponder = false;

  // Starts a new record from a position. Mode and colour are left alone, as setboard keeps them;
  // the "new" action sets them itself.
  void reset(const std::string& fen) {
    setFen(board, fen);
    before.clear();
    keys = {positionKey(board)};
    marked = {true};
    fifty = 0;
  }
  // Counts back from the latest entry and stops after the first marked one, which is itself
  // counted.
  int repetitions(const std::string& key) const {
    int n = 0;
    for (int i = static_cast<int>(keys.size()) - 1; i >= 0; --i) {
      if (keys[i] == key) ++n;
      if (marked[i]) break;
    }
    return n;
  }
  void pushKey(const std::string& key, bool mark) {
    // At 256 entries the oldest is dropped and the next becomes the marked start, so the backward
    // count still has an end.
    if (keys.size() == KeyHistorySize) {
      keys.erase(keys.begin());
      marked.erase(marked.begin());
      marked[0] = true;
    }
    keys.push_back(key);
    marked.push_back(mark);
  }
  // The game-end code the engine gives after this legal move: 0 on, 1 repetition,
  // 2 stalemate, 3 fifty moves, 5 Black mated, 6 White mated.
  int playMove(const std::string& move) {
    before.push_back(board);
    bool castled = false;
    const bool irreversible = play(board, move, castled);
    // Mate and stalemate come before the fifty-move and repetition tests, so a mating move on the
    // hundredth quiet ply is still mate. The side to move is the one without moves: White to move
    // and attacked gives 6.
    if (legalMoves(board).empty()) return kingAttacked(board, board.whiteToMove) ? (board.whiteToMove ? 6 : 5) : 2;
    if (irreversible) {
      // The counter runs in plies, and the equality test reports the end once, on the hundredth.
      // Castling doesn't reset it, although it does clear the keys below.
      fifty = 0;
    } else if (++fifty == 100) {
      return 3;
    }
    const std::string key = positionKey(board);
    // No earlier position can come back after a capture, a pawn move or castling, so the list
    // restarts with this one.
    if (irreversible || castled) {
      keys.clear();
      marked.clear();
      pushKey(key, true);
      return 0;
    }
    pushKey(key, false);
    // Only the third occurrence is reported; a fourth returns 0 again.
    return repetitions(key) == 3 ? 1 : 0;
  }
  // Only the board is restored in full. The keys lose just their last entry, so those cleared by a
  // capture don't return, and the counter drops by at most one: a capture at 7 makes it 0, and
  // undo leaves it 0.
  void undo() {
    if (before.empty()) return;
    if (!keys.empty()) {
      keys.pop_back();
      marked.pop_back();
    }
    if (fifty > 0) --fifty;
    board = before.back();
    before.pop_back();
  }
  bool legal(const std::string& m) const {
    for (const std::string& l : legalMoves(board))
      if (l == m) return true;
    return false;
  }
};

struct Claim {
  int code;
  const char* first;
  const char* second;
};
// Codes match those from playMove, except 7 and 8, which are resignations the model can't predict.
constexpr Claim Claims[] = {
    {1, "1/2-1/2 { triple repeat }", "game is a draw"}, {2, "1/2-1/2 { stalemate }", "game is a draw"},
    {3, "1/2-1/2 { 50 moves rule }", "game is a draw"}, {5, "1-0 { black checkmated }", "computer mates"},
    {6, "0-1 { white checkmated }", "computer mates"},  {7, "0-1 { white resigns }", "computer mates"},
    {8, "1-0 { black resigns }", "computer mates"},
};

// The reply to "xboard", compared in full. It marks the end of the answer to the command before
// it.
const std::string Feature = "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"";

// Compares what the engine prints with the model. The caller sends a line, updates the model, sets
// what it expects, and then calls settle, which reads the output and clears each expectation as it
// is met. Engine moves are played into the model here; all other changes are the caller's job. The
// first fault ends the checking.
class Checker {
 public:
  Checker(EngineProcess& engine, Model& model, std::string& log) : e_(engine), m_(model), log_(log) {}

  std::string fault;

  void send(const std::string& line) {
    // The log is cut at 200 characters, because garbage lines can run to thousands; the engine
    // gets the full line.
    log_ += "> " + line.substr(0, 200) + "\n";
    e_.sendLine(line);
  }
  // Reads the answer to what was sent, up to the marker that follows it.
  void settle() {
    // When a move is due, lines are read until the move, a claim or a resignation clears the flag,
    // and only then is the marker sent. A claim caused by that move is picked up in the loop
    // below.
    if (expectMove_) {
      while (expectMove_ && fault.empty()) handle(next());
    }
    send("xboard");
    for (std::string l = next(); fault.empty() && l != Feature; l = next()) handle(l);
    if (!fault.empty()) return;
    // Once the marker has come back, an expectation still set means the engine never gave that
    // answer.
    if (pendingClaim_) fail("no game-end claim (code " + std::to_string(pendingClaim_) + ")");
    if (illegalSent_) fail("illegal move accepted");
    if (needDump_) fail("no board dump");
    if (needAnswer_) fail("no answer to a bad set-up");
  }
  void expectMove() { expectMove_ = true; }
  // Pondering may start from here (go without a move of the engine's own).
  void ponderFrom() { hintBoard_ = m_.board; }
  void expectClaim(int code) { pendingClaim_ = code; }
  void expectIllegal() { illegalSent_ = true; }
  void expectDump() { needDump_ = true; }
  void expectBadSetup() { needAnswer_ = true; }

 private:
  EngineProcess& e_;
  Model& m_;
  std::string& log_;
  // The position hints are checked against: after the engine's latest move, or at the latest go.
  // The user's own moves don't change it.
  OracleBoard hintBoard_;
  bool expectMove_ = false;
  int pendingClaim_ = 0;
  bool illegalSent_ = false;
  bool needDump_ = false;
  bool needAnswer_ = false;

  void fail(const std::string& why) {
    // Later faults are often consequences of the first, so only that one is kept.
    if (fault.empty()) fault = why;
  }
  std::string next() {
    std::string l = e_.readLine(30000);
    log_ += "< " + l + "\n";
    // readLine reports a timeout or closed pipe as a special line. Recording it as a fault stops
    // the loops that wait for output.
    if (l == "<timeout>" || l == "<eof>") fail("engine silent or gone: " + l);
    return l;
  }
  // True when the line opened a claim, even a wrong one, so handle doesn't also report it as
  // unexpected. The second line is consumed here.
  bool claimLine(const std::string& l) {
    for (const Claim& c : Claims) {
      if (l != c.first) continue;
      if (next() != c.second) fail("claim without its second line");
      // A resignation needs no expectation, but it is valid only in play and not in place of a
      // claim that is already due.
      if (c.code >= 7) {
        if (m_.mode != Mode::Play) fail("resigns outside play");
        if (pendingClaim_) fail("resigns instead of claiming " + std::to_string(pendingClaim_));
        expectMove_ = false;  // the engine resigned instead of moving
      } else if (c.code != pendingClaim_) {
        fail("false claim " + l + " (expected code " + std::to_string(pendingClaim_) + ")");
      } else {
        pendingClaim_ = 0;
        expectMove_ = false;
      }
      return true;
    }
    return false;
  }
  void checkDump(const std::string& first) {
    std::vector<std::string> d{first};
    // A dump is 16 lines, the first already read by handle. Entries 2 to 9 are the board rows, 12
    // holds the rights and 13 the side to move.
    for (int i = 0; i < 15 && fault.empty(); ++i) d.push_back(next());
    if (!fault.empty()) return;
    const std::vector<std::string> rows = dumpRows(m_.board);
    for (int r = 0; r < 8; ++r)
      if (d[2 + r] != rows[r]) fail("dump row " + std::to_string(8 - r) + " is '" + d[2 + r] + "', board has '" +
                                    rows[r] + "'");
    if (d[13] != (m_.board.whiteToMove ? ">> moves white" : ">> moves black")) fail("dump side: " + d[13]);
    const OracleBoard& b = m_.board;
    char castle[32];
    // Each right prints as its own bit value or 0: all four give "castle=1 2 4 8", and White short
    // alone gives "castle=1 0 0 0".
    std::snprintf(castle, sizeof castle, "castle=%d %d %d %d", b.castle[0] ? 1 : 0, b.castle[1] ? 2 : 0,
                  b.castle[2] ? 4 : 0, b.castle[3] ? 8 : 0);
    if (d[12].find(castle) == std::string::npos) fail("dump rights: " + d[12] + ", expected " + castle);
    needDump_ = false;
  }
  void handle(const std::string& l) {
    static const std::regex thinkingLine(R"( +\d+ +-?\d+ +\d+ +\d+  .*)");
    // Matches a list of pieces with their squares, each followed by a blank, such as "Ke1 ke8 ".
    // The expressions are static so they are built once, not for each line.
    static const std::regex dumpStart(R"(([KQRBNPkqrbnp][a-h][1-8] )+)");
    if (!fault.empty()) return;
    if (l.rfind("move ", 0) == 0) {
      if (!expectMove_) return fail("move without a turn: " + l);
      const std::string mv = l.substr(5);
      if (!m_.legal(mv)) return fail("illegal engine move " + mv + " in " + fen(m_.board));
      expectMove_ = false;
      // The engine's own move may end the game. Its code then becomes the claim that must follow,
      // while 0 expects none.
      pendingClaim_ = m_.playMove(mv);
      hintBoard_ = m_.board;
    } else if (l.rfind("Hint: ", 0) == 0) {
      const std::string mv = l.substr(6);
      bool found = false;
      for (const std::string& h : legalMoves(hintBoard_)) found |= h == mv;
      if (!found) fail("illegal hint " + mv + " in " + fen(hintBoard_));
    } else if (l.rfind("Illegal move:", 0) == 0) {
      if (!illegalSent_) return fail("legal move refused: " + l);
      illegalSent_ = false;
      // The refusal is followed by an empty line, which must be read here or it would count as
      // unexpected output.
      if (next() != "") fail("illegal-move line without its line end");
    } else if (claimLine(l)) {
    } else if (std::regex_match(l, dumpStart)) {
      checkDump(l);
    } else if (l == "tellusererror Illegal position") {
      if (!needAnswer_) fail("good set-up refused");
      needAnswer_ = false;
    } else if (std::regex_match(l, thinkingLine) || l.rfind("fs=", 0) == 0 || l.rfind("eval=", 0) == 0 ||
               l == "Error (line too long): discarded" || l == Feature) {
    } else {
      fail("unexpected line: " + l);
    }
  }
};

// Plays up to 79 random legal plies from the start, so the position is always reachable. If the
// game ended there, the start position is used instead.
std::string randomFen(std::mt19937& rng) {
  OracleBoard b;
  setFen(b, StartFen);
  const int plies = static_cast<int>(rng() % 80);
  for (int i = 0; i < plies; ++i) {
    std::vector<std::string> moves = legalMoves(b);
    if (moves.empty()) break;
    bool castled = false;
    play(b, moves[rng() % moves.size()], castled);
  }
  if (legalMoves(b).empty()) setFen(b, StartFen);
  return fen(b);
}

// A move text of the right shape that names no legal move (and no promotion with another letter).
std::string illegalMove(const Model& m, std::mt19937& rng) {
  for (;;) {
    std::string t{static_cast<char>('a' + rng() % 8), static_cast<char>('1' + rng() % 8),
                  static_cast<char>('a' + rng() % 8), static_cast<char>('1' + rng() % 8)};
    bool near = false;
    // Only the first four characters are compared, so "e7e8" is rejected when "e7e8q" is legal.
    // The loop ends because legal moves cover few of the 4096 possible texts.
    for (const std::string& l : legalMoves(m.board)) near |= l.compare(0, 4, t) == 0;
    if (!near) return t;
  }
}

std::string garbage(std::mt19937& rng) {
  // About one line in eight is a single letter repeated 5000 to 7999 times, to exceed the engine's
  // line length.
  if (rng() % 8 == 0) return std::string(5000 + rng() % 3000, static_cast<char>('A' + rng() % 26));
  std::string g;
  const int n = 1 + static_cast<int>(rng() % 30);
  // Lower-case letters and "?" are left out, so garbage can't form a move or one of the commands
  // sent below and change the engine's state behind the model.
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !#$%&()*+,-./:;<=>@[]^_{|}~";
  for (int i = 0; i < n; ++i) g += alphabet[rng() % alphabet.size()];
  if (g[0] == ' ') g[0] = 'X';
  return g;
}

std::string runOne(std::mt19937& rng, std::string& log) {
  EngineProcess e("HASH_SIZE 4\nPAWN_HASH_SIZE 1\n");
  e.readUntil("feature done=1");
  Model m;
  m.reset(StartFen);
  Checker c(e, m, log);
  c.send("protover 2");
  // Depth 1 to 3 and one second a move keep searches short, so a session can hold many actions.
  c.send("sd " + std::to_string(1 + rng() % 3));
  c.send("st 1");
  c.settle();
  const int actions = 30 + static_cast<int>(rng() % 120);
  const char* badSetups[] = {"8/8/8/8/8/8/8/8 w - -", "nonsense", "4k3/8/8/8/8/8/4R3/4K3 w - -", "",
                             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w"};
  for (int a = 0; a < actions && c.fault.empty(); ++a) {
    const int roll = static_cast<int>(rng() % 100);
    if (roll < 40) {
      std::vector<std::string> moves = legalMoves(m.board);
      // Nothing has been sent yet, so skipping settle is harmless. The limit keeps the game record
      // below about 900 plies.
      if (moves.empty() || m.before.size() > 900) continue;
      const std::string mv = moves[rng() % moves.size()];
      c.send(mv);
      const int code = m.playMove(mv);
      // A move that ends the game calls for a claim instead of a reply. Otherwise the engine must
      // answer in play mode, whatever colour the model holds.
      if (code) c.expectClaim(code);
      else if (m.mode == Mode::Play) c.expectMove();
    } else if (roll < 45) {
      c.send(illegalMove(m, rng));
      c.expectIllegal();
      // A refused move is followed by a board dump, which must still show the unchanged position.
      c.expectDump();
    } else if (roll < 55) {
      c.send("go");
      c.ponderFrom();
      m.mode = Mode::Play;
      const bool whiteToMove = m.board.whiteToMove;
      // After force or analyze no side is set, so go gives the engine the side to move. If it
      // already holds the other side, no move is expected.
      if (m.colour == Colour::None) m.colour = whiteToMove ? Colour::White : Colour::Black;
      if (m.colour == (whiteToMove ? Colour::White : Colour::Black)) {
        // On a finished position go brings a claim instead of a move, worked out here because no
        // move is played through playMove.
        if (legalMoves(m.board).empty())
          c.expectClaim(kingAttacked(m.board, whiteToMove) ? (whiteToMove ? 6 : 5) : 2);
        else
          c.expectMove();
      }
    } else if (roll < 60) {
      c.send("force");
      m.mode = Mode::Force;
      m.colour = Colour::None;
    } else if (roll < 62) {
      c.send("new");
      m.reset(StartFen);
      m.mode = Mode::Play;
      m.colour = Colour::Black;
    } else if (roll < 66) {
      c.send("undo");
      m.undo();
    } else if (roll < 69) {
      const std::string f = randomFen(rng);
      c.send("setboard " + f);
      m.reset(f);
    } else if (roll < 70) {
      // These texts must be refused, so the model keeps its position and the next dump would
      // reveal a change.
      c.send(std::string("setboard ") + badSetups[rng() % 5]);
      c.expectBadSetup();
    } else if (roll < 72) {
      const bool white = rng() % 2;
      c.send(white ? "white" : "black");
      m.colour = white ? Colour::White : Colour::Black;
    } else if (roll < 75) {
      m.ponder = rng() % 2;
      c.send(m.ponder ? "hard" : "easy");
    } else if (roll < 77) {
      m.post = rng() % 2;
      c.send(m.post ? "post" : "nopost");
    } else if (roll < 80) {
      c.send("analyze");
      m.mode = Mode::Analyze;
      m.colour = Colour::None;
    } else if (roll < 82) {
      c.send("exit");
      m.mode = Mode::Play;
    } else if (roll < 85) {
      c.send("?");
      // Ends analysis and returns to play; in the other modes the model stays as it is.
      if (m.mode == Mode::Analyze) m.mode = Mode::Play;
    } else if (roll < 90) {
      c.send("print");
      c.expectDump();
    } else if (roll < 91) {
      c.send("eval");
    } else if (roll < 92) {
      const char* results[] = {"result 1-0", "result 0-1", "result 1/2-1/2", "result *"};
      c.send(results[rng() % 4]);
    } else if (roll < 95) {
      const char* clocks[] = {"time ", "otim ", "level 40 ", "sd "};
      const int k = static_cast<int>(rng() % 4);
      // The depth stays between 1 and 3 here too, while clock values may be anything from 0 to
      // 1999.
      c.send(clocks[k] + std::to_string(k == 3 ? 1 + rng() % 3 : rng() % 2000));
    } else {
      c.send(garbage(rng));
    }
    c.settle();
  }
  if (c.fault.empty()) {
    c.send("quit");
    // A clean exit is asked for only after a faultless session; otherwise the first fault is
    // returned as it is.
    if (e.wait(10000) != 0) c.fault = "no clean exit after quit";
  }
  return c.fault;
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = 60, sessions = 1000000, show = 0;
  unsigned long seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Options come in pairs of name and value; an unknown name is skipped with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seconds") seconds = std::atol(argv[i + 1]);
    else if (a == "--sessions") sessions = std::atol(argv[i + 1]);
    else if (a == "--seed") seed = std::strtoul(argv[i + 1], nullptr, 10);
    else if (a == "--show") show = std::atol(argv[i + 1]);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long passed = 0, failed = 0;
  // Time is checked between sessions, so one that has started runs to its end.
  for (long s = 0; s < sessions && std::chrono::steady_clock::now() < end; ++s) {
    // Each session has its own generator, seeded with the base plus its index. A fault reported
    // for seed 107 can be tried again alone with --seed 107 --sessions 1.
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed + static_cast<unsigned long>(s)));
    std::string log;
    const std::string fault = runOne(rng, log);
    if (show) std::printf("%s", log.c_str());
    if (fault.empty()) {
      ++passed;
      continue;
    }
    ++failed;
    std::fprintf(stderr, "session seed %lu: %s\n%s\n", seed + static_cast<unsigned long>(s), fault.c_str(),
                 log.c_str());
  }
  std::printf("protocol sessions (seed %lu): %ld passed, %ld failed\n", seed, passed, failed);
  return failed ? 1 : 0;
}
