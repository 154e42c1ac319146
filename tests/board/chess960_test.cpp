/*
 * Checks move generation, FEN castling fields, move text and make/unmake under the Chess960 rules,
 * where king and rooks may start on other files than e, a and h. One table of positions with known
 * node counts serves both the perft tests and the random games, which compare the fast count with
 * the plain one. The other tests hold small tables of their own and read a position with
 * setFromFen, whose last argument true selects Chess960. Squares are numbered from a1 = 0 to h8 =
 * 63, and castling rights and rook squares share the index 0 to 3: White short, White long, Black
 * short, Black long.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support/random_walk.h"

namespace {

struct PerftCase {
  const char* fen;
  const char* why;
  std::vector<std::uint64_t> nodes;  // depth 1, 2, ...
};

// Counts from Debian's stockfish 15 with UCI_Chess960 (`go perft N`).
const PerftCase Cases[] = {
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", "king g1 with rooks f1 and h1",
     {21, 528, 12189, 326672, 8146062}},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", "Shredder-FEN", {21, 807, 18002, 667366, 16253601}},
    {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", "king f1 between rooks e1 and g1",
     {20, 479, 10471, 273318, 6417013}},
    {"nrbbqknr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKNR w HBhb - 0 1", "a start position", {19, 361, 7813, 168483, 4077499}},
    {"1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1", "king f1 and rook g1 swap", {23, 439, 9836, 209468, 4800637}},
    {"1r3kr1/8/8/8/8/8/8/1R3KR1 b KQkq - 0 1", "the same for Black", {23, 439, 9836, 209468, 4800637}},
    {"4k3/8/8/8/8/8/8/R3K1R1 w KQ - 0 1", "rook on the king's destination g1", {26, 112, 3161, 15941, 468009}},
    {"rk4r1/8/8/8/8/8/8/RK4R1 w GAga - 0 1", "king b1: rook a1 behind it, rook g1 on its destination",
     {23, 442, 10065, 218225, 5088150}},
    {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "king b1 with rooks in the corners", {24, 479, 11099, 242723, 5689344}},
    {"1rk3r1/8/8/8/8/8/8/1RK3R1 w KQkq - 0 1", "king c1 castling long in place", {23, 442, 9940, 214105, 4943472}},
    {"4k3/8/8/8/8/8/8/qR2K3 w Q - 0 1", "rook b1 shields c1 from the queen until it moves",
     {8, 146, 1868, 41775, 564353}},
    {"4k3/8/8/8/8/8/8/1R1K2Rq w KQ - 0 1", "rook g1 shields the destination g1", {18, 307, 6244, 129644, 2746928}},
    {"r3k1rR/8/8/8/8/8/8/4K3 b kq - 0 1", "rook g8 attacked, king path free", {18, 208, 4814, 68563, 1732249}},
    {"2r1kr2/8/8/8/8/8/8/1R2K1R1 w GBfc - 0 1", "inner rooks named by file", {22, 501, 11459, 264663, 6236222}},
    {"4k3/8/8/8/1b6/8/8/1R1K1R2 w FB - 0 1", "short castling through check on e1", {19, 206, 4988, 54248, 1411144}},
    {"3rk3/8/8/8/8/8/8/1R1K2R1 w KQ - 0 1", "no castling out of check", {4, 56, 1297, 19802, 490460}},
    {"4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1", "standard squares, d1 attacked", {22, 363, 7940, 123844, 2924203}},
    {"4k3/8/8/8/8/8/8/2R1K2R w KC - 0 1", "KC: the outermost long rook by file", {26, 112, 3143, 15962, 467454}},
    {"4k3/8/8/8/8/8/8/R4RKR w HA - 0 1", "king between rooks f1 and h1, long rook a1", {32, 93, 3265, 16110, 603448}},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "the standard start", {20, 400, 8902, 197281, 4865609}},
};

// Compares the counts for depths first to last, both counted from 1, with nodes[depth - 1]; a case
// with fewer counts ends earlier. A FEN that fails to load ends the whole helper, since ASSERT_EQ
// returns from it, so the cases after it are not run.
void expectCounts(std::size_t first, std::size_t last) {
  for (const PerftCase& c : Cases) {
    Position p;
    ASSERT_EQ(setFromFen(p, c.fen, true), 0) << c.fen;
    for (std::size_t depth = first; depth <= last && depth <= c.nodes.size(); ++depth)
      EXPECT_EQ(perftCount(p, static_cast<int>(depth)), c.nodes[depth - 1]) << c.why << ": " << c.fen << " depth " << depth;
  }
}

TEST(Chess960, PerftCounts) { expectCounts(1, 3); }
// The two deepest counts run into the millions of nodes, so they stand in a test of their own that
// can be filtered out by name.
TEST(Chess960, SlowPerftCounts) { expectCounts(4, 5); }

// The counting shortcuts against making every move, along random games.
TEST(Chess960, PerftShortcutsAgreeWithPlainCountingAlongRandomGames) {
  std::vector<const char*> fens;
  for (const PerftCase& c : Cases) fens.push_back(c.fen);
  walkRandomGames(
      fens.data(), static_cast<int>(fens.size()), 24,
      [](const Position& start) {
        // After the first mismatch the remaining positions are passed over, so that one wrong
        // count does not flood the log with repeats.
        if (::testing::Test::HasFailure()) return;
        // The walk hands over a const position, and the counting works on a copy so that the game
        // itself is not disturbed.
        Position p = start;
        for (int depth = 1; depth <= 2; ++depth) EXPECT_EQ(perftCount(p, depth), perftCountPlainly(p, depth));
      },
      true);
}

TEST(Chess960, CastlingFields) {
  struct Case {
    const char* fen;
    unsigned castle;
    // Square numbers: in the case "GBfc" below, G is g1 = 6, B is b1 = 1, f is f8 = 61 and c is c8
    // = 58, giving {6, 1, 61, 58}.
    unsigned rooks[4];  // by castleIndex, for the rights held
    const char* written;
  };
  const Case cases[] = {
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 15, {7, 5, 63, 61},
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 0 1"},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", 15, {7, 5, 63, 61},
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 0 1"},
      // An inner rook is named by its file, the outer one by K or Q.
      {"2r1kr2/8/8/8/8/8/8/1R2K1R1 w GBfc - 0 1", 15, {6, 1, 61, 58}, "2r1kr2/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1"},
      {"r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1", 15, {6, 0, 62, 56}, "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1"},
      {"r3k1rr/8/8/8/8/8/8/R3K1RR w Kk - 0 1", WhiteShort | BlackShort, {7, 0, 63, 0},
       "r3k1rr/8/8/8/8/8/8/R3K1RR w Kk - 0 1"},
      // Rights without a rook on that side of the king, or with the king off its back rank, are dropped.
      {"4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", WhiteShort, {7, 0, 0, 0}, "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
      {"8/8/8/8/8/8/4k3/R3K2R b KQkq - 0 1", WhiteShort | WhiteLong, {7, 0, 0, 0}, "8/8/8/8/8/8/4k3/R3K2R b KQ - 0 1"},
      {"4k3/8/8/8/8/8/8/R3K2R w EA - 0 1", WhiteLong, {0, 0, 0, 0}, "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1"},
      {"4k3/8/8/8/8/8/8/R3K2R w - e3 0 1", 0, {0, 0, 0, 0}, "4k3/8/8/8/8/8/8/R3K2R w - - 0 1"},
  };
  for (const Case& c : cases) {
    Position p;
    ASSERT_EQ(setFromFen(p, c.fen, true), 0) << c.fen;
    EXPECT_EQ(p.castle, c.castle) << c.fen;
    for (int i = 0; i < 4; ++i)
      if (c.castle & (1u << i)) {
        // Entries for rights that are not held are skipped; the zeros that stand for them in the
        // table are fillers, though 0 is also the real square a1, as in the "EA" case.
        EXPECT_EQ(p.castleRookFrom[i], c.rooks[i]) << c.fen << " right " << i;
      }
    // The two numbers passed in become the counters at the end of the text, which is why a FEN
    // read with "2 9" is expected back with "0 1".
    EXPECT_EQ(fenText(p, 0, 1), c.written);
    Position again;
    ASSERT_EQ(setFromFen(again, fenText(p, 0, 1).c_str(), true), 0);
    // The written form may use other letters than the one read, HFhf turning into KQkq, but it
    // must lead back to the same key and so to the same rights.
    EXPECT_EQ(again.code, p.code) << c.fen;
  }
}

TEST(Chess960, MalformedCastlingFieldsAreRejected) {
  for (const char* fen : {"4k3/8/8/8/8/8/8/R3K2R w KX - 0 1", "4k3/8/8/8/8/8/8/R3K2R w K1 - 0 1",
                          "4k3/8/8/8/8/8/8/R3K2R w K-q - 0 1"}) {
    Position p;
    const std::uint64_t before = p.code;
    EXPECT_EQ(setFromFen(p, fen, true), -1) << fen;
    EXPECT_EQ(p.code, before) << fen;
    // The flag was asked for with true, yet it must keep its default of false: a refused text may
    // not leave a position half switched to Chess960.
    EXPECT_FALSE(p.chess960) << fen;
  }
}

TEST(Chess960, MoveTextIsKingTakesRookInChess960Only) {
  struct Case {
    const char* fen;
    bool chess960;
    const char* shortText;  // castling short, or nullptr when it is not pseudo-legal
    const char* longText;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, "e1h1", "e1a1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", true, "e8h8", "e8a8"},
      {"rk4r1/8/8/8/8/8/8/RK4R1 w GAga - 0 1", true, "b1g1", "b1a1"},
      {"1r3kr1/8/8/8/8/8/8/1R3KR1 b KQkq - 0 1", true, "f8g8", "f8b8"},
  };
  for (const Case& c : cases) {
    Position p;
    ASSERT_EQ(setFromFen(p, c.fen, c.chess960), 0) << c.fen;
    // Both directions are tested for each castling: the code gives the king's square followed by
    // the rook's, and that text read back gives the code, even when the rook stands next to the
    // king as on f8 and g8.
    for (Move castle : {CastleShort, CastleLong}) {
      const char* text = castle == CastleShort ? c.shortText : c.longText;
      ASSERT_TRUE(isPseudoLegal(p, castle)) << c.fen << " " << text;
      char buffer[8] = {};
      moveToText(p, castle, buffer);
      EXPECT_STREQ(buffer, text) << c.fen;
      Move read = NoMove;
      textToMove(p, text, read);
      EXPECT_EQ(read, castle) << c.fen << " " << text;
    }
  }
  // O-O and O-O-O are read in Chess960; the king's two-square step is an ordinary king move there.
  Position p;
  ASSERT_EQ(setFromFen(p, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true), 0);
  const struct {
    const char* text;
    Move code;
  } texts[] = {{"O-O", CastleShort}, {"O-O-O", CastleLong}, {"0-0", CastleShort}, {"0-0-0", CastleLong},
               {"O-O+", CastleShort}, {"e1g1", moveCode(6, 0)}, {"O-Ox", NoMove}};
  for (const auto& t : texts) {
    Move read = NoMove;
    textToMove(p, t.text, read);
    // NoMove in the table does not ask for that exact result; "O-Ox" merely must not be taken for
    // castling.
    if (t.code != NoMove) EXPECT_EQ(read, t.code) << t.text;
    else EXPECT_FALSE(isCastling(read)) << t.text;
  }
  // In standard chess king-takes-rook stays an (illegal) king move.
  Position standard;
  ASSERT_EQ(setFromFen(standard, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), 0);
  Move read = NoMove;
  textToMove(standard, "e1h1", read);
  // Square 7 is h1 and slot 0 is the king: the text becomes a plain king move onto its own rook,
  // which isPseudoLegal then refuses.
  EXPECT_EQ(read, moveCode(7, 0));
  EXPECT_FALSE(isPseudoLegal(standard, read));
}

// Make and unmake of each castling, with the squares and slots they leave.
TEST(Chess960, CastlingPlacesKingAndRook) {
  struct Case {
    const char* fen;
    Move move;
    // Where the king and rook must stand afterwards, and the slot the rook is listed in: 6 for the
    // short side and 5 for the long side, whatever file it started on.
    unsigned king, rook, rookSlot;
  };
  const Case cases[] = {
      {"1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1", CastleShort, 6, 5, 6},  // swap
      {"1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1", CastleLong, 2, 3, 5},
      {"rk4r1/8/8/8/8/8/8/RK4R1 w GAga - 0 1", CastleShort, 6, 5, 6},     // onto the rook's square
      {"1rk3r1/8/8/8/8/8/8/1RK3R1 b KQkq - 0 1", CastleLong, 58, 59, 5},  // king stays
      {"4k3/8/8/8/8/8/8/4R1KR w K - 0 1", CastleShort, 6, 5, 6},         // king stays
  };
  for (const Case& c : cases) {
    Position p;
    ASSERT_EQ(setFromFen(p, c.fen, true), 0) << c.fen;
    const Position before = p;
    // Taken before the move, because makeMove passes the turn to the other side and p.side then no
    // longer names the player who castled.
    const int own = static_cast<int>(p.side);
    ASSERT_TRUE(isPseudoLegal(p, c.move)) << c.fen;
    UndoRecord r;
    r.move = c.move;
    // Both bits are expected even when the king stays on its square, so a castling cannot be
    // recognised by the king having moved.
    EXPECT_EQ(makeMove(p, r), MoveCastled | MoveRightsLost) << c.fen;
    EXPECT_EQ(p.slotSquare[own][0], c.king) << c.fen;
    EXPECT_EQ(p.slotSquare[own][c.rookSlot], c.rook) << c.fen;
    // The board must point back at the slots. When king f1 and rook g1 swap squares 5 and 6,
    // emptying one piece's old square after the other has been placed there would wipe out the
    // newcomer.
    EXPECT_EQ(p.slotAt[c.king], 0u) << c.fen;
    EXPECT_EQ(p.slotAt[c.rook], c.rookSlot) << c.fen;
    // White's two rights are the bits 3 and Black's the bits 12; the castling side loses both, not
    // just the one it used.
    EXPECT_EQ(p.castle & (own == White ? 3u : 12u), 0u) << c.fen;
    Position fresh;
    ASSERT_EQ(setFromFen(fresh, fenText(p, 0, 1).c_str(), true), 0);
    // The key was updated step by step during the move and is compared with one built from
    // nothing, so an update that leaves out a right or a square shows up.
    EXPECT_EQ(p.code, fresh.code) << c.fen;
    EXPECT_EQ(p.pieceBB[own][0], fresh.pieceBB[own][0]) << c.fen;
    EXPECT_EQ(p.reversedBB[own][Rook], fresh.reversedBB[own][Rook]) << c.fen;
    unmakeMove(p, r);
    EXPECT_EQ(fenText(p, 0, 1), fenText(before, 0, 1)) << c.fen;
    EXPECT_EQ(p.code, before.code) << c.fen;
    for (int q = 0; q < 64; ++q) EXPECT_EQ(p.slotAt[q], before.slotAt[q]) << c.fen << " square " << q;
  }
}

// Capturing a castling rook on its square, wherever that is, costs its owner the right.
TEST(Chess960, CapturingACastlingRookRemovesItsRight) {
  Position p;
  ASSERT_EQ(setFromFen(p, "1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1", true), 0);
  UndoRecord r;
  textToMove(p, "b1b8", r.move);
  // The rook leaves b1 and takes on b8, so White and Black each lose the long right in a single
  // move, while both short rights remain.
  EXPECT_EQ(makeMove(p, r), MoveCaptured | MoveRightsLost);
  EXPECT_EQ(p.castle, WhiteShort | BlackShort);
}

}  // namespace
