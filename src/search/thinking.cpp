#include "search/thinking.h"

#include <cstdio>

#include "board/move.h"
#include "board/movegen.h"
#include "search/search_tree.h"

namespace {

const char* marker(Move end) {
  switch (moveTo(end)) {
    case 1: return " NULL";
    case 2: return " HASH";
    case 3: return "#";
    case 4: return " STALE";
    case 5: return " REP";
    case 9: return " EGTB";
    default: return "";
  }
}

}  // namespace

int shownScore(const Position& position, int score, ThinkingStyle style) {
  if (style == ThinkingStyle::ClassicXboard) return position.side == White ? score : -score;
  // xboard shows 100000 + n as a mate in n moves.
  if (score > MateBound) return 100000 + (MateScore - score + 1) / 2;
  if (score < -MateBound) return -100000 - (MateScore + score) / 2;
  return score;
}

void reportThinking(Position& position, const ThinkingReport& report, ThinkingStyle style) {
  std::printf("  %2d %7d %6d %8llu  ", report.depth, shownScore(position, report.score, style), report.elapsedMs / 10,
              report.nodes);
  UndoRecord* line = report.line;
  // The line is at most MaxPly moves and its terminator; a move that does not
  // fit its position ends the line.
  int made = 0;
  Move end = PvQuiesce;
  for (; made < MaxPly + 1; ++made) {
    Move m = line[made].move;
    if (isNoMoveWord(m)) {
      end = m;
      break;
    }
    if (!isPseudoLegal(position, m)) break;
    char text[8] = "";
    moveToText(position, m, text);
    std::printf("%s ", text);
    makeMove(position, line[made]);
  }
  std::printf("%s\n", marker(end));
  while (made > 0) unmakeMove(position, line[--made]);
}
