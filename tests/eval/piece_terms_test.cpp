/*
 * Checks the evaluation's terms for single pieces and for king safety against values worked out by
 * hand, then checks that the total by kind equals the sum over slots. Each position is turned into
 * an Evaluation by prepareEvaluation and then prepareAttacks, and only then are the terms read.
 * The hand-made cases run a second time with colours swapped, where the expected value keeps its
 * sign because a term is seen from its owner's side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/test_positions.h"

#include "eval/evaluation.h"
#include "eval_fixture.h"

namespace {

// One piece to score: square names where it stands in fen, and its colour is read from the board,
// so the square must be occupied.
struct PieceCase {
  const char* fen;
  const char* square;
  int expected;  // from the piece owner's view
  const char* why;
};

// Neighbouring cases differ in one feature, so the gap between them is its price. The e5 knight is
// worth 18 + 30 + 8 + 36 = 92; an f-pawn that can chase it removes the outpost's 36 and leaves 56.
// Losing one of four forward jumps lowers mobility from 8 to 4, hence 88. Threats count only when
// the attack word is above the limit: one knight (512) costs a bishop nothing, while two knights
// (1024) cost the knight 6.
const PieceCase PieceCases[] = {
    // Knight: square + 30, forward mobility, outpost doubles the square value again.
    {"4k3/8/8/4N3/8/8/8/4K3 w - -", "e5", 92, "outpost with four forward jumps: 18 + 30 + 8 + 36"},
    {"4k3/5p2/8/4N3/8/8/8/4K3 w - -", "e5", 56, "an f-pawn can still chase it"},
    {"4k3/8/2B5/4N3/8/8/8/4K3 w - -", "e5", 88, "own bishop takes one forward jump"},
    {"4k3/8/3p4/4N3/8/8/8/4K3 w - -", "e5", 50, "attacked by a pawn that can also chase it"},
    {"4k3/8/2b5/4N3/8/8/8/4K3 w - -", "e5", 92, "an enemy piece does not take a forward jump"},
    {"4k3/8/8/4N3/8/3n1n2/8/4K3 w - -", "e5", 86, "two knights (word 1024) cost 6"},
    {"4k3/8/8/8/8/8/8/N3K3 w - -", "a1", 30, "corner jumps do not wrap round the board"},
    {"n3k3/8/8/8/8/8/8/4K3 b - -", "a8", 30, "Black's corner"},
    {"4k3/8/8/8/4n3/8/8/4K3 b - -", "e4", 92, "Black outpost"},
    // Bishop: square + 36 and mobility over the two forward diagonals.
    {"4k3/8/8/8/8/8/8/2B1K3 w - -", "c1", 36, "seven forward squares"},
    {"4k3/8/8/8/8/8/3K4/2B5 w - -", "c1", 30, "own king stops one walk"},
    {"4k3/8/8/8/8/8/3n4/2B1K3 w - -", "c1", 36, "enemy pieces do not stop the walk"},
    {"4k3/8/8/8/8/3n4/8/2B1K3 w - -", "c1", 36, "one knight (word 512) is no threat"},
    {"4k3/8/8/8/8/8/1p6/2B1K3 w - -", "c1", 30, "attacked by a pawn"},
    // Rook: square, open or half-open file by the opponent's class, threats above one rook.
    {"4k3/8/8/8/8/8/8/3RK3 w - -", "d1", 21, "open file, Black class 0"},
    {"rnbqk2r/8/8/8/8/8/8/3RK3 w - -", "d1", 9, "open file, Black class 3; a queen's word is no threat"},
    {"4k3/8/3p4/8/8/8/8/3RK3 w - -", "d1", 9, "half-open file"},
    {"4k3/8/8/8/8/8/3P4/3RK3 w - -", "d1", 3, "own pawn closes the file"},
    {"3r3k/8/8/8/r2R4/8/8/7K w - -", "d4", 10, "two rook directions (64) cost 9"},
    {"3r3k/8/8/8/3R4/8/8/7K w - -", "d4", 25, "one rook direction (32) costs nothing"},
    // Queen: square, 12 when the word exceeds 2.
    {"3r3k/8/8/8/3Q4/8/8/7K w - -", "d4", -5, "attacked by a rook"},
    {"7k/8/8/8/3Q3q/8/8/7K w - -", "d4", 7, "attacked by the queen alone"},
    {"8/8/8/4k3/3Q3q/8/8/7K w - -", "d4", -5, "queen and king (word 3) cost 12"},
    // King: its safety, 24 less in check.
    {"4k3/8/8/8/8/8/8/3rK3 w - -", "e1", -36, "endgame centre -12 and in check"},
};

TEST(PieceTerms, HandComputedTerms) {
  for (const PieceCase& c : PieceCases) {
    Position p = positionFrom(c.fen);
    Evaluation e;
    prepareEvaluation(e, p);
    prepareAttacks(e);
    const int square = squareOf(c.square);
    // Slots are numbered separately for each colour, so the slot from slotAt needs the colour
    // beside it. An empty square would be taken for Black here.
    const int colour = (p.pieceBB[White][0] >> square) & 1 ? White : Black;
    EXPECT_EQ(pieceTerm(e, colour, static_cast<int>(p.slotAt[square])), c.expected) << c.why << ": " << c.fen;
  }
}

TEST(PieceTerms, MirroredPieceHasTheSameTerm) {
  for (const PieceCase& c : PieceCases) {
    Position m = positionFrom(mirrorFen(c.fen).c_str());
    Evaluation e;
    prepareEvaluation(e, m);
    prepareAttacks(e);
    // Flips the rank and keeps the file, as mirrorFen does: e5 is 36, and 36 ^ 56 is 28, which is
    // e4.
    const int square = squareOf(c.square) ^ 56;
    const int colour = (m.pieceBB[White][0] >> square) & 1 ? White : Black;
    EXPECT_EQ(pieceTerm(e, colour, static_cast<int>(m.slotAt[square])), c.expected) << c.why << ": " << c.fen;
  }
}

// Both king tests use these cases: White's king as given, and Black's after mirroring, with the
// same expected value.
struct KingCase {
  const char* fen;
  int expected;  // White king's safety
  const char* why;
};

// Most sums are a shield value adjusted for files, corner and attacks, then multiplied by a factor
// that is 3 in most cases. Attacks on the king's zone grow steeply: two, three, four and five
// attacked squares take off 3, 12, 36 and 96, so a castled 44 gives 123, 96, 24 and -156 after
// multiplying. While castling is still possible the better shield counts: 24 at home beats -8 on
// the short side, giving 72. With Black in class 1 the shield drops out; the king on g1 then
// scores -12, and a Black rook on the second rank takes off 18 more.
const KingCase KingCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 96, "full shields, 32 x 3"},
    {"rnbq1rk1/5ppp/8/8/8/8/5PPP/6K1 w - -", 132, "castled corner without rook: (32 + 12) x 3"},
    {"rnbq1rk1/5ppp/8/8/8/8/5PPP/6KR w - -", -3, "rook in the corner: (32 - 33) x 3"},
    {"4bk1r/8/8/8/8/8/8/6K1 w - -", -12, "Black class 1: centre table only"},
    {"2b2k2/8/8/8/8/8/r7/6K1 w - -", -30, "Black rook on the second rank"},
    {"2b2k2/8/8/8/8/8/r5K1/8 w - -", 6, "the rook counts only against a king on the first rank"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPP3/RNBQK2R w K -", 72, "own shield 24 beats the stripped short side -8"},
    {"rnbqkbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/RNB1KBNR w KQkq -", 42, "queen out before castling: (32 - 18) x 3"},
    {"rnbqkbnr/pppppppp/8/8/8/6P1/PPPP1P1P/RNBQK2R w K -", 60, "short castling shield with a hole on g2: (28 - 8) x 3"},
    {"rnbqkbnr/pppppppp/8/8/8/6P1/PPPP1PBP/RNBQK2R w K -", 72, "fianchettoed bishop fills the hole: (28 - 4) x 3"},
    {"rnbqkbnr/pppppppp/8/8/8/8/P1P4P/R3K3 w Q -", 24, "long right: b1 shield 16, hole on b2 -1 -3, dark f8 bishop -4"},
    {"rnbqk1nr/pppppppp/8/8/8/8/P1P4P/R3K3 w Q -", 36, "long right without an enemy dark bishop: (16 - 4) x 3"},
    {"rnbq1rk1/ppp5/8/8/8/8/PPP5/1K6 w - -", 123, "long corner without rook: (32 + 9) x 3"},
    {"rnbq1rk1/5p2/8/8/8/8/5PPP/6K1 w - -", 87, "g- and h-files open: (32 - 15 + 12) x 3"},
    {"rnbq1rk1/6p1/8/8/8/8/5PPP/6K1 w - -", 87, "f- and h-files open: (32 - 15 + 12) x 3"},
    {"rnbq1rk1/5ppp/8/8/8/6n1/5PPP/6K1 w - -", 123, "knight hits h1 and f1: (32 + 12 - 3) x 3"},
    {"rnb2rk1/5ppp/8/8/8/4n2q/5PPP/6K1 w - -", 96, "three zone squares attacked: (32 + 12 - 12) x 3"},
    {"1n1q2k1/5ppp/8/8/4b1n1/8/5PPP/r5K1 w - -", 24, "four zone squares attacked: (44 - 36) x 3"},
    {"r2q2k1/5ppp/8/8/4b1n1/6n1/5PPP/6K1 w - -", -156, "all five zone squares attacked: (44 - 96) x 3"},
    {"4K3/8/8/8/8/8/8/r1b1k2q w - -", -66, "king on the far rank has no zone: -33 x 2"},
};

TEST(KingSafety, HandComputedWhiteKings) {
  for (const KingCase& c : KingCases) {
    Position p = positionFrom(c.fen);
    Evaluation e;
    prepareEvaluation(e, p);
    // Must follow prepareEvaluation, which sets the position that the attack data is built for.
    prepareAttacks(e);
    EXPECT_EQ(kingSafetyWhite(e), c.expected) << c.why << ": " << c.fen;
  }
}

TEST(KingSafety, BlackKingMirrorsWhite) {
  for (const KingCase& c : KingCases) {
    Position m = positionFrom(mirrorFen(c.fen).c_str());
    Evaluation e;
    prepareEvaluation(e, m);
    prepareAttacks(e);
    // Compared without a change of sign: each function scores its own king, so good safety is
    // positive for Black too.
    EXPECT_EQ(kingSafetyBlack(e), c.expected) << c.why << ": " << mirrorFen(c.fen);
  }
}

}  // namespace

namespace {

// The evaluation sums the pieces by kind; the sum must be that of the terms slot by slot.
TEST(PieceTerms, SumByKindEqualsTheSumBySlot) {
  std::vector<const char*> fens(ProfilePositions, ProfilePositions + ProfilePositionCount);
  fens.insert(fens.end(), TestEvalPositions, TestEvalPositions + TestEvalPositionCount);
  // The hand-made cases add threatened pieces, outposts and a king in check to the positions from
  // play.
  for (const PieceCase& c : PieceCases) fens.push_back(c.fen);
  for (const char* fen : fens) {
    Position p = positionFrom(fen);
    Evaluation e;
    prepareEvaluation(e, p);
    prepareAttacks(e);
    for (int colour = White; colour <= Black; ++colour) {
      int bySlot = 0;
      // Each side has 16 slots. Dead slots are skipped before their type is looked at, and pawns
      // are left out because pieceTerms does not include them; the king stays in the sum.
      for (int slot = 0; slot < 16; ++slot)
        if (slotLive(p, colour, slot) && p.slotType[colour][slot] != Pawn) bySlot += pieceTerm(e, colour, slot);
      // Both sides of the comparison read the same prepared Evaluation, so a difference can only
      // come from how the pieces are gathered or scored by kind.
      EXPECT_EQ(pieceTerms(e, colour), bySlot) << "colour " << colour << ": " << fen;
    }
  }
}

}  // namespace
