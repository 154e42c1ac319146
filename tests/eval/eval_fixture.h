#pragma once
// Positions from FEN and the colour mirror used by the evaluation tests.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/position.h"
#include "eval/evaluation.h"
#include "eval/pawn_table.h"

inline Position positionFrom(const char* fen) {
  Position p;
  EXPECT_EQ(setFromFen(p, fen), 0) << fen;
  return p;
}

inline int squareOf(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Colours swapped and the board turned over rank by rank (files kept),
// with side, castling rights and en-passant square following.
inline std::string mirrorFen(const std::string& fen) {
  std::string placement = fen.substr(0, fen.find(' '));
  std::string rest = fen.substr(placement.size());
  std::string ranks[8];
  int r = 0;
  for (char c : placement) {
    if (c == '/') ++r;
    else ranks[r] += std::isalpha(static_cast<unsigned char>(c)) ? static_cast<char>(c ^ 32) : c;
  }
  std::string out;
  for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
  int field = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == ' ') {
      ++field;
      out += c;
      continue;
    }
    if (field == 1) c = c == 'w' ? 'b' : 'w';
    if (field == 2 && c != '-') c = static_cast<char>(c ^ 32);
    if (field == 3 && std::isdigit(static_cast<unsigned char>(c))) c = static_cast<char>('1' + '8' - c);
    out += c;
  }
  return out;
}

// Points the global pawn table at `table` (or at nothing) for one test.
class PawnTableScope {
 public:
  explicit PawnTableScope(PawnTable* table) : saved(pawnTable) { pawnTable = table; }
  ~PawnTableScope() { pawnTable = saved; }

 private:
  PawnTable* saved;
};
