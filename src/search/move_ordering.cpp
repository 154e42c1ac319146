#include "search/move_ordering.h"

#include <algorithm>
#include <cstdio>

#include "board/attack.h"
#include "board/move.h"
#include "board/tables.h"
#include "board/exchange.h"
#include "search/trans_table.h"

namespace {

constexpr unsigned NoWord = ~0u;

int unitsOnSquare(const Position& p, int colour, int square) {
  if (!(p.pieceBB[colour][0] & SquareBit[square])) return 0;
  unsigned slot = p.slotAt[square];
  if (slot >= 16) return 0;
  unsigned type = p.slotType[colour][slot];
  return type < 7 ? MaterialUnits[type] : 0;
}

unsigned moverType(const Position& p, int own, Move move) {
  unsigned type = p.slotType[own][moveLow(move) & 15];
  return type < 7 ? type : 0;
}

int captureScore(const Position& p, Move move) {
  int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  unsigned lo = moveLow(move);
  int to = moveTo(move) & 63;
  unsigned enemy = attackWord(p, to, opp);
  if (lo < 16) {
    unsigned type = moverType(p, own, move);
    int gain = unitsOnSquare(p, opp, to);
    if (enemy == 0) return gain;
    return staticExchange(gain, MaterialUnits[type], attackWord(p, to, own) - AttackUnit[type], enemy);
  }
  if (lo & PromotionFlag) {
    if ((lo >> 5) != Queen) return -10;
    return staticExchange(9 + unitsOnSquare(p, opp, to), 10, attackWord(p, to, own), enemy);
  }
  return staticExchange(1, 1, attackWord(p, to, own), enemy);
}

// fromWords caches the opponent's attack word on each slot's square: all
// quiet moves of one piece share it.
int quietScore(const SearchTree& tree, const Position& p, Move move, unsigned* fromWords) {
  int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  unsigned slot = moveLow(move) & 15;
  unsigned type = moverType(p, own, move);
  int to = moveTo(move) & 63;
  int score = tree.history[own][type][to];
  if (givesCheck(p, move)) score += 0x140000;
  int stake = MaterialUnits[type] * 32768;
  if (fromWords[slot] == NoWord) fromWords[slot] = attackWord(p, static_cast<int>(p.slotSquare[own][slot] & 63), opp);
  if (fromWords[slot] > AttackUnit[type]) score += stake;
  if (attackWord(p, to, opp) > AttackUnit[type]) score -= stake;
  return score;
}

void placeCaptures(SearchTree& tree, MovePicker& mp) {
  const Position& p = *tree.position;
  int n = mp.checkType ? generateCaptureEvasions(p, tree.generated, mp.checkType)
                       : generateCaptures(p, tree.generated);
  int scores[MaxMoves];
  int count[3] = {0, 0, 0};
  auto classOf = [](int s) { return s > 0 ? 0 : s == 0 ? 1 : 2; };
  for (int i = 0; i < n; ++i) {
    if (tree.generated[i] == mp.moves[0]) continue;
    scores[i] = captureScore(p, tree.generated[i]);
    ++count[classOf(scores[i])];
  }
  mp.goodBegin = PickerReserved;
  mp.goodEnd = mp.goodBegin;
  mp.evenBegin = mp.goodBegin + count[0];
  mp.evenEnd = mp.evenBegin;
  mp.losingBegin = mp.evenBegin + count[1];
  mp.losingEnd = mp.losingBegin;
  int* ends[3] = {&mp.goodEnd, &mp.evenEnd, &mp.losingEnd};
  for (int i = 0; i < n; ++i) {
    if (tree.generated[i] == mp.moves[0]) continue;
    int& end = *ends[classOf(scores[i])];
    mp.moves[end] = tree.generated[i];
    mp.scores[end] = scores[i];
    ++end;
  }
  mp.evenNext = mp.evenBegin;
}

void placeQuiets(SearchTree& tree, MovePicker& mp) {
  const Position& p = *tree.position;
  int n = mp.checkType ? generateQuietEvasions(p, tree.generated, mp.checkType) : generateQuiets(p, tree.generated);
  mp.quietBegin = mp.losingEnd;
  mp.quietEnd = mp.quietBegin;
  unsigned fromWords[16];
  std::fill(fromWords, fromWords + 16, NoWord);
  for (int i = 0; i < n; ++i) {
    Move m = tree.generated[i];
    if (std::find(mp.moves, mp.moves + PickerReserved, m) != mp.moves + PickerReserved) continue;
    mp.moves[mp.quietEnd] = m;
    mp.scores[mp.quietEnd] = quietScore(tree, p, m, fromWords);
    ++mp.quietEnd;
  }
}

// First slot with the greatest score (ties keep generation order), marked
// as handed out; false when the range is exhausted.
bool pickBest(MovePicker& mp, int begin, int end, Move& out) {
  int best = PickedMark, at = -1;
  for (int i = begin; i < end; ++i)
    if (mp.scores[i] > best) {
      best = mp.scores[i];
      at = i;
    }
  if (at < 0) return false;
  mp.scores[at] = PickedMark;
  out = mp.moves[at];
  return true;
}

// A killer candidate is stored in its slot whether or not it is returned.
bool killerQualifies(const SearchTree& tree, MovePicker& mp, int slot, Move killer) {
  mp.moves[slot] = killer;
  if (killer == mp.moves[0]) return false;
  if (!isPseudoLegal(*tree.position, killer)) return false;
  return std::find(mp.moves + PickerReserved, mp.moves + mp.losingEnd, killer) == mp.moves + mp.losingEnd;
}

}  // namespace

int nextMove(SearchTree& tree, int ply, Move& out) {
  if (ply < 0 || ply >= MaxPly || tree.position == nullptr) return 0;
  MovePicker& mp = tree.pickers[ply];
  const Position& p = *tree.position;
  int own = static_cast<int>(p.side & 1);
  for (;;) {
    switch (mp.stage) {
      case 0:
        std::fill(mp.moves, mp.moves + PickerReserved, NoMove);
        mp.losingEnd = PickerReserved;
        mp.stage = 1;
        if (mp.hashEntry) {
          Move m = entryMove(*mp.hashEntry);
          if (isPseudoLegal(p, m)) {
            mp.moves[0] = out = m;
            return FromHash;
          }
        }
        break;
      case 1:
        placeCaptures(tree, mp);
        mp.stage = 2;
        break;
      case 2:
        if (pickBest(mp, mp.goodBegin, mp.goodEnd, out)) return FromGoodCapture;
        mp.stage = 3;
        break;
      case 3:
        mp.stage = 4;
        if (killerQualifies(tree, mp, 1, tree.killer1[own][ply])) return out = mp.moves[1], FromKiller1;
        break;
      case 4:
        mp.stage = 5;
        if (killerQualifies(tree, mp, 2, tree.killer2[own][ply])) return out = mp.moves[2], FromKiller2;
        break;
      case 5:
        if (mp.evenNext < mp.evenEnd) {
          out = mp.moves[mp.evenNext];
          mp.scores[mp.evenNext++] = PickedMark;
          return FromEvenCapture;
        }
        mp.stage = ply < 2 ? 8 : 6;
        break;
      case 6: {
        mp.stage = 7;
        Move k = tree.killer1[own][ply - 2];
        if (killerQualifies(tree, mp, 3, k) && k != mp.moves[1] && k != mp.moves[2]) return out = k, FromOldKiller1;
        break;
      }
      case 7: {
        mp.stage = 8;
        Move k = tree.killer2[own][ply - 2];
        if (killerQualifies(tree, mp, 4, k) && k != mp.moves[1] && k != mp.moves[2]) return out = k, FromOldKiller2;
        break;
      }
      case 8:
        placeQuiets(tree, mp);
        mp.stage = 9;
        break;
      case 9:
        if (pickBest(mp, mp.quietBegin, mp.quietEnd, out)) return FromQuiet;
        mp.stage = 10;
        break;
      case 10:
        if (pickBest(mp, mp.losingBegin, mp.losingEnd, out)) return FromLosingCapture;
        mp.stage = 11;
        break;
      default:
        return 0;
    }
  }
}

void updateKillersAndHistory(SearchTree& tree, Move move, int depth, int ply) {
  if (move == NoMove || tree.position == nullptr || ply < 0 || ply >= MaxPly) return;
  const Position& p = *tree.position;
  int own = static_cast<int>(p.side & 1);
  unsigned type = p.slotType[own][moveLow(move) & 15];
  if (type < 7) {
    int& h = tree.history[own][type][moveTo(move) & 63];
    int d = std::clamp(depth, -MaxPly, MaxPly);
    h = std::min(HistoryCap, h + d * d / 4);
  }
  if (tree.killer1[own][ply] != move) {
    tree.killer2[own][ply] = tree.killer1[own][ply];
    tree.killer1[own][ply] = move;
  }
}

void resetKillersAndHistory(SearchTree& tree) {
  for (int c = 0; c < 2; ++c) {
    std::fill(tree.killer1[c], tree.killer1[c] + MaxPly, NoMove);
    std::fill(tree.killer2[c], tree.killer2[c] + MaxPly, NoMove);
  }
  std::fill(&tree.history[0][0][0], &tree.history[0][0][0] + 2 * 7 * 64, 0);
}

void printOrdering(SearchTree& tree) {
  if (tree.position == nullptr) return;
  Position& p = *tree.position;
  MovePicker& mp = tree.pickers[0];
  mp.checkType = inCheck(p, static_cast<int>(p.side & 1));
  mp.hashEntry = transTable ? probe(*transTable, p.code, tree.stamp) : nullptr;
  mp.stage = 0;
  Move m;
  while (nextMove(tree, 0, m)) {
    char text[8] = "";
    moveToText(p, m, text);
    std::printf("%s (%d)\n", text, mp.stage);
  }
}
