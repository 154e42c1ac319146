#include "shell/search_output.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "search/move_ordering.h"
#include "search/search_tree.h"

namespace {

// Only long searches show the move being searched: a GUI shows it while it waits.
constexpr int CurrentMoveAfterMs = 3000;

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

// Plays the line out on a copy of the root while it fits, writing each move's text.
// Returns the terminator, or PvQuiesce when a move does not fit.
Move walkLine(const Position& root, const Move* line, char (*texts)[8], int& count) {
  Position position = root;
  count = 0;
  for (; count < MaxPly + 1; ++count) {
    const Move m = line[count];
    if (isNoMoveWord(m)) return m;
    if (!isPseudoLegal(position, m)) break;
    texts[count][0] = 0;
    moveToText(position, m, texts[count]);
    UndoRecord undo;
    undo.move = m;
    makeMove(position, undo);
  }
  return PvQuiesce;
}

// depth seldepth [multipv] score (cp, or mate in moves from the side to move) nodes nps time hashfull tbhits pv
void printUciLine(const SearchReport& r) {
  const int elapsed = r.elapsedMs > 0 ? r.elapsedMs : 0;
  const unsigned long long nps = 1000ULL * r.nodes / static_cast<unsigned>(elapsed > 0 ? elapsed : 1);
  OutputLine out;
  append(out, "info depth %d seldepth %d ", r.depth, r.selDepth > r.depth ? r.selDepth : r.depth);
  if (r.lines > 1) append(out, "multipv %d ", r.multiPv);
  append(out, "score ");
  if (r.score > MateBound) append(out, "mate %d", (MateScore - r.score + 1) / 2);
  else if (r.score < -MateBound) append(out, "mate %d", -((MateScore + r.score) / 2));
  else append(out, "cp %d", r.score);
  append(out, " nodes %llu nps %llu time %d hashfull %d tbhits %u pv", r.nodes, nps, elapsed, r.hashFull, r.tbHits);
  char texts[MaxPly + 1][8];
  int count = 0;
  walkLine(*r.position, r.line, texts, count);
  for (int i = 0; i < count; ++i) append(out, " %s", texts[i]);
  append(out, "\n");
  emit(out);
}

void printXboardLine(const SearchReport& r, ThinkingStyle style) {
  OutputLine out;
  append(out, "  %2d %7d %6d %8llu  ", r.depth, shownScore(*r.position, r.score, style), r.elapsedMs / 10, r.nodes);
  char texts[MaxPly + 1][8];
  int count = 0;
  const Move end = walkLine(*r.position, r.line, texts, count);
  for (int i = 0; i < count; ++i) append(out, "%s ", texts[i]);
  append(out, "%s\n", marker(end));
  emit(out);
}

void printCurrentMove(const SearchReport& r) {
  if (r.elapsedMs < CurrentMoveAfterMs) return;
  char text[8] = "";
  moveToText(*r.position, r.currentMove, text);
  std::printf("info currmove %s currmovenumber %d\n", text, r.currentMoveNumber);
}

}  // namespace

int shownScore(const Position& position, int score, ThinkingStyle style) {
  if (style == ThinkingStyle::ClassicXboard) return position.side == White ? score : -score;
  // xboard shows 100000 + n as a mate in n moves.
  if (score > MateBound) return 100000 + (MateScore - score + 1) / 2;
  if (score < -MateBound) return -100000 - (MateScore + score) / 2;
  return score;
}

void printReport(const SearchReport& report, ThinkingStyle style) {
  switch (report.kind) {
    case ReportKind::Line:
      if (style == ThinkingStyle::Uci) printUciLine(report);
      else printXboardLine(report, style);
      break;
    case ReportKind::CurrentMove:
      if (style == ThinkingStyle::Uci) printCurrentMove(report);
      break;
    case ReportKind::Finished:
      break;
  }
}

SearchReporter printReports(ThinkingStyle style) {
  if (style != ThinkingStyle::Uci) return [style](const SearchReport& report) { printReport(report, style); };
  // Clients read the score and line of a UCI search from its info lines: a search that
  // printed none (its root answer came from the table) gives its last word as one.
  auto printedLine = std::make_shared<bool>(false);
  return [printedLine](const SearchReport& report) {
    if (report.kind == ReportKind::Line) *printedLine = true;
    if (report.kind == ReportKind::Finished && !*printedLine && !isNoMoveWord(report.bestMove)) {
      SearchReport line = report;
      line.kind = ReportKind::Line;
      printReport(line, ThinkingStyle::Uci);
      return;
    }
    printReport(report, ThinkingStyle::Uci);
  };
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

void printOrdering(SearchTree& tree) {
  Move moves[PickerSlots];
  int stages[PickerSlots];
  const int n = rootOrdering(tree, moves, stages, PickerSlots);
  for (int i = 0; i < n; ++i) {
    char text[8] = "";
    moveToText(*tree.position, moves[i], text);
    std::printf("%s (%d)\n", text, stages[i]);
  }
}
