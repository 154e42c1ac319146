/*
 * Sets up a search tree on a FEN position, collects search reports and solves short mates by brute
 * force as an independent check. TreeOnPosition connects the tree to its own position and key
 * history, after which a test either calls searchAt() for one node or prepares and iterates a
 * whole search. ReportLog supplies the callback that such a search reports to. The mate helpers
 * work on the board alone and restore it before they return.
 */
#pragma once
// Shared set-up for the search tests: a heap-held tree on a position from FEN.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/alpha_beta.h"
#include "search/move_ordering.h"
#include "search/search_tree.h"

// The tree holds pointers to this object's position and keys, so the object must stay in place for
// as long as the tree is used.
struct TreeOnPosition {
  Position position;
  KeyHistory keys;
  std::unique_ptr<SearchTree> tree = std::make_unique<SearchTree>();

  explicit TreeOnPosition(const char* fen) {
    EXPECT_EQ(setFromFen(position, fen), 0) << fen;
    tree->position = &position;
    tree->keyHistory = &keys;
    resetKillersAndHistory(*tree);
    pushKey(keys, position.code, 1);
  }

  Move move(const char* text) const {
    Move m = NoMove;
    textToMove(position, text, m);
    return m;
  }

  std::string text(Move m) const {
    // Coordinate text needs at most five characters, as in b7b8q, plus the terminator.
    char buffer[8] = "";
    moveToText(position, m, buffer);
    return buffer;
  }
};

// A ply's move as the node below it sees it.
struct Ply {
  unsigned moveFlags = 0;
  Move move = NoMove;
  int captured = 0;
};
inline void setPly(SearchTree& tree, int ply, const Ply& record) {
  StackEntry* ss = stackAt(tree, ply);
  ss->moveFlags = record.moveFlags;
  ss->move = record.move;
  ss->captured = record.captured;
}

// The classic search of one node at `ply`; its line is left in stackAt(tree, ply)->pv.
inline int searchAt(SearchTree& tree, int ply, int depth, int alpha, int beta, int flags, int fifty = 0) {
  StackEntry* ss = stackAt(tree, ply);
  ss->fifty = fifty;
  return searchNode<ClassicPolicy>(tree, ss, depth, alpha, beta, flags);
}

// Collects what a search reports, for the tests to read.
struct ReportLog {
  // Shared ownership lets the callback hold the same vector, so reports arrive here however often
  // the callback is copied.
  std::shared_ptr<std::vector<SearchReport>> all = std::make_shared<std::vector<SearchReport>>();
  SearchReporter reporter() const {
    return [log = all](const SearchReport& r) { log->push_back(r); };
  }
  std::vector<SearchReport> of(ReportKind kind) const {
    std::vector<SearchReport> found;
    for (const SearchReport& r : *all)
      if (r.kind == kind) found.push_back(r);
    return found;
  }
};

// Generated moves may leave the king in check, so each is played and tested. `side` is saved first
// because p.side changes with the move.
inline bool hasLegalMove(Position& p) {
  Move list[MaxMoves];
  int side = static_cast<int>(p.side);
  int n = generateMoves(p, list, inCheck(p, side));
  for (int i = 0; i < n; ++i) {
    UndoRecord u;
    u.move = list[i];
    makeMove(p, u);
    bool ok = !inCheck(p, side);
    unmakeMove(p, u);
    if (ok) return true;
  }
  return false;
}

// Brute force: after `move`, is the opponent mated within n - 1 more moves of ours?
inline bool forcesMate(Position& p, Move move, int n);

// Any one winning move is enough here, while forcesMate() needs every legal reply to lose. The two
// call each other with n falling by one per move of ours, and n == 0 ends the recursion.
inline bool matesWithin(Position& p, int n) {
  if (n == 0) return false;
  Move list[MaxMoves];
  int c = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
  for (int i = 0; i < c; ++i)
    if (forcesMate(p, list[i], n)) return true;
  return false;
}

inline bool forcesMate(Position& p, Move move, int n) {
  int side = static_cast<int>(p.side);
  UndoRecord u;
  u.move = move;
  makeMove(p, u);
  bool win = false;
  if (!inCheck(p, side)) {
    if (!hasLegalMove(p)) {
      // With no legal reply the game is over: it is mate if the opponent stands in check,
      // otherwise stalemate, which is no win.
      win = inCheck(p, side ^ 1) != 0;
    } else if (n > 1) {
      // Assumed won until a legal reply escapes. At least one legal reply exists in this branch,
      // so the result never rests on an empty loop.
      win = true;
      Move list[MaxMoves];
      int reply = static_cast<int>(p.side);
      int c = generateMoves(p, list, inCheck(p, reply));
      for (int j = 0; j < c && win; ++j) {
        UndoRecord v;
        v.move = list[j];
        makeMove(p, v);
        // With n = 2, each legal reply must allow a mate by our very next move, since
        // matesWithin(p, 1) accepts nothing longer.
        if (!inCheck(p, reply) && !matesWithin(p, n - 1)) win = false;
        unmakeMove(p, v);
      }
    }
  }
  unmakeMove(p, u);
  return win;
}
