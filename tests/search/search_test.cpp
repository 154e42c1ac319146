/*
 * Runs the search on fixed positions and checks scores, best moves, lines and table entries,
 * either from the root through iterate or by calling searchAt, rootSearch, quiesce and
 * buildCaptureList directly. One transposition table serves the whole suite. It is reached through
 * the global transTable and emptied before each test, and some tests clear it again between cases
 * that share a position. A TreeOnPosition has to go through prepare before a search call, because
 * prepare hands the tree its position, key history and limits. Tests that enter at an inner ply
 * often fill the earlier plies with setPly, since a node's decisions depend on the moves before
 * it.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluation.h"
#include "search/alpha_beta.h"
#include "search/iterate.h"
#include "search/quiesce.h"
#include "search/trans_table.h"
#include "search_fixture.h"

namespace {

// A small table for the whole suite; each test starts from an empty one.
class SearchTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Capturing stdout around the constructor keeps anything it prints out of the test log.
    testing::internal::CaptureStdout();
    table = new TransTable(4);
    testing::internal::GetCapturedStdout();
  }
  static void TearDownTestSuite() {
    delete table;
    table = nullptr;
  }
  void SetUp() override {
    limits.post = false;
    // GoogleTest builds a new fixture object for each test, so changes to limits do not carry
    // over. The static table does persist, and its entries would otherwise answer searches in
    // later tests.
    clear(*table);
    transTable = table;
  }
  // The global must not outlive the table, which TearDownTestSuite deletes after the last test.
  void TearDown() override { transTable = nullptr; }

  // Changes to limits have to be made before this call to reach the search. The default budget of
  // a minute is there so that depth, not time, ends a test's search.
  void prepare(TreeOnPosition& t, int depthLimit, int budgetMs = 60000) {
    limits.depthLimit = depthLimit;
    limits.budgetMs = budgetMs;
    prepareSearch(*t.tree, t.position, &t.keys, 0, 0, 0, limits);
    // Set by hand for the tests that call a node function directly and so never pass through
    // iterate, which otherwise advances the counter.
    t.tree->iteration = 1;
  }

  static TransTable* table;
  SearchLimits limits;
};
TransTable* SearchTest::table = nullptr;

struct MateCase {
  const char* fen;
  int moves;
};

// A mate in n moves takes 2n - 1 plies, and the score is MateScore less that distance: mate in 3
// must score 99999 - 5 = 99994.
TEST_F(SearchTest, MatesFoundAndScoredByDistance) {
  const MateCase cases[] = {
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -", 1},
      {"7k/8/8/8/8/8/R7/1R4K1 w - -", 2},
      {"1r4k1/r7/8/8/8/8/8/7K b - -", 2},
      {"2k5/8/8/1K6/8/8/8/7R w - -", 3},
  };
  for (const MateCase& c : cases) {
    TreeOnPosition t(c.fen);
    // Rules out a shorter mate first; without this a wrong move count in the table of cases would
    // look like a search error.
    ASSERT_FALSE(matesWithin(t.position, c.moves - 1)) << c.fen;
    prepare(t, 12);
    std::uint64_t code = t.position.code;
    iterate(*t.tree);
    EXPECT_EQ(t.tree->bestScore, MateScore - (2 * c.moves - 1)) << c.fen;
    EXPECT_TRUE(forcesMate(t.position, t.tree->bestMove, c.moves)) << c.fen << " " << t.text(t.tree->bestMove);
    // A mate score ends the loop after the iteration that found it.
    EXPECT_LE(t.tree->iteration, 2 * c.moves + 1) << c.fen;
    // The search makes and unmakes moves on this very position, so an unbalanced pair would show
    // up as a changed key or a longer key history.
    EXPECT_EQ(t.position.code, code);
    EXPECT_EQ(t.keys.count, 1);
  }
}

// With no move to play, bestMove carries a marker, PvMate or PvStalemate, in place of a move. A
// mated root scores the full -MateScore because its distance is zero.
TEST_F(SearchTest, NoLegalMoveAtTheRoot) {
  struct {
    const char* fen;
    Move best;
    int score;
  } cases[] = {
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", PvMate, -MateScore},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", PvStalemate, 0},
  };
  for (auto& c : cases) {
    TreeOnPosition t(c.fen);
    prepare(t, 3);
    iterate(*t.tree);
    EXPECT_EQ(t.tree->bestMove, c.best) << c.fen;
    EXPECT_EQ(t.tree->bestScore, c.score) << c.fen;
    TransEntry* e = probe(*table, t.position.code, 0);
    ASSERT_NE(e, nullptr) << c.fen;
    EXPECT_EQ(e->score, c.score);
    EXPECT_EQ(entryDepth(*e), 0);
    EXPECT_EQ(entryBound(*e), BoundExact);
    // The marker stays in the tree; the table entry holds NoMove, so a later probe cannot take a
    // marker for a playable move.
    EXPECT_EQ(entryMove(*e), NoMove);
  }
}

TEST_F(SearchTest, KingLeftInCheckBySetUpIsNotCaptured) {
  // Black is to move in neither position, yet its king stands attacked.
  for (const char* fen : {"7k/8/8/8/8/8/8/Q3K3 w - -", "7k/6P1/8/8/8/8/8/4K3 w - -"}) {
    TreeOnPosition t(fen);
    prepare(t, 4);
    iterate(*t.tree);
    EXPECT_TRUE(isPseudoLegal(t.position, t.tree->bestMove)) << fen;
    // Squares count from a1 = 0 to h8 = 63, and the black king stands on h8 in both positions.
    EXPECT_NE(moveTo(t.tree->bestMove), 63) << fen;
  }
}

TEST_F(SearchTest, MateAndStalemateInsideTheTree) {
  // White to move mates at once: the mated child at ply 1 scores 1 - 99999.
  TreeOnPosition t("6k1/5ppp/8/8/8/8/8/3QK2R w - -");
  prepare(t, 2);
  const Move* line = stackAt(*t.tree, 1)->pv;
  UndoRecord u;
  // The mating move is played on the board and recorded as ply 0, so that searchAt at ply 1 sees
  // the position and the previous move just as it would below the root.
  u.move = t.move("d1d8");
  makeMove(t.position, u);
  setPly(*t.tree, 0, Ply{0, u.move, 0});
  EXPECT_EQ(searchAt(*t.tree, 1, 1, -Infinity, Infinity, DrawDetect | CollectPv | Extend, 1), 1 - MateScore);
  EXPECT_EQ(line[0], PvMate);
  unmakeMove(t.position, u);
}

TEST_F(SearchTest, FiftyMoveRuleInsideTheTree) {
  // White is a queen up; every root move is reversible.
  const char* fen = "6k1/8/8/8/8/8/8/Q3K3 w - -";
  for (int fifty : {0, 99}) {
    // Both runs search the same position under the same key, so a score stored with a count of 0
    // would otherwise be able to answer the run at 99.
    clear(*table);
    TreeOnPosition t(fen);
    prepare(t, 4);
    // At 99 any reversible root move brings the count to 100, so every line is a draw and the
    // extra queen is worth nothing.
    t.tree->rootFifty = fifty;
    iterate(*t.tree);
    if (fifty == 99)
      EXPECT_EQ(t.tree->bestScore, 0);
    else
      EXPECT_GT(t.tree->bestScore, 500);
  }
  // At a node: 100 is a draw before any move is searched, 99 is searched
  // (and the capture of the rook resets the count).
  for (int fifty : {99, 100}) {
    // The table is not cleared between these two runs, so whatever the run at 99 stored must not
    // hide the draw at 100.
    TreeOnPosition t("6k1/8/8/8/8/8/r7/Q3K3 w - -");
    prepare(t, 2);
    // An empty history holds no earlier occurrence of this position, which leaves the fifty-move
    // count as the only source of a draw score at the node itself.
    t.keys.count = 0;
    const Move* line = stackAt(*t.tree, 1)->pv;
    int score = searchAt(*t.tree, 1, 2, -Infinity, Infinity, DrawDetect | CollectPv, fifty);
    if (fifty == 100) {
      EXPECT_EQ(score, 0);
      EXPECT_EQ(line[0], PvFifty);
    } else {
      EXPECT_GT(score, 500);
    }
    // A node has to remove each key it pushed, including when it returns early with a draw.
    EXPECT_EQ(t.keys.count, 0);
  }
}

// Two earlier occurrences make a draw even at ply 1. A single one is enough at ply 4 but not at
// ply 1 or 3, and it stops counting once an irreversible entry follows it.
TEST_F(SearchTest, RepetitionsInsideTheTree) {
  const char* fen = "6k1/8/8/8/8/8/8/Q3K3 w - -";
  struct {
    int earlier;      // occurrences of the position already in the history
    bool breakAfter;  // an irreversible entry after the first of them
    int ply;
    bool draw;
  } cases[] = {
      {2, false, 1, true},  {1, false, 1, false}, {1, false, 3, false},
      {1, false, 4, true},  {1, true, 4, false},  {0, false, 5, false},
  };
  for (auto& c : cases) {
    TreeOnPosition t(fen);
    prepare(t, 2);
    // A key that differs from the position's own; adding 1 or 2 to it below does not bring it back
    // to that key.
    std::uint64_t other = t.position.code ^ 0x1234;
    t.keys.count = 0;
    pushKey(t.keys, other, 1);
    // Occurrences alternate with filler keys, as they would in a game. With two earlier ones the
    // history reads other, position, other + 1, position, other + 2.
    for (int i = 0; i < c.earlier; ++i) {
      pushKey(t.keys, t.position.code, 0);
      pushKey(t.keys, other + 1 + i, c.breakAfter && i == 0 ? 1 : 0);
    }
    int before = t.keys.count;
    for (int q = 0; q < c.ply; ++q) setPly(*t.tree, q, Ply{0, NoMove, 0});
    const Move* line = stackAt(*t.tree, c.ply)->pv;
    int score = searchAt(*t.tree, c.ply, 1, -Infinity, Infinity, DrawDetect | CollectPv);
    // A score of 0 could also come from the evaluation, so the marker in the line has to confirm
    // that repetition was the reason.
    EXPECT_EQ(score == 0 && line[0] == PvRepetition, c.draw)
        << c.earlier << " earlier, ply " << c.ply << ", score " << score;
    EXPECT_EQ(t.keys.count, before);
  }
}

TEST_F(SearchTest, NullMoveOnlyWhereAllowed) {
  // White is far ahead: wherever the null move is allowed it cuts off at once.
  struct Case {
    const char* name;
    const char* fen;
    int depth;
    int beta;
    unsigned previousFlags;
    bool upperBound;
    bool seenBefore;
    bool nullMove;
  };
  const char* ahead = "7k/8/8/8/8/8/PPPPP3/R3K3 w - -";  // rook and five pawns: 10 units
  // The first row meets every condition. Each later row changes one input of it, so a failure
  // points at a single condition. Rook and four pawns make 5 + 4 = 9 units, one short of the ten
  // that suffice.
  const Case cases[] = {
      {"allowed", ahead, 2, 0, 0, false, false, true},
      {"full window", ahead, 2, Infinity, 0, false, false, false},
      {"depth 1", ahead, 1, 0, 0, false, false, false},
      {"after a null move", ahead, 2, 0, PlyNullMove, false, false, false},
      {"upper bound in the table", ahead, 2, 0, 0, true, false, false},
      {"position seen before", ahead, 2, 0, 0, false, true, false},
      {"nine units", "7k/8/8/8/8/8/PPPP4/R3K3 w - -", 2, 0, 0, false, false, false},
      {"in check", "7k/8/8/8/8/3n4/PPPPP3/R3K3 w - -", 2, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    TreeOnPosition t(c.fen);
    prepare(t, 3);
    setPly(*t.tree, 0, Ply{c.previousFlags, NoMove, 0});
    t.keys.count = 0;
    // An upper bound of 100000 lies far above the window and cannot end the node by itself, so
    // only the kind of bound is left to hold back the null move.
    if (c.upperBound) store(*table, t.position.code, 10, 100000, NoMove, BoundUpper, 0);
    if (c.seenBefore) pushKey(t.keys, t.position.code, 0);
    Move* line = stackAt(*t.tree, 1)->pv;
    // A filler, so that PvNull found here afterwards must have been written by this search.
    line[0] = 0x7777;
    // The window is one point wide, for example -1 to 0 when beta is 0.
    searchAt(*t.tree, 1, c.depth, c.beta - 1, c.beta, DrawDetect | Extend);
    EXPECT_EQ(line[0] == PvNull, c.nullMove) << c.name;
  }
}

TEST_F(SearchTest, ExtensionsRaiseTheStoredDepth) {
  // The node stores its result with its depth after extensions.
  constexpr Move BlackPawnToD4 = 27 << 8 | 11;
  const Ply quiet{0, NoMove, 0};
  const Ply pawnToD4{MovePawn, BlackPawnToD4, 0};
  // The last field is the value of the captured piece in pawns, 3 for a minor piece and 1 for a
  // pawn.
  const Ply takesMinor{MoveCaptured, NoMove, 3};
  const Ply takesPawn{MoveCaptured, NoMove, 1};
  struct Case {
    const char* name;
    const char* fen;
    int ply;
    Ply before[3];  // plies ply-3 .. ply-1 (the last is the previous move)
    int flags;
    int alpha;
    bool extended;
  };
  const char* rookUp = "4k3/8/8/8/8/8/8/R3K3 w - -";
  // Most rows come in pairs that differ in one condition. A black pawn on d4 is passed with
  // White's pawn on f2 but not with it on c2, an adjacent file. Rook, bishop and knight make 5 + 3
  // + 3 = 11 units, too many for the pawn extension. In the recapture rows White is 500 ahead,
  // which is 50 from an alpha of 450 but 250 from an alpha of 250.
  const Case cases[] = {
      {"check", "4k3/8/8/8/8/8/8/r3K3 w - -", 3, {quiet, quiet, quiet}, 0, -Infinity, true},
      {"check beyond ply 31", "4k3/8/8/8/8/8/8/r3K3 w - -", 32, {quiet, quiet, quiet}, 0, -Infinity, false},
      {"passed pawn", "4k3/8/8/8/3p4/8/5P2/R3K3 w - -", 3, {quiet, quiet, pawnToD4}, Extend, -Infinity, true},
      {"passed pawn without Extend", "4k3/8/8/8/3p4/8/5P2/R3K3 w - -", 3, {quiet, quiet, pawnToD4}, 0, -Infinity,
       false},
      {"pawn blocked ahead", "4k3/8/8/8/3p4/8/2P5/R3K3 w - -", 3, {quiet, quiet, pawnToD4}, Extend, -Infinity, false},
      {"eleven units", "4k3/8/8/8/3p4/8/8/RBN1K3 w - -", 3, {quiet, quiet, pawnToD4}, Extend, -Infinity, false},
      {"recapture", rookUp, 3, {quiet, takesMinor, takesMinor}, Extend, 450, true},
      {"recapture far from alpha", rookUp, 3, {quiet, takesMinor, takesMinor}, Extend, 250, false},
      {"pawn takes pawn back", rookUp, 3, {quiet, takesPawn, takesPawn}, Extend, 450, false},
      {"third capture in a row", rookUp, 3, {takesMinor, takesMinor, takesMinor}, Extend, 450, false},
  };
  for (const Case& c : cases) {
    // Several rows share a position, and a deeper entry left by one row would spoil the depth read
    // back for the next.
    clear(*table);
    TreeOnPosition t(c.fen);
    prepare(t, 3);
    // For ply 3 this fills plies 0 to 2, for ply 32 plies 29 to 31.
    for (int i = 0; i < 3; ++i) setPly(*t.tree, c.ply - 3 + i, c.before[i]);
    searchAt(*t.tree, c.ply, 1, c.alpha, c.alpha + 2000, c.flags);
    TransEntry* e = probe(*table, t.position.code, 0);
    ASSERT_NE(e, nullptr) << c.name;
    // Each node is asked for depth 1, so a stored depth of 2 means exactly one extension was
    // applied.
    EXPECT_EQ(entryDepth(*e), c.extended ? 2 : 1) << c.name;
  }
}

TEST_F(SearchTest, MateThreatFoundByTheNullMoveExtends) {
  // Passing would allow Re1 mate on the back rank; with luft on h3 there is no threat.
  const struct {
    const char* fen;
    int storedDepth;
  } cases[] = {{"4r1k1/5ppp/8/8/8/R7/PP3PPP/6K1 w - -", 6}, {"4r1k1/5ppp/8/8/8/R6P/PP3PP1/6K1 w - -", 5}};
  for (auto& c : cases) {
    clear(*table);
    TreeOnPosition t(c.fen);
    prepare(t, 3);
    // The previous move is not a null move, so the node may try one. In both positions a rook and
    // five pawns give White 5 + 5 = 10 units, just enough for it.
    setPly(*t.tree, 0, Ply{0, NoMove, 0});
    searchAt(*t.tree, 1, 5, -50, 50, Extend);
    TransEntry* e = probe(*table, t.position.code, 0);
    ASSERT_NE(e, nullptr) << c.fen;
    // The node is entered with depth 5; the threat adds one ply and gives 6.
    EXPECT_EQ(entryDepth(*e), c.storedDepth) << c.fen;
  }
}

TEST_F(SearchTest, PliesStayInsideTheTables) {
  // Deep remaining depth near the last ply: the node must turn into a leaf.
  TreeOnPosition t("4k3/8/8/8/8/8/8/Q3K2R w - -");
  prepare(t, 4);
  t.keys.count = 0;
  for (int ply = 61; ply <= MaxPly; ++ply) {
    // Fills every earlier ply with a quiet move, so the node near the end of the stack does not
    // read unset records.
    for (int q = 0; q < ply; ++q) setPly(*t.tree, q, Ply{0, NoMove, 0});
    const Move* line = stackAt(*t.tree, ply)->pv;
    int score = searchAt(*t.tree, ply, 100, -Infinity, Infinity, DrawDetect | CollectPv | Extend);
    EXPECT_GT(score, 500) << ply;
    bool ended = false;
    // Markers that end a line have 0xFF in their low byte. One must turn up within MaxPly entries,
    // or a reader of the line would run past its end.
    for (int i = 0; i < MaxPly && !ended; ++i) ended = (line[i] & 0xFF) == 0xFF;
    EXPECT_TRUE(ended) << ply;
  }
  TransEntry* e = probe(*table, t.position.code, 0);
  ASSERT_NE(e, nullptr);
  // The depth asked for was 100, so the stored depth has to be capped.
  EXPECT_LE(entryDepth(*e), 63);
  EXPECT_TRUE(entryMove(*e) == NoMove || isPseudoLegal(t.position, entryMove(*e)));
  EXPECT_EQ(t.keys.count, 0);
}

TEST_F(SearchTest, FullKeyHistoryDoesNotOverflow) {
  TreeOnPosition t("6k1/8/8/8/8/8/8/Q3K3 w - -");
  prepare(t, 5);
  t.keys.count = 0;
  pushKey(t.keys, 1, 1);
  // Keys 1 to KeyHistorySize - 1 and then the position's own key fill the array exactly, leaving
  // the search no free slot for the keys of its own moves.
  for (std::uint64_t k = 2; k < KeyHistorySize; ++k) pushKey(t.keys, k, 0);
  pushKey(t.keys, t.position.code, 0);
  ASSERT_EQ(t.keys.count, KeyHistorySize);
  iterate(*t.tree);
  EXPECT_GT(t.tree->bestScore, 500);
  EXPECT_LE(t.keys.count, KeyHistorySize);
  // The last slot must still hold the root's key, which shows that the search did not write over
  // it for lack of room.
  EXPECT_EQ(t.keys.keys[t.keys.count - 1], t.position.code);
}

TEST_F(SearchTest, OneLegalMoveStopsInIterationFour) {
  // The white king's only move is to take the checking rook.
  const char* fen = "k7/8/8/8/8/8/1r6/K7 w - -";
  for (bool analysis : {false, true}) {
    TreeOnPosition t(fen);
    limits.analysis = analysis;
    prepare(t, 8);
    iterate(*t.tree);
    EXPECT_EQ(t.text(t.tree->bestMove), "a1b2");
    // In play the search asks for its own stop once a lone reply is settled. Analysis ignores that
    // and runs on to the depth limit of 8.
    if (!analysis) {
      EXPECT_EQ(t.tree->iteration, 5);
      EXPECT_TRUE(stopRequested(*t.tree));
    } else {
      EXPECT_EQ(t.tree->iteration, 8);
      EXPECT_FALSE(stopRequested(*t.tree));
    }
  }
}

TEST_F(SearchTest, StopCountsFromIterationFour) {
  TreeOnPosition t(StartFen);
  prepare(t, 30);
  // The stop is already pending when iterate begins, yet the early iterations still run, so there
  // is always a move to play.
  requestStop(*t.tree);
  iterate(*t.tree);
  EXPECT_EQ(t.tree->iteration, 5);
  EXPECT_TRUE(isPseudoLegal(t.position, t.tree->bestMove));
}

TEST_F(SearchTest, TwoThirdsOfTheBudgetEndsPlayButNotAnalysis) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
  for (bool analysis : {false, true}) {
    clear(*table);
    TreeOnPosition t(fen);
    limits.analysis = analysis;
    // With a budget of 0 the time is used up from the start. Play therefore ends as early as it is
    // allowed to, while analysis goes on to the depth limit of 6.
    prepare(t, 6, 0);
    iterate(*t.tree);
    EXPECT_EQ(t.tree->iteration, analysis ? 6 : 5);
  }
}

TEST_F(SearchTest, AspirationWindowsWidenAroundTheLastScore) {
  // Starting from 0 a queen up, the first window fails high and is re-centred.
  TreeOnPosition t("3qk3/8/8/8/8/8/8/3QK2R w - -");
  prepare(t, 2);
  iterate(*t.tree);
  SearchTree& tree = *t.tree;
  // Half the window's width shows which widening step the search ended on; Infinity means the
  // window was fully open.
  int half = (tree.aspBeta - tree.aspAlpha) / 2;
  EXPECT_TRUE(half == 99 || half == 166 || half == 266 || half == Infinity) << half;
  // A score strictly inside the window means the final search failed neither high nor low, so it
  // is exact and not just a bound.
  EXPECT_GT(tree.bestScore, tree.aspAlpha);
  EXPECT_LT(tree.bestScore, tree.aspBeta);
  EXPECT_GT(tree.bestScore, 300);
}

TEST_F(SearchTest, QuietCutOffRewardsAndCaptureCutOffDoesNot) {
  {
    TreeOnPosition t("8/8/8/4k3/8/8/4P3/4K3 w - -");
    prepare(t, 7);
    Move first = t.move("e2e3");
    // Even a mated side scores no worse than -99999, so any result reaches a beta of -100000 and
    // the first move searched cuts off.
    ASSERT_EQ(rootSearch(*t.tree, 6, -200000, -100000, DrawDetect | Extend, 0) >= -100000, true);
    EXPECT_EQ(stackAt(*t.tree, 0)->killers[White][0], first);
    EXPECT_EQ(t.tree->history[White][Pawn][20], 9);
  }
  {
    TreeOnPosition t("3q3k/8/8/8/8/8/8/3QK3 w - -");
    prepare(t, 2);
    // Taking the undefended queen on d8 beats beta at once. Such a cut-off must leave the killers
    // and the history alone, as they are for ordering quiet moves.
    EXPECT_GE(rootSearch(*t.tree, 1, 0, 100, DrawDetect | Extend, 0), 100);
    EXPECT_EQ(stackAt(*t.tree, 0)->killers[White][0], NoMove);
    for (int s = 0; s < 64; ++s) EXPECT_EQ(t.tree->history[White][Queen][s], 0);
  }
}

TEST_F(SearchTest, ExactRootEntryEndsTheIterationWithoutOutput) {
  TreeOnPosition t(StartFen);
  limits.post = true;
  limits.minOutputDepth = 1;
  prepare(t, 4);
  Move e4 = t.move("e2e4");
  store(*table, t.position.code, 20, 37, e4, BoundExact, 0);
  // Seeds the last score with the stored one, so the search window around it contains 37.
  t.tree->bestScore = 37;
  ReportLog log;
  // prepare has already run, so the reporter goes into the tree's own limits instead of the
  // fixture's.
  t.tree->limits.report = log.reporter();
  iterate(*t.tree);
  EXPECT_TRUE(log.of(ReportKind::Line).empty());
  // The answer is still reported, as the search's last word.
  const auto finished = log.of(ReportKind::Finished);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].bestMove, e4);
  EXPECT_EQ(finished[0].line[0], e4);
  EXPECT_EQ(finished[0].score, 37);
  EXPECT_EQ(t.tree->bestMove, e4);
  EXPECT_EQ(t.tree->bestScore, 37);
  // One root node for each of the three iterations below the depth limit of 4; nothing beneath the
  // root is searched.
  EXPECT_EQ(t.tree->nodes, 3u);
}

TEST_F(SearchTest, ThinkingLinesFromTheRoot) {
  TreeOnPosition t("6k1/5ppp/8/8/8/8/8/3QK2R w - -");
  limits.post = true;
  limits.minOutputDepth = 99;  // only mate scores are reported
  ReportLog log;
  limits.report = log.reporter();
  prepare(t, 6);
  iterate(*t.tree);
  const auto lines = log.of(ReportKind::Line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].depth, 1);
  EXPECT_EQ(lines[0].score, MateScore - 1);
  EXPECT_EQ(t.text(lines[0].line[0]), "d1d8");
  EXPECT_EQ(lines[0].line[1], PvMate);
  // This compares addresses: the report must refer to the position being searched, not to a copy.
  EXPECT_EQ(lines[0].position, &t.position);
}

TEST_F(SearchTest, QuiescenceStandsPatWithoutCaptures) {
  TreeOnPosition t(StartFen);
  prepare(t, 2);
  int e = evaluate(evaluator, 1, t.position);
  EXPECT_EQ(quiesce(*t.tree, 1, -Infinity, Infinity, 0), e);
  // When standing pat falls short of alpha the result is alpha, here e + 50. When it beats beta,
  // as in the next check, the result is the evaluation itself and not beta.
  EXPECT_EQ(quiesce(*t.tree, 1, e + 50, e + 60, 1), e + 50);
  EXPECT_EQ(quiesce(*t.tree, 1, e - 60, e - 50, 1), e);
  // A side in check without a capture stands pat too.
  TreeOnPosition check("4k3/8/8/8/8/8/3PPP2/r3K3 w - -");
  prepare(check, 2);
  EXPECT_EQ(quiesce(*check.tree, 1, -Infinity, Infinity, 1), evaluate(evaluator, 1, check.position));
}

TEST_F(SearchTest, QuiescenceStoresOnlyAtTheTop) {
  TreeOnPosition t(StartFen);
  prepare(t, 2);
  int e = evaluate(evaluator, 1, t.position);
  // The last argument is the depth within quiescence. Only a call at 0 may write to the table, so
  // this one at 1 has to leave it empty.
  quiesce(*t.tree, 1, -Infinity, Infinity, 1);
  EXPECT_EQ(probe(*table, t.position.code, 0), nullptr);
  // Standing pat at e exceeds the beta of e - 50, so the true score is at least e and the entry is
  // a lower bound.
  quiesce(*t.tree, 1, e - 60, e - 50, 0);
  TransEntry* entry = probe(*table, t.position.code, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entryBound(*entry), BoundLower);
  EXPECT_EQ(entryMove(*entry), NoMove);
  EXPECT_EQ(entry->score, e);
  // Never over a deeper entry of the same position.
  store(*table, t.position.code, 5, 1, NoMove, BoundExact, 0);
  // One call fails low and the other has an open window; neither may replace the entry of depth 5.
  quiesce(*t.tree, 1, e + 50, e + 60, 0);
  quiesce(*t.tree, 1, -Infinity, Infinity, 0);
  EXPECT_EQ(entryDepth(*entry), 5);
  EXPECT_EQ(entry->score, 1);
}

TEST_F(SearchTest, CaptureListDeltaPruningAndPromotions) {
  // b7 may promote on b8 (the rook takes back) or take on a8; the d5 queen
  // can take the pawn-defended e6 pawn. Underpromotions are never listed.
  TreeOnPosition t("r3k3/1P3p2/4p3/3Q4/8/8/8/4K3 w - -");
  prepare(t, 2);
  Move moves[MaxMoves];
  int scores[MaxMoves];
  // White's material less Black's in centipawns, which is the view of the side to move here.
  int balance = 100 * (t.position.wmaterial + t.position.wpmaterial - t.position.bmaterial - t.position.bpmaterial);
  // With a best score of -Infinity no capture can be too poor, so this call shows the full list
  // before pruning.
  int n = buildCaptureList(*t.tree, moves, scores, -Infinity, balance);
  std::vector<std::string> listed;
  for (int i = 0; i < n; ++i) listed.push_back(t.text(moves[i]) + " " + std::to_string(scores[i]));
  const std::vector<std::string> expected = {"b7b8q -100", "b7a8q 1400", "d5e6 -900"};
  EXPECT_EQ(listed, expected);
  // The pawn captures cannot reach within 250 of a best score 350 above the balance plus a pawn.
  n = buildCaptureList(*t.tree, moves, scores, balance + 100 + 250, balance);
  listed.clear();
  for (int i = 0; i < n; ++i) listed.push_back(t.text(moves[i]));
  EXPECT_EQ(listed, (std::vector<std::string>{"b7b8q", "b7a8q"}));
  // The limit itself is excluded: winning the pawn and 250 more reaches balance + 350, which
  // equals the earlier best score and was dropped, but exceeds balance + 349 and is kept.
  n = buildCaptureList(*t.tree, moves, scores, balance + 100 + 249, balance);
  EXPECT_EQ(n, 3);
}

}  // namespace
