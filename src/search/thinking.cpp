#include "search/thinking.h"

#include <cstdarg>
#include <cstdio>

#include "board/clock.h"
#include "board/move.h"
#include "board/movegen.h"
#include "search/search_tree.h"
#include "search/trans_table.h"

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

namespace {

// A whole output line, written at once: the main thread may print while a search thread
// reports, and a line written in pieces could be cut by the other's.
struct OutputLine {
  char text[2048];
  int used = 0;
};

[[gnu::format(printf, 2, 3)]] void append(OutputLine& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int room = static_cast<int>(sizeof out.text) - out.used;
  const int n = std::vsnprintf(out.text + out.used, static_cast<std::size_t>(room), format, args);
  va_end(args);
  if (n > 0) out.used += n < room ? n : room - 1;
}

void emit(const OutputLine& out) { std::fwrite(out.text, 1, static_cast<std::size_t>(out.used), stdout); }

// Plays the line out while it fits its position, writing each move's text; takes it
// back after. Returns the terminator, or PvQuiesce when a move does not fit.
Move walkLine(Position& position, UndoRecord* line, char (*texts)[8], int& count) {
  // The line is at most MaxPly moves and its terminator.
  int made = 0;
  Move end = PvQuiesce;
  for (; made < MaxPly + 1; ++made) {
    Move m = line[made].move;
    if (isNoMoveWord(m)) {
      end = m;
      break;
    }
    if (!isPseudoLegal(position, m)) break;
    texts[made][0] = 0;
    moveToText(position, m, texts[made]);
    makeMove(position, line[made]);
  }
  count = made;
  while (made > 0) unmakeMove(position, line[--made]);
  return end;
}

// depth seldepth score (cp, or mate in moves from the side to move) nodes nps time hashfull tbhits pv
void reportUci(Position& position, const ThinkingReport& r) {
  const int elapsed = r.elapsedMs > 0 ? r.elapsedMs : 0;
  const unsigned long long nps = 1000ULL * r.nodes / static_cast<unsigned>(elapsed > 0 ? elapsed : 1);
  OutputLine out;
  append(out, "info depth %d seldepth %d score ", r.depth, r.selDepth > r.depth ? r.selDepth : r.depth);
  if (r.score > MateBound) append(out, "mate %d", (MateScore - r.score + 1) / 2);
  else if (r.score < -MateBound) append(out, "mate %d", -((MateScore + r.score) / 2));
  else append(out, "cp %d", r.score);
  append(out, " nodes %llu nps %llu time %d hashfull %d tbhits %u pv", r.nodes, nps, elapsed,
         transTable ? hashFull(*transTable) : 0, r.tbHits);
  char texts[MaxPly + 1][8];
  int count = 0;
  walkLine(position, r.line, texts, count);
  for (int i = 0; i < count; ++i) append(out, " %s", texts[i]);
  append(out, "\n");
  emit(out);
}

}  // namespace

void reportThinking(Position& position, const ThinkingReport& report, ThinkingStyle style) {
  if (style == ThinkingStyle::Uci) {
    reportUci(position, report);
    return;
  }
  OutputLine out;
  append(out, "  %2d %7d %6d %8llu  ", report.depth, shownScore(position, report.score, style), report.elapsedMs / 10,
         report.nodes);
  char texts[MaxPly + 1][8];
  int count = 0;
  const Move end = walkLine(position, report.line, texts, count);
  for (int i = 0; i < count; ++i) append(out, "%s ", texts[i]);
  append(out, "%s\n", marker(end));
  emit(out);
}

void reportCurrentMove(SearchTree& tree, Move move, int number) {
  // Only long searches: a GUI shows the move being searched while it waits.
  if (nowMs() - tree.startTime < 3000) return;
  char text[8] = "";
  moveToText(*tree.position, move, text);
  std::printf("info currmove %s currmovenumber %d\n", text, number);
}

void printBestMove(Position& position, Move best, Move ponder) {
  if (isNoMoveWord(best)) {
    std::printf("bestmove 0000\n");
    return;
  }
  char text[8] = "", reply[8] = "";
  moveToText(position, best, text);
  UndoRecord undo;
  undo.move = best;
  makeMove(position, undo);
  if (!isNoMoveWord(ponder) && isPseudoLegal(position, ponder) && keepsKingSafe(position, ponder))
    moveToText(position, ponder, reply);
  unmakeMove(position, undo);
  if (reply[0]) std::printf("bestmove %s ponder %s\n", text, reply);
  else std::printf("bestmove %s\n", text);
}
