#pragma once
// The search context held by the game: the caller's position and limits, the stack of
// per-ply entries, the history, and the result of the last search.

#include <atomic>
#include <memory>
#include <mutex>

#include "board/key_history.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluation.h"
#include "search/move_picker.h"
#include "search/search_report.h"

// Search flags.
constexpr int DrawDetect = 1;
constexpr int CollectPv = 2;
constexpr int Extend = 8;
// Strong mode: set for a null-move verification search, so that it passes no second time.
constexpr int NoNullMove = 16;

// moveFlags bits set by the search itself.
constexpr unsigned PlyInCheck = 0x20;
constexpr unsigned PlyNullMove = 0x40;

constexpr int Infinity = 1000000;

// What the search keeps for one ply of the line it is on: the node's own state, the move
// it has made to reach the next ply, and what outlives the node (killers). The entries
// before the root's stay empty, so that a node may look a few plies back without a test.
struct StackEntry {
  int ply = 0;
  // Half-moves since the last capture or pawn move at this node.
  int fifty = 0;
  // The move made from this ply and its make result with the search's own bits
  // (PlyInCheck, PlyNullMove); what it captured in material units; the moved piece's type.
  Move move = NoMove;
  unsigned moveFlags = 0;
  int captured = 0;
  unsigned char movedType = 0;
  bool inCheck = false;
  // Strong mode: the static evaluation, -Infinity in check.
  int staticEval = 0;
  // A move the node leaves out; NoMove searches them all.
  Move excluded = NoMove;
  // The two quiet moves that last cut off at this ply, for each colour to move.
  Move killers[2][2] = {{NoMove, NoMove}, {NoMove, NoMove}};
  MovePicker picker;
  // The line found from this node, ended by a terminator word.
  Move pv[MaxPly];
};

// Entries before the root's.
constexpr int StackGuard = 4;

// The most lines a search reports per depth.
constexpr int MaxLines = 256;

// One of several best lines from the root.
struct RootLine {
  int score = 0;
  Move line[MaxPly + 1] = {PvQuiesce};
};

// The classic search, or the one that prunes and reduces to play strongly.
enum class SearchMode { Classic, Strong };

class SearchHelpers;

// What the caller asks of one search; the search never reads protocol state.
struct SearchLimits {
  SearchMode mode = SearchMode::Classic;
  // Receives the thinking lines, the current root move and the end of the search; none: silence.
  SearchReporter report;
  // Deepening stops once two thirds of it are spent (never in analysis).
  int budgetMs = 0;
  // Iterations 1 up to depthLimit - 1.
  int depthLimit = 64;
  // Collect principal variations and report thinking lines.
  bool post = true;
  int minOutputDepth = 4;
  // No time stop and no early answer when a single move is legal.
  bool analysis = false;
  // Thinking on the opponent's time: any iteration ends the search once stop is raised.
  bool ponder = false;
  // Strong mode: no new iteration after this many milliseconds (0: two thirds of budgetMs);
  // budgetMs is then the hard limit, which the search watches itself.
  int softMs = 0;
  // Strong mode: searching threads, this one included.
  int threads = 1;
  // Lines reported per depth, 1 to MaxLines: more than one searches the root once for
  // each, the best first, each search leaving out the first moves of the lines before it.
  int multiPv = 1;
  // Nodes after which the search stops as if told to (0: no limit).
  unsigned nodeLimit = 0;
  // When any are given, the root searches only these moves.
  Move rootMoves[MaxMoves];
  int rootMoveCount = 0;
};

class SearchTree {
 public:
  SearchTree();
  ~SearchTree();
  SearchTree(const SearchTree&) = delete;
  SearchTree& operator=(const SearchTree&) = delete;

  Position* position = nullptr;
  KeyHistory* keyHistory = nullptr;
  int rootFifty = 0;
  int stamp = 0;
  SearchLimits limits;
  // The root is stack[StackGuard]; a node at ply p works on stack[StackGuard + p].
  StackEntry stack[StackGuard + MaxPly + 1];
  unsigned nodes = 0;
  int qnodes = 0;
  int iteration = 0;
  int startTime = 0;
  // The deepest ply reached and the tablebase positions found, this search.
  int selDepth = 0;
  unsigned tbHits = 0;
  int history[2][7][64] = {};
  Move generated[MaxMoves];
  int aspAlpha = 0;
  int aspBeta = 0;
  // The line of the last thinking line reported, through its terminator.
  Move rootPv[MaxPly + 1];
  // With more than one line: the lines of the last iteration, best first; the root
  // leaves out the first moves of lines[0 .. linesFound - 1].
  RootLine lines[MaxLines];
  int lineCount = 0;
  int linesFound = 0;
  UndoRecord ponderMove;
  int bestScore = 0;
  // Written by the main thread, polled by the search thread.
  std::atomic<int> stop{0};
  Move bestMove = NoMove;

  // The evaluation context and pawn table the search uses; a helper thread has its own.
  Evaluation* evaluation = &evaluator;
  // Root best-move changes in the current iteration, for the time use.
  int bestMoveChanges = 0;
  // A helper thread of a parallel search: it neither reports nor decides.
  bool helper = false;
  // Depth added to each iteration by a helper thread, so that helpers spread over depths.
  int depthOffset = 0;
  // Nodes so far, published for the thread that reports the sum.
  std::atomic<unsigned long long> publishedNodes{0};
  // Helper threads of a parallel search; made when more than one thread is asked for.
  std::unique_ptr<SearchHelpers> helpers;
  // Taken around tablebase probes when several threads search.
  std::mutex* tablebaseLock = nullptr;
};

// The one place a search's inputs are set: position, repetition keys (nullptr: no
// draw detection), table stamp, fifty-move count at the root, the score expected
// from the last search, and the limits. Clears the counters and the stop flag.
void prepareSearch(SearchTree& tree, Position& position, KeyHistory* keyHistory, int stamp, int rootFifty,
                   int startScore, const SearchLimits& limits);

inline StackEntry* stackAt(SearchTree& tree, int ply) { return &tree.stack[StackGuard + ply]; }
inline const StackEntry* stackAt(const SearchTree& tree, int ply) { return &tree.stack[StackGuard + ply]; }

inline bool stopRequested(const SearchTree& tree) {
  return tree.stop.load(std::memory_order_relaxed) != 0;
}
inline void requestStop(SearchTree& tree) { tree.stop.store(1, std::memory_order_relaxed); }
