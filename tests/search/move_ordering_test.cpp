#include <gtest/gtest.h>

#include <algorithm>

#include "board/attack.h"
#include "board/movegen.h"
#include "board/exchange.h"
#include "search/trans_table.h"
#include "search_fixture.h"

namespace {

struct WordCase {
  const char* fen;
  int square;
  int colour;
  unsigned word;
};

constexpr int E5 = 36, E4 = 28, E2 = 12;

TEST(AttackWord, CountsEachKindInItsField) {
  const WordCase cases[] = {
      {"4k3/8/8/8/3P1P2/8/8/4K3 w -", E5, White, 0x8000},     // two pawns
      {"4k3/8/8/8/3P1P2/8/8/4K3 w -", E2, White, 1},          // king only
      {"4k3/8/3p1p2/8/8/8/8/4K3 w -", E5, Black, 0x8000},     // black pawns attack downward
      {"4k3/8/8/8/8/2N3N1/8/4K3 w -", E4, White, 0x400},      // two knights
      {"4k3/8/8/8/8/8/4R3/K3R3 w -", E5, White, 0x20},        // rook behind a rook adds nothing
      {"4k3/8/8/8/8/8/4R3/K3Q3 w -", E5, White, 0x22},        // queen behind its rook counts
      {"4k3/8/8/8/8/2B5/1Q6/K7 w -", E5, White, 0x202},       // queen behind its bishop
      {"4k3/8/8/8/8/2R5/1Q6/K7 w -", E5, White, 0},           // rook blocks a diagonal queen
      {"4k3/8/8/8/8/2b5/1Q6/K7 w -", E5, White, 0},           // enemy piece blocks
      {"k3R2B/8/8/7R/8/8/8/K7 w -", E5, White, 0x240},        // upward rays: north, east, north-east
      {"k7/8/8/4r3/8/8/8/K3R3 w -", E4, White, 0x20},         // a rook reaches the piece in between
  };
  for (const WordCase& c : cases) {
    Position p;
    ASSERT_EQ(setFromFen(p, c.fen), 0) << c.fen;
    EXPECT_EQ(attackWord(p, c.square, c.colour), c.word) << c.fen << " square " << c.square;
  }
}

TEST(AttackWord, OutOfRangeArgumentsGiveZero) {
  Position p;
  setFromFen(p, StartFen);
  EXPECT_EQ(attackWord(p, -1, White), 0u);
  EXPECT_EQ(attackWord(p, 64, White), 0u);
  EXPECT_EQ(attackWord(p, 20, 2), 0u);
}

struct ExchangeCase {
  int gain, occupant;
  unsigned own, enemy;
  int result;
};

TEST(StaticExchange, BacksUpTheCheapestCaptureSequence) {
  const ExchangeCase cases[] = {
      {3, 1, 0, 0, 3},                  // nothing recaptures
      {3, 1, 0, 0x4000, 2},             // pawn takes knight, pawn takes back
      {1, 10, 0, 0x4000, -9},           // queen takes a pawn defended by a pawn
      {1, 10, 0x200, 0x4020, -9},       // extra attackers do not save the queen
      {5, 5, 2, 2, 5},                  // the opponent stops rather than lose the queen
      {1, 3, 0, 1, -2},                 // the king takes back an undefended capturer
      {1, 3, 0x4000, 1, 1},             // but not a defended one
      {3, 3, 0x4000, 0x4000, 1},        // the last pawn recapture counts too
      {3, 5, 0x200, 0x4000, -1},        // rook takes a knight defended by a pawn
  };
  for (const ExchangeCase& c : cases)
    EXPECT_EQ(staticExchange(c.gain, c.occupant, c.own, c.enemy), c.result)
        << c.gain << " " << c.occupant << " " << std::hex << c.own << " " << c.enemy;
}

TEST(StaticExchange, SaturatedWordsStayInBounds) {
  // Words beyond any real position must still give a defined answer.
  EXPECT_EQ(staticExchange(1, 1, 0xFFFF, 0xFFFF), staticExchange(1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_LE(staticExchange(10, 10, 0xFFFF, 0xFFFF), 10);
}

struct CheckCase {
  const char* fen;
  const char* move;
  bool check;
};

TEST(GivesCheck, DirectChecksFromTheDestination) {
  const CheckCase cases[] = {
      {"4k3/8/8/8/8/8/8/4K1N1 w -", "g1f3", false},
      {"4k3/8/8/8/8/8/8/4KN2 w -", "f1d2", false},
      {"4k3/8/8/8/8/8/5N2/4K3 w -", "f2d3", false},
      {"4k3/8/8/8/8/5N2/8/4K3 w -", "f3d6", true},       // knight
      {"4k3/8/8/3P4/8/8/8/4K3 w -", "d5d6", false},
      {"4k3/8/3P4/8/8/8/8/4K3 w -", "d6d7", true},       // pawn
      {"4k3/8/8/8/8/8/8/B3K3 w -", "a1b2", false},
      {"4k3/8/8/8/8/8/8/4KB2 w -", "f1b5", true},        // bishop
      {"4k3/8/2p5/8/8/8/8/4KB2 w -", "f1b5", false},     // blocked diagonal
      {"4k3/8/8/8/8/8/8/R3K3 w -", "a1a8", true},        // rook along the rank
      {"4k3/8/8/8/8/8/8/3QK3 w -", "d1h5", true},        // queen on a diagonal
      {"4k3/8/8/8/8/8/8/3QK3 w -", "d1d8", true},        // queen on a rank
      {"8/8/8/8/8/5k2/8/4K3 w -", "e1e2", false},        // a king never checks
      {"4k3/8/8/8/8/8/4R3/4BK2 w -", "e1d2", false},     // discovered checks are ignored
      {"8/8/5k2/4B3/8/8/8/4K3 w -", "e5d4", false},      // the origin still blocks
      {"4k3/1P6/8/8/8/8/8/4K3 w -", "b7b8q", false},     // promotions never count
      {"5k2/8/8/8/8/8/8/4K2R w K", "e1g1", false},       // nor castling
  };
  for (const CheckCase& c : cases) {
    TreeOnPosition t(c.fen);
    EXPECT_EQ(givesCheck(t.position, t.move(c.move)), c.check) << c.fen << " " << c.move;
  }
}

// Runs the picker at `ply` to exhaustion: moves with the stage after each call.
std::vector<std::pair<std::string, int>> pickAll(TreeOnPosition& t, int ply, TransEntry* hash = nullptr) {
  MovePicker& mp = stackAt(*t.tree, ply)->picker;
  startPicking(mp, hash ? entryMove(*hash) : NoMove, inCheck(t.position, static_cast<int>(t.position.side)));
  std::vector<std::pair<std::string, int>> out;
  Move m;
  while (nextMove(*t.tree, ply, m) && out.size() < 1000) out.emplace_back(t.text(m), static_cast<int>(mp.stage));
  return out;
}

int indexOf(const std::vector<std::pair<std::string, int>>& list, const std::string& move) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].first == move) return static_cast<int>(i);
  return -1;
}

int pseudoLegalCount(const Position& p) {
  Move list[MaxMoves];
  return generateCaptures(p, list) + generateQuiets(p, list);
}

TransEntry entryWith(Move m) { return TransEntry{0, static_cast<std::uint32_t>(m) << 16 | BoundExact, 0}; }

// Knight takes an undefended rook (5), knight takes a pawn-defended knight (0),
// knight takes a defended pawn (-2), queen takes a pawn-defended pawn (-9).
constexpr const char* Captures = "4k3/8/4p3/1r1p1p2/4n3/2N5/8/3QK3 w -";

TEST(MovePicker, CapturesByExchangeValueAroundTheQuietMoves) {
  TreeOnPosition t(Captures);
  auto list = pickAll(t, 0);
  ASSERT_EQ(static_cast<int>(list.size()), pseudoLegalCount(t.position));
  EXPECT_EQ(list[0], std::make_pair(std::string("c3b5"), 2));
  EXPECT_EQ(list[1], std::make_pair(std::string("c3e4"), 5));
  for (size_t i = 2; i + 2 < list.size(); ++i) EXPECT_EQ(list[i].second, 9) << list[i].first;
  EXPECT_EQ(list[list.size() - 2], std::make_pair(std::string("c3d5"), 10));
  EXPECT_EQ(list.back(), std::make_pair(std::string("d1d5"), 10));
  const MovePicker& mp = stackAt(*t.tree, 0)->picker;
  EXPECT_EQ(mp.scores[mp.goodBegin], PickedMark);
}

TEST(MovePicker, ValidHashMoveFirstAndNeverRepeated) {
  for (const char* hashMove : {"d1d5", "d1a4", "c3e4"}) {
    TreeOnPosition t(Captures);
    TransEntry e = entryWith(t.move(hashMove));
    auto list = pickAll(t, 0, &e);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], std::make_pair(std::string(hashMove), 1));
    EXPECT_EQ(static_cast<int>(list.size()), pseudoLegalCount(t.position)) << hashMove;
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](auto& x) { return x.first == hashMove; }), 1);
  }
}

TEST(MovePicker, InvalidHashMoveIsSkipped) {
  TreeOnPosition t(Captures);
  TransEntry e = entryWith(t.move("d1h8"));  // the queen cannot get there
  auto list = pickAll(t, 0, &e);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], std::make_pair(std::string("c3b5"), 2));
  EXPECT_EQ(static_cast<int>(list.size()), pseudoLegalCount(t.position));
}

TEST(MovePicker, EqualQuietScoresKeepGenerationOrder) {
  TreeOnPosition t(StartFen);
  Move gen[MaxMoves];
  int n = generateQuiets(t.position, gen);
  auto list = pickAll(t, 0);
  ASSERT_EQ(static_cast<int>(list.size()), n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(list[i].first, t.text(gen[i]));
}

TEST(MovePicker, KillersAfterGoodCapturesOnlyWhenTheyQualify) {
  TreeOnPosition t(Captures);
  SearchTree& tree = *t.tree;
  // Killer 1 is a quiet move, killer 2 the hash move.
  stackAt(tree, 3)->killers[White][0] = t.move("e1f2");
  stackAt(tree, 3)->killers[White][1] = t.move("d1a4");
  TransEntry e = entryWith(t.move("d1a4"));
  auto list = pickAll(t, 3, &e);
  EXPECT_EQ(list[0].second, 1);
  EXPECT_EQ(list[1], std::make_pair(std::string("c3b5"), 2));
  EXPECT_EQ(list[2], std::make_pair(std::string("e1f2"), 4));
  EXPECT_EQ(list[3], std::make_pair(std::string("c3e4"), 5));
  EXPECT_EQ(static_cast<int>(list.size()), pseudoLegalCount(t.position));

  // A killer that is a listed capture, or no longer pseudo-legal, is not returned as a killer.
  stackAt(tree, 3)->killers[White][0] = t.move("c3e4");
  stackAt(tree, 3)->killers[White][1] = t.move("d1d8");  // blocked by the d5 pawn
  list = pickAll(t, 3);
  EXPECT_EQ(list[1], std::make_pair(std::string("c3e4"), 5));
  EXPECT_EQ(static_cast<int>(list.size()), pseudoLegalCount(t.position));
  EXPECT_EQ(indexOf(list, "d1d8"), -1);
}

TEST(MovePicker, KillersOfTwoPliesEarlierFromPlyTwoOn) {
  for (int ply : {0, 1, 2, 5}) {
    TreeOnPosition t(Captures);
    SearchTree& tree = *t.tree;
    stackAt(tree, ply)->killers[White][0] = t.move("e1f1");
    if (ply >= 2) {
      stackAt(tree, ply - 2)->killers[White][0] = t.move("e1d2");
      stackAt(tree, ply - 2)->killers[White][1] = t.move("e1f1");  // equals this ply's killer: skipped
    } else {
      for (int c = 0; c < 2; ++c)
        for (int q = 0; q < MaxPly; ++q)
          if (q != ply) stackAt(tree, q)->killers[c][0] = stackAt(tree, q)->killers[c][1] = t.move("e1d2");
    }
    auto list = pickAll(t, ply);
    EXPECT_EQ(static_cast<int>(list.size()), pseudoLegalCount(t.position)) << ply;
    EXPECT_EQ(list[1], std::make_pair(std::string("e1f1"), 4)) << ply;
    if (ply >= 2) {
      EXPECT_EQ(list[3], std::make_pair(std::string("e1d2"), 7)) << ply;
      EXPECT_EQ(list[4].second, 9) << ply;
    } else {
      EXPECT_EQ(list[3].second, 9) << ply;
      EXPECT_NE(indexOf(list, "e1d2"), 3) << ply;
    }
  }
}

TEST(MovePicker, KnightCheckListsOnlyItsCaptureAndKingMoves) {
  // The d3 knight checks; the rook could take the a7 pawn, the king the e2 knight.
  TreeOnPosition t("4k3/p7/8/8/8/3n4/4n3/RB2K3 w - -");
  auto list = pickAll(t, 0);
  std::vector<std::string> moves;
  for (auto& m : list) moves.push_back(m.first);
  std::vector<std::string> expected = {"b1d3", "e1e2", "e1d1", "e1d2", "e1f1", "e1f2"};
  std::sort(moves.begin(), moves.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(moves, expected);
}

TEST(MovePicker, EnPassantAnswersAPawnCheck) {
  TreeOnPosition t("4k3/8/8/3pP3/4K3/8/8/8 w - d6");
  ASSERT_EQ(inCheck(t.position, White), 1);
  auto list = pickAll(t, 0);
  EXPECT_NE(indexOf(list, "e5d6"), -1);
  EXPECT_EQ(indexOf(list, "e5e6"), -1);  // a pawn push does not touch the checker
}

TEST(MovePicker, ExhaustedAndOutOfRangeGiveZero) {
  TreeOnPosition t(StartFen);
  Move m = 0x1234;
  for (int ply : {-1, MaxPly}) EXPECT_EQ(nextMove(*t.tree, ply, m), 0);
  pickAll(t, 0);
  EXPECT_EQ(nextMove(*t.tree, 0, m), 0);
  stackAt(*t.tree, 0)->picker.stage = static_cast<PickStage>(42);
  EXPECT_EQ(nextMove(*t.tree, 0, m), 0);
}

TEST(MovePicker, ManyCapturesAndQuietsFitTheRecord) {
  // Queens everywhere: long capture and quiet lists at once.
  TreeOnPosition t("qqqqkqqq/8/8/2QQQQ2/2Q2Q2/2QQQ3/8/4K3 w - -");
  ASSERT_EQ(inCheck(t.position, White), 0);
  auto list = pickAll(t, 0);
  EXPECT_GT(list.size(), 100u);
  EXPECT_EQ(static_cast<int>(list.size()), pseudoLegalCount(t.position));
}

TEST(KillersAndHistory, QuietCutOffRewardsHistoryAndShiftsKillers) {
  TreeOnPosition t(StartFen);
  SearchTree& tree = *t.tree;
  Move nf3 = t.move("g1f3"), e4 = t.move("e2e4");
  updateKillersAndHistory(tree, nf3, 6, 2);
  EXPECT_EQ(tree.history[White][Knight][21], 9);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][0], nf3);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][1], NoMove);
  updateKillersAndHistory(tree, nf3, 3, 2);  // same killer again: no shift
  EXPECT_EQ(tree.history[White][Knight][21], 11);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][1], NoMove);
  updateKillersAndHistory(tree, e4, 2, 2);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][0], e4);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][1], nf3);
  EXPECT_EQ(tree.history[White][Pawn][28], 1);

  updateKillersAndHistory(tree, NoMove, 6, 2);
  updateKillersAndHistory(tree, nf3, 6, MaxPly);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][0], e4);

  tree.history[White][Knight][21] = HistoryCap - 1;
  updateKillersAndHistory(tree, nf3, 63, 2);
  EXPECT_EQ(tree.history[White][Knight][21], HistoryCap);

  resetKillersAndHistory(tree);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][0], NoMove);
  EXPECT_EQ(stackAt(tree, 2)->killers[White][1], NoMove);
  EXPECT_EQ(tree.history[White][Knight][21], 0);
}

TEST(KillersAndHistory, HistoryOrdersQuietMoves) {
  TreeOnPosition t(StartFen);
  t.tree->history[White][Knight][21] = 5;  // g1f3
  t.tree->history[White][Pawn][27] = 3;    // d2d4
  auto list = pickAll(t, 0);
  EXPECT_EQ(list[0].first, "g1f3");
  EXPECT_EQ(list[1].first, "d2d4");
}

TEST(RootOrdering, ListsEveryMoveWithItsStage) {
  TreeOnPosition t(Captures);
  Move moves[PickerSlots];
  int stages[PickerSlots];
  const int n = rootOrdering(*t.tree, moves, stages, PickerSlots);
  ASSERT_EQ(n, pseudoLegalCount(t.position));
  ASSERT_GE(n, 4);
  const std::pair<std::string, int> ends[] = {{t.text(moves[0]), stages[0]},
                                              {t.text(moves[1]), stages[1]},
                                              {t.text(moves[n - 2]), stages[n - 2]},
                                              {t.text(moves[n - 1]), stages[n - 1]}};
  const std::pair<std::string, int> expected[] = {{"c3b5", 2}, {"c3e4", 5}, {"c3d5", 10}, {"d1d5", 10}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ends[i], expected[i]) << i;
  // A short room is never overrun.
  EXPECT_EQ(rootOrdering(*t.tree, moves, stages, 3), 3);
}

}  // namespace
