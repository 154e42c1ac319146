/*
 * Hands out a node's moves one at a time, likely best first, and keeps the killers and history
 * that shape the order. startPicking sets up the ply's picker, then each nextMove call resumes at
 * the stored stage and generates captures or quiets only when that stage is reached, so an early
 * cutoff saves the work. Generators write into the buffer the tree shares, and the moves are
 * copied into the picker before a child search can overwrite it. Moves are pseudo-legal, so the
 * caller tests king safety. Results flow back through updateKillersAndHistory or rewardQuiet and
 * change the order at later nodes.
 */
#include "search/move_ordering.h"

#include <algorithm>

#include "board/attack.h"
#include "board/move.h"
#include "board/tables.h"
#include "board/exchange.h"
#include "search/capture_value.h"
#include "search/trans_table.h"

namespace {

constexpr unsigned NoWord = ~0u;

// A slot type of 7 or more becomes 0, which keeps lookups in the seven-row history and the tables
// indexed by type in range.
unsigned moverType(const Position& p, int own, Move move) {
  unsigned type = p.slotType[own][moveSlot(move)];
  return type < 7 ? type : 0;
}

// Under-promotions count as losing captures.
int captureScore(const Position& p, Move move) {
  CaptureTerms terms;
  // Any negative score puts the move in the losing class; -10 also ranks it among the losing
  // captures.
  return describeCapture(p, move, terms) ? captureExchange(p, move, terms) : -10;
}

// fromWords caches the opponent's attack word on each slot's square: all
// quiet moves of one piece share it.
int quietScore(const SearchTree& tree, const Position& p, Move move, unsigned* fromWords) {
  int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  unsigned slot = moveSlot(move);
  unsigned type = moverType(p, own, move);
  int to = moveTo(move) & 63;
  int score = tree.history[own][type][to];
  // The check bonus equals 40 material units of stake (40 * 32768 = 0x140000).
  if (givesCheck(p, move)) score += 0x140000;
  int stake = MaterialUnits[type] * 32768;
  if (fromWords[slot] == NoWord) fromWords[slot] = attackWord(p, static_cast<int>(p.slotSquare[own][slot] & 63), opp);
  // Leaving a square where the opponent's attack word exceeds the mover's unit earns the stake and
  // entering one costs it, so a move between two such squares nets zero. One material unit, 32768,
  // is twice HistoryLimit, so history mainly orders moves with equal stakes.
  if (fromWords[slot] > AttackUnit[type]) score += stake;
  if (attackWord(p, to, opp) > AttackUnit[type]) score -= stake;
  return score;
}

// History values stay within this bound: each update moves them part of the way towards it.
constexpr int HistoryLimit = 16384;

// The pull back grows with the value: at 8192 a bonus of 1600 adds 1600 - 800 = 800, at 16384 it
// adds nothing. The bound holds only while the bonus itself stays within HistoryLimit.
void nudge(int& value, int bonus) { value += bonus - value * (bonus < 0 ? -bonus : bonus) / HistoryLimit; }

// The move becomes the first killer, the first the second.
void promoteKiller(Move* killers, Move move) {
  // Without this test a repeated first killer would fill both slots and push out the second.
  if (killers[0] != move) {
    killers[1] = killers[0];
    killers[0] = move;
  }
}

// Works in two passes: the first scores and counts each class, the second fills adjoining ranges
// after the reserved slots. With 3 good, 2 even and 1 losing capture, the ranges start at offsets
// 0, 3 and 5 from PickerReserved.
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
    // Must skip exactly what the first pass skipped, since the hash move's score was never set.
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
  // Quiets go behind the losing captures, which are handed out later and must survive.
  mp.quietBegin = mp.losingEnd;
  mp.quietEnd = mp.quietBegin;
  unsigned fromWords[16];
  std::fill(fromWords, fromWords + 16, NoWord);
  for (int i = 0; i < n; ++i) {
    Move m = tree.generated[i];
    // The reserved slots hold the hash move and the killer candidates. A rejected killer can be
    // skipped too: it was already handed out, is not pseudo-legal, or is listed as a capture.
    if (std::find(mp.moves, mp.moves + PickerReserved, m) != mp.moves + PickerReserved) continue;
    mp.moves[mp.quietEnd] = m;
    mp.scores[mp.quietEnd] = quietScore(tree, p, m, fromWords);
    ++mp.quietEnd;
  }
}

// First slot with the greatest score (ties keep generation order), marked
// as handed out; false when the range is exhausted.
bool pickBest(MovePicker& mp, int begin, int end, Move& out) {
  // Starting at PickedMark with a strict comparison means an entry already handed out can't win
  // again.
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
  // A killer that is a capture in this position already sits in one of the capture ranges and
  // would come out twice.
  return std::find(mp.moves + PickerReserved, mp.moves + mp.losingEnd, killer) == mp.moves + mp.losingEnd;
}

}  // namespace

// Call this before the first nextMove at a ply; the picker's other fields are set as the stages
// run.
void startPicking(MovePicker& picker, Move hashMove, int checkType) {
  picker.hashMove = hashMove;
  picker.checkType = checkType;
  picker.stage = PickStage::HashMove;
}

// Returns the move's source, or 0 when the moves have run out, the ply is out of range or there is
// no position. The board must be back at this node's position on each call, because later stages
// generate and test moves on it.
int nextMove(SearchTree& tree, int ply, Move& out) {
  if (ply < 0 || ply >= MaxPly || tree.position == nullptr) return 0;
  StackEntry* ss = stackAt(tree, ply);
  MovePicker& mp = ss->picker;
  const Position& p = *tree.position;
  int own = static_cast<int>(p.side & 1);
  for (;;) {
    switch (mp.stage) {
      case PickStage::HashMove:
        // Clears what an earlier node at this ply left behind, which would otherwise hide moves
        // from the later stages.
        std::fill(mp.moves, mp.moves + PickerReserved, NoMove);
        mp.losingEnd = PickerReserved;
        mp.stage = PickStage::PlaceCaptures;
        if (isPseudoLegal(p, mp.hashMove)) {
          mp.moves[0] = out = mp.hashMove;
          return FromHash;
        }
        break;
      case PickStage::PlaceCaptures:
        placeCaptures(tree, mp);
        mp.stage = PickStage::GoodCaptures;
        break;
      case PickStage::GoodCaptures:
        if (pickBest(mp, mp.goodBegin, mp.goodEnd, out)) return FromGoodCapture;
        mp.stage = PickStage::Killer1;
        break;
      case PickStage::Killer1:
        // The stage advances before the test, so the next call moves on whether or not the killer
        // is returned.
        mp.stage = PickStage::Killer2;
        if (killerQualifies(tree, mp, 1, ss->killers[own][0])) return out = mp.moves[1], FromKiller1;
        break;
      case PickStage::Killer2:
        mp.stage = PickStage::EvenCaptures;
        if (killerQualifies(tree, mp, 2, ss->killers[own][1])) return out = mp.moves[2], FromKiller2;
        break;
      case PickStage::EvenCaptures:
        // Even captures all score 0, so they go out in generation order without a search for the
        // best.
        if (mp.evenNext < mp.evenEnd) {
          out = mp.moves[mp.evenNext];
          mp.scores[mp.evenNext++] = PickedMark;
          return FromEvenCapture;
        }
        // Plies 0 and 1 have no entry two plies up to take old killers from.
        mp.stage = ply < 2 ? PickStage::PlaceQuiets : PickStage::OldKiller1;
        break;
      case PickStage::OldKiller1: {
        mp.stage = PickStage::OldKiller2;
        Move k = (ss - 2)->killers[own][0];
        if (killerQualifies(tree, mp, 3, k) && k != mp.moves[1] && k != mp.moves[2]) return out = k, FromOldKiller1;
        break;
      }
      case PickStage::OldKiller2: {
        mp.stage = PickStage::PlaceQuiets;
        Move k = (ss - 2)->killers[own][1];
        if (killerQualifies(tree, mp, 4, k) && k != mp.moves[1] && k != mp.moves[2]) return out = k, FromOldKiller2;
        break;
      }
      case PickStage::PlaceQuiets:
        placeQuiets(tree, mp);
        mp.stage = PickStage::Quiets;
        break;
      case PickStage::Quiets:
        if (pickBest(mp, mp.quietBegin, mp.quietEnd, out)) return FromQuiet;
        mp.stage = PickStage::LosingCaptures;
        break;
      case PickStage::LosingCaptures:
        if (pickBest(mp, mp.losingBegin, mp.losingEnd, out)) return FromLosingCapture;
        mp.stage = PickStage::Done;
        break;
      default:
        return 0;
    }
  }
}

// Call it with the move taken back, since side and piece type are read from the position. History
// grows by a quarter of the squared depth: 9 at depth 6, nothing at depth 1.
void updateKillersAndHistory(SearchTree& tree, Move move, int depth, int ply) {
  if (move == NoMove || tree.position == nullptr || ply < 0 || ply >= MaxPly) return;
  const Position& p = *tree.position;
  int own = static_cast<int>(p.side & 1);
  unsigned type = p.slotType[own][moveSlot(move)];
  if (type < 7) {
    int& h = tree.history[own][type][moveTo(move) & 63];
    int d = std::clamp(depth, -MaxPly, MaxPly);
    h = std::min(HistoryCap, h + d * d / 4);
  }
  promoteKiller(stackAt(tree, ply)->killers[own], move);
}

void rewardQuiet(SearchTree& tree, Move move, int depth, int ply, const Move* triedQuiets, int triedCount) {
  if (move == NoMove || tree.position == nullptr || ply < 0 || ply >= MaxPly) return;
  const Position& p = *tree.position;
  const int own = static_cast<int>(p.side & 1);
  // The cap takes hold from depth 8: depth 7 gives 1568, depth 8 would give 2048.
  const int bonus = std::min(32 * depth * depth, 1600);
  auto credit = [&](Move m, int amount) { nudge(tree.history[own][moverType(p, own, m)][moveTo(m) & 63], amount); };
  credit(move, bonus);
  for (int i = 0; i < triedCount; ++i)
    if (triedQuiets[i] != move) credit(triedQuiets[i], -bonus);
  promoteKiller(stackAt(tree, ply)->killers[own], move);
}

void resetKillersAndHistory(SearchTree& tree) {
  for (StackEntry& e : tree.stack)
    for (auto& colour : e.killers) std::fill(colour, colour + 2, NoMove);
  // Clears the table as one flat run, so the count must match the array's dimensions.
  std::fill(&tree.history[0][0][0], &tree.history[0][0][0] + 2 * 7 * 64, 0);
}

// Drives the picker of ply 0 without searching, so it must not run in the middle of a root move
// loop.
int rootOrdering(SearchTree& tree, Move* moves, int* stages, int room) {
  if (tree.position == nullptr) return 0;
  Position& p = *tree.position;
  MovePicker& mp = stackAt(tree, 0)->picker;
  const TransEntry* entry = transTable ? probe(*transTable, p.code, tree.stamp) : nullptr;
  startPicking(mp, entry ? entryMove(*entry) : NoMove, inCheck(p, static_cast<int>(p.side & 1)));
  int count = 0;
  Move m;
  while (count < room && nextMove(tree, 0, m)) {
    moves[count] = m;
    // This is the stage at which the picker will resume: a hash move is recorded as PlaceCaptures,
    // a good capture as GoodCaptures.
    stages[count++] = static_cast<int>(mp.stage);
  }
  return count;
}
