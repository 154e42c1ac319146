/*
 * Compares the generated capture and quiet lists with lists built by walking the board, so a move
 * out of place fails just as a missing one does. Captures come from pawns, then the king, then the
 * other pieces; quiets from pawns, castling, the other pieces and last the king. Within each group
 * the slot number and the direction tables fix the order, so changing a table or a loop here
 * changes what the generators must produce. Random games supply the positions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "board/attack.h"
#include "board/movegen.h"
#include "board/test_positions.h"
#include "support/random_walk.h"

namespace {

// The generators' order decides the search's move order, so it is checked move
// for move against generators written square by square from the rules.
struct Walker {
  // Held by reference, so the position must outlive the walker.
  const Position& p;
  int c;
  std::vector<Move> out;

  bool on(int s) const { return s >= 0 && s < 64; }
  // Entry 0 of pieceBB is used as the set of all the side's pieces. The shift needs s from 0 to
  // 63, so callers rule out -1 first.
  bool own(int s) const { return (p.pieceBB[c][0] >> s) & 1; }
  bool enemy(int s) const { return (p.pieceBB[c ^ 1][0] >> s) & 1; }
  bool empty(int s) const { return !own(s) && !enemy(s); }
  // One step from s by (df, dr), or -1 off the board.
  static int step(int s, int df, int dr) {
    const int f = s % 8 + df, r = s / 8 + dr;
    return f >= 0 && f < 8 && r >= 0 && r < 8 ? r * 8 + f : -1;
  }
  // The target goes above the low byte, which holds the slot and any flags: slot 9 moving to e4
  // (28) gives 0x1C09.
  void add(int to, unsigned low) { out.push_back(static_cast<Move>(to << 8 | low)); }
};

struct Delta {
  int df, dr;
};
// The step orders: king -8 -9 -7 +8 +9 +7 +1 -1; knight -15 -17 +15 +17 -10 +6 +10 -6.
constexpr Delta KingDeltas[8] = {{0, -1}, {-1, -1}, {1, -1}, {0, 1}, {1, 1}, {-1, 1}, {1, 0}, {-1, 0}};
constexpr Delta KnightDeltas[8] = {{1, -2}, {-1, -2}, {-1, 2}, {1, 2}, {-2, -1}, {-2, 1}, {2, 1}, {2, -1}};
constexpr Delta RookDeltas[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};              // W E S N
constexpr Delta BishopCaptureDeltas[4] = {{1, -1}, {-1, 1}, {-1, -1}, {1, 1}};  // SE NW SW NE
// Quiet moves take the diagonals in another order than captures, hence a second table.
constexpr Delta BishopQuietDeltas[4] = {{-1, 1}, {1, -1}, {1, 1}, {-1, -1}};    // NW SE NE SW
// Slots take up the low four bits and these values the four above, so adding them cannot carry:
// slot 9 with 0xD0 gives 0xD9.
constexpr unsigned Promotions[4] = {0xD0, 0x90, 0xB0, 0x70};

void pieceWalks(Walker& w, bool captures) {
  // Slot 0 is the king's, which the callers walk at their own place in the order. Slots from 8 up
  // are included because they may hold something other than a pawn.
  for (int slot = 1; slot < 16; ++slot) {
    const unsigned t = w.p.slotType[w.c][slot];
    if (t >= EmptySlot || t == Pawn) continue;
    const int q = static_cast<int>(w.p.slotSquare[w.c][slot]);
    if (t == Knight)
      for (Delta d : KnightDeltas) {
        const int to = Walker::step(q, d.df, d.dr);
        if (to >= 0 && (captures ? w.enemy(to) : w.empty(to))) w.add(to, slot);
      }
    // Captures pass over empty squares and report the first piece if it is an enemy; quiets report
    // each empty square up to the first piece.
    auto slide = [&](const Delta(&dirs)[4]) {
      for (Delta d : dirs)
        for (int to = Walker::step(q, d.df, d.dr); to >= 0; to = Walker::step(to, d.df, d.dr)) {
          if (w.empty(to)) {
            if (!captures) w.add(to, slot);
            continue;
          }
          if (captures && w.enemy(to)) w.add(to, slot);
          break;
        }
    };
    if (t == Rook || t == Queen) slide(RookDeltas);
    if (t == Bishop || t == Queen) slide(captures ? BishopCaptureDeltas : BishopQuietDeltas);
  }
}

std::vector<Move> walkedCaptures(const Position& p) {
  Walker w{p, static_cast<int>(p.side), {}};
  const int up = w.c == White ? 1 : -1;
  // Capture directions: White towards the a-file first, Black towards the h-file first.
  const int sides[2] = {w.c == White ? -1 : 1, w.c == White ? 1 : -1};
  for (int slot = 8; slot < 16; ++slot) {
    if (p.slotType[w.c][slot] != Pawn) continue;
    const int q = static_cast<int>(p.slotSquare[w.c][slot]);
    const bool promoting = q / 8 == (w.c == White ? 6 : 1);
    if (promoting) {
      // Promotions by a plain push belong to the capture list too, ahead of the same pawn's
      // promotions by capture. The pawn is one rank short of the last, so the square ahead exists.
      const int ahead = Walker::step(q, 0, up);
      if (w.empty(ahead))
        for (unsigned low : Promotions) w.add(ahead, slot + low);
      for (int side : sides) {
        const int to = Walker::step(q, side, up);
        if (to >= 0 && w.enemy(to))
          for (unsigned low : Promotions) w.add(to, slot + low);
      }
      continue;
    }
    for (int side : sides) {
      const int to = Walker::step(q, side, up);
      if (to >= 0 && w.enemy(to)) w.add(to, slot);
    }
    // This is the square of the pawn to be taken, not the one it passed over, and 0 means none.
    // After f7-f5 it is f5 (37): a white pawn on e5 (36) finds it one step to the right and lands
    // on 37 + 8 = 45, f6.
    const int e = static_cast<int>(p.epSquare);
    if (e != 0) {
      if (Walker::step(q, 1, 0) == e) w.add(e + 8 * up, slot | 0x20);
      if (Walker::step(q, -1, 0) == e) w.add(e + 8 * up, slot | 0x20);
    }
  }
  if (p.slotType[w.c][0] < EmptySlot) {
    const int k = static_cast<int>(p.slotSquare[w.c][0]);
    for (Delta d : KingDeltas) {
      const int to = Walker::step(k, d.df, d.dr);
      if (to >= 0 && w.enemy(to)) w.add(to, 0);
    }
  }
  pieceWalks(w, true);
  return w.out;
}

std::vector<Move> walkedQuiets(const Position& p) {
  Walker w{p, static_cast<int>(p.side), {}};
  const int up = w.c == White ? 1 : -1;
  for (int slot = 8; slot < 16; ++slot) {
    if (p.slotType[w.c][slot] != Pawn) continue;
    const int q = static_cast<int>(p.slotSquare[w.c][slot]);
    // Pushes to the last rank are already in the capture list.
    if (q / 8 == (w.c == White ? 6 : 1)) continue;
    const int one = q + 8 * up;
    // A blocked first square rules out the double step as well.
    if (!w.empty(one)) continue;
    w.add(one, slot);
    // The rank test must come first, as it keeps the second square on the board.
    if (q / 8 == (w.c == White ? 1 : 6) && w.empty(one + 8 * up)) w.add(one + 8 * up, slot);
  }
  const int home = w.c == White ? 4 : 60;
  if (p.slotType[w.c][0] < EmptySlot && static_cast<int>(p.slotSquare[w.c][0]) == home) {
    const unsigned shortRight = w.c == White ? 1 : 4, longRight = w.c == White ? 2 : 8;
    auto safe = [&](int s) { return attackedBy(p, w.c ^ 1, s) == 0; };
    // The king's own square and the one it crosses must not be attacked. The landing square is not
    // tested, so castling into check stays in the list.
    if ((p.castle & shortRight) && w.empty(home + 1) && w.empty(home + 2) && safe(home) && safe(home + 1))
      w.out.push_back(CastleShort);
    // The square next to the rook must be empty but may be attacked, since the king does not cross
    // it.
    if ((p.castle & longRight) && w.empty(home - 1) && w.empty(home - 2) && w.empty(home - 3) && safe(home) &&
        safe(home - 1))
      w.out.push_back(CastleLong);
  }
  pieceWalks(w, false);
  if (p.slotType[w.c][0] < EmptySlot) {
    const int k = static_cast<int>(p.slotSquare[w.c][0]);
    for (Delta d : KingDeltas) {
      const int to = Walker::step(k, d.df, d.dr);
      if (to >= 0 && w.empty(to)) w.add(to, 0);
    }
  }
  return w.out;
}

std::vector<Move> listOf(const Move* list, int n) { return std::vector<Move>(list, list + n); }

TEST(MoveGen, OrderAgreesWithSquareWalksAlongRandomGames) {
  std::vector<const char*> fens(ProfilePositions, ProfilePositions + ProfilePositionCount);
  fens.insert(fens.end(), TestEvalPositions, TestEvalPositions + TestEvalPositionCount);
  for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", "4k3/8/8/8/8/8/8/NNN1K3 w - -",
                          "1r1rk3/2P5/8/8/8/8/8/4K3 w - -", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6"})
    fens.push_back(fen);
  walkRandomGames(fens.data(), static_cast<int>(fens.size()), 40, [](const Position& p) {
    if (::testing::Test::HasFailure()) return;
    Move list[MaxMoves];
    // The generator fills the buffer and returns its count before listOf starts copying, so one
    // buffer can serve both lists.
    EXPECT_EQ(listOf(list, generateCaptures(p, list)), walkedCaptures(p));
    EXPECT_EQ(listOf(list, generateQuiets(p, list)), walkedQuiets(p));
  });
}

}  // namespace
