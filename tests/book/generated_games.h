#pragma once
// Random legal games written as PGN that the reader takes back move for move.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"

// SAN with both squares named, which the reader takes without ambiguity.
inline std::string sanOf(const Position& p, Move move) {
  if (move == CastleShort) return "O-O";
  if (move == CastleLong) return "O-O-O";
  char text[8] = "";
  moveToText(p, move, text);
  const unsigned slot = moveLow(move) & 15;
  const unsigned type = p.slotType[p.side][slot] & 31;
  std::string san = type == Pawn ? "" : std::string(1, pieceLetter(type));
  san += std::string(text, 4);
  if (moveLow(move) & PromotionFlag) san += std::string("=") + static_cast<char>(text[4] - 'a' + 'A');
  return san;
}

struct Generated {
  std::string pgn;
  std::vector<std::vector<Move>> games;
  std::vector<int> results;  // 1 White won, -1 Black won, 0 drawn
};

inline Generated generateGames(int count, int maxPlies, unsigned seed) {
  std::mt19937 random(seed);
  const char* results[3] = {"1-0", "0-1", "1/2-1/2"};
  const int values[3] = {1, -1, 0};
  Generated out;
  for (int g = 0; g < count; ++g) {
    Position p;
    setFromFen(p, StartFen);
    std::vector<Move> played;
    std::string text = "[Event \"g" + std::to_string(g) + "\"]\n\n";
    for (int ply = 0; ply < maxPlies; ++ply) {
      Move list[MaxMoves];
      const int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
      std::vector<Move> legal;
      for (int i = 0; i < n; ++i) {
        UndoRecord r{};
        r.move = list[i];
        makeMove(p, r);
        if (!inCheck(p, static_cast<int>(p.side) ^ 1)) legal.push_back(list[i]);
        unmakeMove(p, r);
      }
      if (legal.empty()) break;
      // Few choices near the root, so that lines share nodes and fill some of them.
      const std::size_t width = ply < 4 ? std::min<std::size_t>(legal.size(), 10) : legal.size();
      const Move move = legal[random() % width];
      if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
      text += sanOf(p, move) + " ";
      UndoRecord r{};
      r.move = move;
      makeMove(p, r);
      played.push_back(move);
    }
    text += std::string(results[g % 3]) + "\n\n";
    out.pgn += text;
    out.games.push_back(played);
    out.results.push_back(values[g % 3]);
  }
  return out;
}
