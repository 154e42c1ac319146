/*
 * Plays one game from a random book prefix and random moves to an ending by rule, tablebase or
 * adjudication, and collects its quiet positions. Each turn searches the position, records it if
 * it qualifies, updates the score streaks, then plays the best move and tests for an ending. The
 * result is known only at the end, so it is filled in afterwards. The game state carries the
 * repetition keys and fifty-move count that both the search and the ending test need.
 */
#include "selfplay.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "board/attack.h"
#include "board/key_history.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "egtb/tablebases.h"
#include "eval/pawn_table.h"
#include "pgn/pgn_reader.h"
#include "search/iterate.h"
#include "search/move_ordering.h"
#include "search/search_tree.h"
#include "search/trans_table.h"

namespace {

// Advances the state by an odd constant and scrambles a copy of it, so successive calls on one
// state give a repeatable sequence.
std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Filters the generated moves down to those that keep the own king safe. `legal` must have room
// for MaxMoves entries.
int legalMoves(Position& p, Move* legal) {
  Move list[MaxMoves];
  const int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (keepsKingSafe(p, list[i])) legal[count++] = list[i];
  return count;
}

// Bare kings, or a single minor piece at most on each side, without pawns.
bool deadDrawn(const Position& p) {
  return p.wpmaterial + p.bpmaterial == 0 && p.wmaterial <= 3 && p.bmaterial <= 3;
}

// Must be asked before `m` is played, as it looks for an enemy man on the target square. En
// passant is caught first because its target square is empty.
bool isCaptureOrPromotion(const Position& p, Move m) {
  if (isPromotion(m) || isEnPassant(m)) return true;
  if (isCastling(m)) return false;
  return (p.pieceBB[p.side ^ 1][0] >> (moveTo(m) & 63)) & 1;
}

struct GameState {
  Position position;
  KeyHistory keys;
  int fifty = 0;
  int ply = 0;
};

// Plays `m` on the game, keeping the repetition keys and the fifty-move count.
void play(GameState& g, Move m) {
  UndoRecord u;
  u.move = m;
  const unsigned result = makeMove(g.position, u);
  const bool irreversible = result & (MoveCaptured | MovePawn | MoveCastled);
  // Counts plies, not full moves, so the limit of 100 in ruleEnding means fifty moves by each
  // side.
  g.fifty = irreversible ? 0 : g.fifty + 1;
  pushKey(g.keys, g.position.code, irreversible ? 1 : 0);
  ++g.ply;
}

// White's result (0 lost, 1 drawn, 2 won) once the game has ended, else -1.
int ruleEnding(GameState& g) {
  Position& p = g.position;
  Move legal[MaxMoves];
  // Mate and stalemate come before the draw rules, so a mate delivered on the hundredth quiet ply
  // still wins.
  if (legalMoves(p, legal) == 0) {
    if (!inCheck(p, static_cast<int>(p.side))) return ResultDraw;
    return p.side == White ? ResultLoss : ResultWin;
  }
  if (g.fifty >= 100 || deadDrawn(p) || countRepetitions(g.keys, p.code) >= 3 || g.ply >= 1000) return ResultDraw;
  if (tablebases && std::popcount(occupied(p)) <= tablebases->maxMen) {
    int score = 0;
    if (tablebases->probe(p, score)) {
      // The probe's score is from the side to move's view. With Black to move and winning, stm is
      // 2 and White's result is 2 - 2 = 0.
      const int stm = score > 0 ? ResultWin : (score < 0 ? ResultLoss : ResultDraw);
      return p.side == White ? stm : 2 - stm;
    }
  }
  return -1;
}

}  // namespace

std::vector<Opening> readOpenings(const char* pgnPath, int plies) {
  std::vector<Opening> openings;
  std::FILE* f = std::fopen(pgnPath, "rb");
  if (!f) return openings;
  Move list[PgnMaxMoves];
  for (;;) {
    const int code = readPgnGame(f, list);
    if (code == PgnEndOfFile) break;
    // Games with other codes are skipped and reading goes on with the next one.
    if (code < 1 || code > 3) continue;
    Opening o;
    for (int i = 0; i < plies && list[i] != NoMove; ++i) o.push_back(list[i]);
    if (!o.empty()) openings.push_back(std::move(o));
  }
  std::fclose(f);
  return openings;
}

void playGame(const SelfPlaySettings& s, const std::vector<Opening>& openings, std::uint64_t seed,
              std::uint32_t game, std::vector<TrainingPosition>& out) {
  // The generator depends on the seed and game number alone, so a game's opening does not depend
  // on which worker plays it.
  std::uint64_t rng = seed ^ (0xD6E8FEB86659FD93ull * (game + 1ull));
  auto g = std::make_unique<GameState>();
  setFromFen(g->position, StartFen);
  // The start position is pushed too, so that a return to it counts as a repetition.
  pushKey(g->keys, g->position.code, 1);

  // The opening: a master game's first plies, then random ones; a line that ends the game is dropped.
  const Opening& opening = openings[splitmix(rng) % openings.size()];
  // For 8 to 16 plies the span is 9, and the remainder 0 to 8 added to 8 reaches both ends. A
  // shorter opening simply ends earlier.
  const int span = s.bookPliesHigh - s.bookPliesLow + 1;
  const int bookPlies = s.bookPliesLow + static_cast<int>(splitmix(rng) % static_cast<std::uint64_t>(span));
  for (int i = 0; i < bookPlies && i < static_cast<int>(opening.size()); ++i) play(*g, opening[i]);
  for (int i = 0; i < s.randomPlies; ++i) {
    Move legal[MaxMoves];
    const int n = legalMoves(g->position, legal);
    if (n == 0) return;
    play(*g, legal[splitmix(rng) % static_cast<std::uint64_t>(n)]);
  }
  if (ruleEnding(*g) >= 0) return;

  // Cleared for each game, so that entries from the worker's earlier games do not sway its scores.
  if (transTable) clear(*transTable);
  if (pawnTable) clear(*pawnTable);
  auto tree = std::make_unique<SearchTree>();
  resetKillersAndHistory(*tree);
  SearchLimits limits;
  limits.mode = SearchMode::Strong;
  limits.post = false;
  limits.nodeLimit = s.nodes;

  const std::size_t first = out.size();
  int white = -1, winStreak = 0, lossStreak = 0, drawStreak = 0, lastScore = 0;
  for (int move = 0; white < 0; ++move) {
    Position& p = g->position;
    prepareSearch(*tree, p, &g->keys, g->ply, g->fifty, lastScore, limits);
    iterate(*tree);
    const Move best = tree->bestMove;
    const int score = tree->bestScore;
    if (isNoMoveWord(best)) {
      // Takes back this game's positions and leaves what the caller already had in `out`.
      out.resize(first);
      return;
    }
    // Nothing has been recorded yet at the first move, so a lopsided opening can be dropped by
    // returning.
    if (move == 0 && std::abs(score) > s.openingLimit) return;
    lastScore = score;
    // Uses `p` before the best move changes it. The bound on the score also keeps it within the
    // 16-bit field.
    if (!inCheck(p, static_cast<int>(p.side)) && !isCaptureOrPromotion(p, best) && std::abs(score) < 20000) {
      TrainingPosition t = packPosition(p);
      t.score = static_cast<std::int16_t>(score);
      t.game = game;
      out.push_back(t);
    }
    // Adjudication by the score, from White's view.
    const int whiteScore = p.side == White ? score : -score;
    // One ply that misses the bound resets its streak. White to move at +1200 and then Black to
    // move at -1150 both count for White, as the second becomes +1150.
    winStreak = whiteScore >= s.winScore ? winStreak + 1 : 0;
    lossStreak = whiteScore <= -s.winScore ? lossStreak + 1 : 0;
    drawStreak = g->ply >= s.drawFromPly && std::abs(score) <= s.drawScore ? drawStreak + 1 : 0;
    if (winStreak >= s.winPlies) white = ResultWin;
    else if (lossStreak >= s.winPlies) white = ResultLoss;
    else if (drawStreak >= s.drawPlies || g->ply >= s.maxPlies) white = ResultDraw;
    if (white >= 0) break;
    play(*g, best);
    white = ruleEnding(*g);
  }
  if (white < 0) white = ResultDraw;
  // Turns White's result into the view of each position's side to move: after a White win,
  // positions with Black to move get 0.
  for (std::size_t i = first; i < out.size(); ++i)
    out[i].result = static_cast<std::uint8_t>(out[i].side == White ? white : 2 - white);
}
