#pragma once
// Shared set-up for the search tests: a heap-held tree on a position from FEN.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/move.h"
#include "board/position.h"
#include "search/move_ordering.h"
#include "search/search_tree.h"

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
    char buffer[8] = "";
    moveToText(position, m, buffer);
    return buffer;
  }
};
