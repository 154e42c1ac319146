#pragma once
// Configuration values and protocol state, one instance for the whole run.

#include <atomic>

#include "search/search_tree.h"
#include "shell/skill.h"

constexpr int ModePlay = 0;
constexpr int ModeAnalyze = 1;
constexpr int ModeForce = 2;

constexpr int PathSize = 4096;

class InOut {
 public:
  unsigned hashMb = 32;
  unsigned pawnHashMb = 2;
  unsigned egtbCacheMb = 8;
  int bookLearning = 1;
  int ownRating = -1;
  int oppRating = -1;
  int timeMs = 60000;
  int engineColour = 1;
  int depthLimit = 64;
  int minOutputDepth = 4;
  int ponder = 0;
  // Read by a running search thread while the post and nopost commands change it.
  std::atomic<int> post{1};
  int mode = ModePlay;
  int result = 2;
  int incrementMs = 0;
  int movesPerControl = 0;
  // A fixed time per move from st; 0 after level.
  int moveTimeMs = 0;
  SearchMode searchMode = SearchMode::Classic;
  // Searching threads in strong mode (THREADS, cores).
  int threads = 1;
  char bookPath[PathSize] = {};
  char egtbPath[PathSize] = {};
  // The classic engine's debug lines (the resignation test's) on standard output; off
  // where standard output is the protocol's alone (the extended xboard protocol, UCI).
  bool debugLines = true;
  // Book moves are played (OwnBook).
  int ownBook = 1;
  // UCI's Ponder: the interface may send go ponder.
  int uciPonder = 0;
  // UCI_Chess960: the next positions are Chess960's.
  int chess960 = 0;
  // Best lines per depth (MultiPV): in UCI searches and xboard's analysis.
  int multiPv = 1;
  // Strength: Skill Level (20 is full strength), or UCI_Elo when UCI_LimitStrength is on.
  int skillLevel = FullSkill;
  int limitStrength = 0;
  int elo = MaxElo;
  // Kept back from every move's time for the interface's and the network's delays.
  int moveOverheadMs = 0;
  // The net of strong mode's evaluation (EVAL_FILE, EvalFile): "builtin" (or empty) for
  // the built-in one, "none" for the hand-made evaluation.
  char evalFile[PathSize] = "builtin";
};

extern InOut inOut;

// The thread count a value asks for, within 1 and the hardware's thread count.
int clampThreads(long long value);
// Prints the game-end lines for a code of applyGameMove (or the illegal-move line);
// `claimOnly`: the result and its comment alone, as the extended protocol has it.
void printResult(int code, const char* text, bool claimOnly = false);
