/*
 * Tests the position code: reading FEN, move text, make and unmake, move generation, check codes
 * and the pseudo-legality test. A position keeps the same facts several ways, as slot lists, a
 * board of slot numbers, bitboards, reversed bitboards, material counts and keys, and
 * expectConsistent rebuilds the others from the slot lists to see that they agree. samePosition
 * instead compares two positions field by field, to show that unmakeMove restores what makeMove
 * changed. Most tests run a table of FEN texts through fromFen, which reads by the standard rules.
 * Squares run from a1 = 0 to h8 = 63, and a move code holds the target square above the low byte
 * and the mover's slot in the low four bits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "board/attack.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/tables.h"

namespace {

Position fromFen(const char* fen) {
  Position p;
  // EXPECT is used because ASSERT needs a function that returns nothing. A text that fails is
  // therefore reported, and the caller carries on with the default start position.
  EXPECT_EQ(setFromFen(p, fen), 0) << fen;
  return p;
}

// Rebuilds every derived field from the slot lists and compares.
void expectConsistent(const Position& p) {
  // First index colour, second piece type; type 0 gathers all pieces of the colour, which is why
  // each live slot sets two bits below.
  Bitboard bb[2][7] = {};
  int units[2] = {0, 0}, pawns[2] = {0, 0};
  // White to move starts from all ones and Black from zero, so passing the turn is the same as
  // inverting the whole key.
  std::uint64_t code = p.side == White ? ~std::uint64_t{0} : 0;
  std::uint32_t pawnCode = 0;
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 16; ++s) {
      // A captured piece keeps its square in the slot list, so a slot must be tested for life
      // before its square is used; otherwise a dead piece would be counted on a square that now
      // holds another.
      if (!slotLive(p, c, s)) continue;
      unsigned q = p.slotSquare[c][s], t = p.slotType[c][s];
      bb[c][0] |= SquareBit[q];
      bb[c][t] |= SquareBit[q];
      EXPECT_EQ(p.slotAt[q], static_cast<unsigned>(s));
      code ^= pieceKey(q, c, t);
      // PawnKey depends on the square and not on the colour, unlike pieceKey. Pawns are counted by
      // number, and the other pieces apart from the king by their material units.
      if (t == Pawn) ++pawns[c], pawnCode ^= PawnKey[q];
      else if (t != King) units[c] += MaterialUnits[t];
    }
  // Zero means no en passant square. That is unambiguous, since the field holds the square of a
  // pawn that has just made a double step, and such a pawn cannot stand on a1.
  if (p.epSquare) code ^= epKey(p.epSquare);
  code ^= castleKeys(p.castle);
  for (int c = 0; c < 2; ++c)
    for (int t = 0; t < 7; ++t) {
      EXPECT_EQ(p.pieceBB[c][t], bb[c][t]);
      Bitboard rev = 0;
      for (int q = 0; q < 64; ++q)
        if (bb[c][t] & SquareBit[q]) rev |= ReversedBit[q];
      EXPECT_EQ(p.reversedBB[c][t], rev);
    }
  for (int q = 0; q < 64; ++q)
    if (!((bb[0][0] | bb[1][0]) & SquareBit[q])) {
      // Slot numbers go from 0 to 15, so 32 marks an empty square and cannot be mistaken for a
      // slot; 0 would name the king.
      EXPECT_EQ(p.slotAt[q], 32u);
    }
  EXPECT_EQ(p.wmaterial, units[0]);
  EXPECT_EQ(p.bmaterial, units[1]);
  EXPECT_EQ(p.wpmaterial, pawns[0]);
  EXPECT_EQ(p.bpmaterial, pawns[1]);
  EXPECT_EQ(p.code, code);
  EXPECT_EQ(p.pawnCode, pawnCode);
}

// Compares whole slot arrays, dead slots included, so an unmake that revives the right piece but
// disturbs another slot's square or type is noticed as well.
bool samePosition(const Position& a, const Position& b) {
  return std::memcmp(a.pieceBB, b.pieceBB, sizeof a.pieceBB) == 0 &&
         std::memcmp(a.reversedBB, b.reversedBB, sizeof a.reversedBB) == 0 &&
         std::memcmp(a.slotSquare, b.slotSquare, sizeof a.slotSquare) == 0 &&
         std::memcmp(a.slotType, b.slotType, sizeof a.slotType) == 0 &&
         std::memcmp(a.slotAt, b.slotAt, sizeof a.slotAt) == 0 && a.wmaterial == b.wmaterial &&
         a.bmaterial == b.bmaterial && a.wpmaterial == b.wpmaterial && a.bpmaterial == b.bpmaterial &&
         a.castle == b.castle && a.epSquare == b.epSquare && a.code == b.code && a.pawnCode == b.pawnCode &&
         a.side == b.side;
}

TEST(Fen, StartPositionSlots) {
  Position p;
  // Slot order for the pieces: the king on e1, bishops c1 and f1, knights b1 and g1, rooks a1 and
  // h1, then the queen on d1. Pawns follow in slots 8 to 15 from file a to h, and Black's squares
  // are the same plus 56 for the pieces.
  const unsigned whiteSquares[8] = {4, 2, 5, 1, 6, 0, 7, 3};
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(p.slotSquare[White][s], whiteSquares[s]);
    EXPECT_EQ(p.slotSquare[Black][s], whiteSquares[s] + 56);
    EXPECT_EQ(p.slotSquare[White][8 + s], 8u + s);
    EXPECT_EQ(p.slotSquare[Black][8 + s], 48u + s);
  }
  EXPECT_EQ(p.wmaterial, 32);
  EXPECT_EQ(p.bmaterial, 32);
  EXPECT_EQ(p.castle, 15u);
  EXPECT_EQ(p.epSquare, 0u);
  expectConsistent(p);
}

TEST(Fen, EnPassantAndSide) {
  Position a = fromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  // The field holds the pawn's own square, not the target named in the FEN: e3 gives e4 = 28, and
  // e6 below gives e5 = 36. The reader keeps it here though no black pawn stands beside e4,
  // whereas makeMove would leave it 0.
  EXPECT_EQ(a.epSquare, 28u);
  EXPECT_EQ(a.side, 1u);
  Position b = fromFen("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6");
  EXPECT_EQ(b.epSquare, 36u);
  expectConsistent(b);
  // A pawn cannot have passed or left an occupied square: such a target is dropped, or the capture
  // would land on the piece there.
  EXPECT_EQ(fromFen("rnbqkbnr/pppp1ppp/8/4pP2/8/8/PPPPP1PP/RNBQKBNR w KQkq e6").epSquare, 36u);
  // Here a knight stands on the target e6 itself.
  EXPECT_EQ(fromFen("rnbqkb1r/pppp1ppp/4n3/4pP2/8/8/PPPPP1PP/RNBQKBNR w KQkq e6").epSquare, 0u);
  // The target is empty this time, but the queen on e7 occupies the square the pawn would have
  // come from.
  EXPECT_EQ(fromFen("rnb1kbnr/ppppqppp/8/4pP2/8/8/PPPPP1PP/RNBQKBNR w KQkq e6").epSquare, 0u);
  EXPECT_EQ(fromFen("rnbqkbnr/ppp1pppp/8/8/3pP3/4N3/PPPP1PPP/RNBQKB1R b KQkq e3").epSquare, 0u);
}

TEST(Fen, EmptyBoard) {
  Position p = fromFen("8/8/8/8/8/8/8/8 w - -");
  EXPECT_EQ(p.castle, 0u);
  EXPECT_EQ(p.epSquare, 0u);
  EXPECT_FALSE(slotLive(p, White, 0));
  EXPECT_FALSE(slotLive(p, Black, 0));
  // A board without kings is accepted. With White to move, no pieces, no rights and no en passant
  // square, nothing is mixed into the starting value of all ones.
  EXPECT_EQ(p.code, ~std::uint64_t{0});
}

TEST(Fen, ExtraPiecesAndCastlingRookSeats) {
  Position p = fromFen("4k3/8/8/8/8/8/PN6/NN2K3 w - -");
  // a2 pawn takes slot 8, the third knight the next extra slot.
  EXPECT_EQ(p.slotType[White][8], Pawn);
  EXPECT_EQ(p.slotType[White][9], Knight);
  Position r = fromFen("4k3/R7/8/8/8/8/8/R3K2R w KQ -");
  // The rook on a7 comes first in the text, yet the rooks on a1 and h1 must get slots 5 and 6,
  // where castling looks for them. The a7 rook (square 48) moves to slot 8, which is free as there
  // are no pawns.
  EXPECT_EQ(r.slotSquare[White][5], 0u);
  EXPECT_EQ(r.slotSquare[White][6], 7u);
  EXPECT_EQ(r.slotSquare[White][8], 48u);
  expectConsistent(r);
}

TEST(Fen, PawnColoursShareThePawnKey) {
  Position a = fromFen("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
  Position b = fromFen("4k3/8/8/3P4/4p3/8/8/4K3 w - -");
  // The two positions have pawns on the same squares with the colours exchanged: the pawn key
  // cannot tell them apart, but the full key must.
  EXPECT_EQ(a.pawnCode, b.pawnCode);
  EXPECT_NE(a.code, b.code);
}

TEST(Fen, MalformedTextIsRejectedAndLeavesPositionAlone) {
  const char* bad[] = {
      "",                                          // no placement end
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",  // no blank after the placement
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w",  // rank too long
      "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w",  // nine ranks
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x",  // no side letter
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNZ w",  // bad letter
      "k1K1K3/8/8/8/8/8/8/8 w",                          // two white kings
      "P3k3/8/8/8/8/8/8/4K3 w",                          // pawn on the last rank
      "4k3/8/8/8/8/QQQQQQQQ/QQQQQQQQ/4K3 w",             // more pieces than slots
  };
  for (const char* fen : bad) {
    Position p;
    // The default is the start position, where this slot holds 1. With 18 in it, a reader that
    // resets the position before it finds the error is caught too.
    p.slotSquare[White][3] = 18;  // any state that a rejected text must not touch
    Position before = p;
    EXPECT_EQ(setFromFen(p, fen), -1) << fen;
    EXPECT_EQ(std::memcmp(p.slotSquare, before.slotSquare, sizeof p.slotSquare), 0) << fen;
    EXPECT_EQ(p.code, before.code) << fen;
  }
}

TEST(Fen, RightsWithoutRookOrKingAtHomeAreDropped) {
  Position p = fromFen("r3k3/8/8/8/8/8/8/4K2R w KQkq -");
  EXPECT_EQ(p.castle, WhiteShort | BlackLong);
  Position q = fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3");
  EXPECT_EQ(q.epSquare, 0u);  // no pawn stands in front of e3 for this side to take
  // No king at all: the king slot's square is left over from the position before.
  Position k;
  ASSERT_EQ(k.slotSquare[White][0], 4u);
  ASSERT_EQ(setFromFen(k, "4k3/8/8/8/8/8/8/R6R w KQk -"), 0);
  // Square 4 is e1, so a reader that trusts the leftover square would see a king between two rooks
  // and grant K and Q. The k is dropped because h8 has no rook.
  EXPECT_EQ(k.castle, 0u);
  expectConsistent(k);
}

struct TextCase {
  const char* fen;
  const char* text;
  Move code;
};

// In 0x1C0C the target is 0x1C = 28, e4, and the mover is slot 12, the e-pawn. The low byte also
// carries the kind of move: 0x28 is an en passant capture by slot 8, and 0xD8 a queen promotion by
// slot 8. The same text d5e6 gives a plain code when a bishop makes the move, and a capital Q at
// the end is not read as a promotion.
TEST(Notation, TextToMoveAndBack) {
  const TextCase cases[] = {
      {StartFen, "e2e4", 0x1C0C},
      {StartFen, "g1f3", 0x1504},
      {StartFen, "e1g1", CastleShort},
      {"4k3/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", static_cast<Move>(60 << 8 | 0xD8)},
      {"4k3/4P3/8/8/8/8/8/4K3 w - -", "e7e8Q", static_cast<Move>(60 << 8 | 8)},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "d5e6", static_cast<Move>(44 << 8 | 0x28)},
      {"4k3/8/8/3Bp3/8/8/8/4K3 w - e6", "d5e6", static_cast<Move>(44 << 8 | 1)},
      // Castling texts only ask where the king stands, not who moves or holds rights.
      {"4k3/8/8/8/8/8/8/4RK2 w - -", "e1g1", static_cast<Move>(6 << 8 | 5)},
      {"4k3/8/8/8/8/8/8/5K2 w - -", "e1g1", static_cast<Move>(6 << 8)},
      {"4k3/8/8/8/8/8/8/4K3 w - -", "e8c8", CastleLong},
      {"4k3/8/8/8/8/8/8/4K3 b - -", "e1c1", CastleLong},
      {"4k3/8/8/8/8/8/8/4K3 w - -", "e2", NoMove},
  };
  for (const TextCase& c : cases) {
    Position p = fromFen(c.fen);
    Move m = 0;
    textToMove(p, c.text, m);
    EXPECT_EQ(m, c.code) << c.fen << " " << c.text;
  }
  struct BackCase {
    const char* fen;
    Move code;
    const char* text;
  } back[] = {
      {StartFen, 0x1C0C, "e2e4"},
      {StartFen, CastleLong, "e1c1"},
      {"4k3/4P3/8/8/8/8/8/4K3 w - -", static_cast<Move>(60 << 8 | 0x98), "e7e8n"},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", static_cast<Move>(44 << 8 | 0x28), "d5e6"},
      {"4k3/8/8/8/8/8/8/4K3 b - -", CastleLong, "e8c8"},
  };
  for (const BackCase& c : back) {
    Position q = fromFen(c.fen);
    char text[8] = "";
    moveToText(q, c.code, text);
    EXPECT_STREQ(text, c.text) << c.fen;
  }
  Position p;
  char buf[8] = "keep";
  // NoMove must write nothing, so the old content of the buffer has to survive; a caller cannot
  // count on getting an empty text.
  moveToText(p, NoMove, buf);
  EXPECT_STREQ(buf, "keep");
  moveToText(p, 0x1C0C, buf);
  EXPECT_STREQ(buf, "e2e4");
  // The castling codes name no squares. The same CastleShort reads e1g1 for White and e8g8 for
  // Black, so the text depends on the side to move.
  p.side = Black;
  moveToText(p, CastleShort, buf);
  EXPECT_STREQ(buf, "e8g8");
  Move m = 0;
  textToMove(p, "e2", m);
  EXPECT_EQ(m, NoMove);
}

struct MakeCase {
  const char* fen;
  const char* move;
  unsigned result;
};

// The result is a set of bits that can combine: h1h8 takes one castling rook with another and
// reports a capture and lost rights. Rights count as lost when the castling field really changes,
// so e1f1 without rights returns 0.
TEST(MakeMove, ResultBits) {
  const MakeCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h8", MoveCaptured | MoveRightsLost},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h5", MoveRightsLost},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", MoveCastled | MoveRightsLost},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", MoveRightsLost},
      {"rn2k3/1P6/8/8/8/8/8/4K3 w q -", "b7a8q", 149},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "d5e6", MoveCaptured | MovePawn},
      {StartFen, "g1f3", 0},
      {"r3k2r/8/8/8/8/8/8/R3Kq1R w KQkq -", "e1f1", MoveCaptured | MoveRightsLost},
      {"4k3/8/8/8/8/8/8/4K2R w - -", "e1f1", 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", MovePawn},
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", MoveCastled | MoveRightsLost},
  };
  for (const MakeCase& c : cases) {
    Position p = fromFen(c.fen);
    UndoRecord r;
    textToMove(p, c.move, r.move);
    // Asserted before the make, because makeMove is given moves that fit the position; a wrong
    // code would make the result below meaningless.
    ASSERT_TRUE(isPseudoLegal(p, r.move)) << c.fen << " " << c.move;
    EXPECT_EQ(makeMove(p, r), c.result) << c.fen << " " << c.move;
    expectConsistent(p);
  }
}

TEST(MakeMove, RightsAndCastlingSquares) {
  Position p = fromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  UndoRecord rook;
  textToMove(p, "h1h4", rook.move);
  makeMove(p, rook);
  // Moving the h1 rook costs White the short right alone; the unmake must bring it back, or the
  // castling that follows would not be pseudo-legal.
  EXPECT_EQ(p.castle, WhiteLong | BlackShort | BlackLong);
  unmakeMove(p, rook);
  UndoRecord castle;
  castle.move = CastleShort;
  ASSERT_TRUE(isPseudoLegal(p, castle.move));
  EXPECT_EQ(makeMove(p, castle), MoveCastled | MoveRightsLost);
  // Castling moves two slots at once: the king, slot 0, goes to g1 = 6 and the short-side rook,
  // slot 6, to f1 = 5. Black's long castling below puts them on c8 = 58 and d8 = 59, with the rook
  // in slot 5.
  EXPECT_EQ(p.slotSquare[White][0], 6u);
  EXPECT_EQ(p.slotSquare[White][6], 5u);
  EXPECT_EQ(p.castle, BlackShort | BlackLong);
  expectConsistent(p);
  UndoRecord black;
  black.move = CastleLong;
  ASSERT_TRUE(isPseudoLegal(p, black.move));
  makeMove(p, black);
  EXPECT_EQ(p.slotSquare[Black][0], 58u);
  EXPECT_EQ(p.slotSquare[Black][5], 59u);
  EXPECT_EQ(p.castle, 0u);
  expectConsistent(p);
  // Moves are taken back in the reverse order of making them, as each record fits just the
  // position its own move left.
  unmakeMove(p, black);
  unmakeMove(p, castle);
  EXPECT_TRUE(samePosition(p, fromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -")));
  // A captured piece keeps its slot, marked, and comes back with its own type.
  Position c = fromFen("4k3/8/8/8/8/8/8/Rn2K3 w - -");
  UndoRecord r;
  textToMove(c, "a1b1", r.move);
  EXPECT_EQ(makeMove(c, r), MoveCaptured);
  EXPECT_EQ(c.slotType[Black][3], Knight + EmptySlot);
  // The square stays in the dead slot, so unmakeMove can put the knight back on b1 once the mark
  // is taken off its type.
  EXPECT_EQ(c.slotSquare[Black][3], 1u);
  unmakeMove(c, r);
  EXPECT_EQ(c.slotType[Black][3], Knight);
  expectConsistent(c);
}

TEST(MakeMove, EnPassantSquareOnlyBesideAnEnemyPawn) {
  Position p;
  UndoRecord r;
  textToMove(p, "e2e4", r.move);
  makeMove(p, r);
  // No black pawn stands on d4 or f4, so nothing could capture and the field stays 0. Positions
  // that differ by a useless en passant square thus keep the same key.
  EXPECT_EQ(p.epSquare, 0u);
  Position q = fromFen("4k3/8/8/8/3p4/8/4P3/4K3 w - -");
  textToMove(q, "e2e4", r.move);
  std::uint64_t before = q.code;
  makeMove(q, r);
  EXPECT_EQ(q.epSquare, 28u);
  // The pawn's key leaves square 12 and enters 28, the en passant key joins because of the pawn on
  // d4, and the inversion passes the turn to Black.
  EXPECT_EQ(q.code, ~(before ^ pieceKey(12, White, Pawn) ^ pieceKey(28, White, Pawn) ^ epKey(28)));
  // Next to a4 = 24 in numbering lies h3 = 23, on the other edge of the board. The pawn there must
  // not count as a neighbour.
  Position h = fromFen("4k3/8/8/8/8/7p/P7/4K3 w - -");
  textToMove(h, "a2a4", r.move);
  makeMove(h, r);
  EXPECT_EQ(h.epSquare, 0u);
}

// Random games: every make keeps the representations in step and unmake restores all.
TEST(MakeMove, RandomWalksRestoreEveryField) {
  struct Start {
    const char* fen;
    bool chess960;
  };
  const Start starts[] = {{StartFen, false},
                          {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
                          {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false},
                          {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
                          // Chess960: king and rook swapping, a rook on the king's destination, a king castling in place.
                          {"1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w KQkq - 0 1", true},
                          {"rk4r1/8/8/8/8/8/8/RK4R1 w GAga - 0 1", true},
                          {"nrbbqknr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKNR w HBhb - 0 1", true}};
  // A fixed seed replays the same games on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const Start& start : starts)
    for (int game = 0; game < 20; ++game) {
      Position p;
      ASSERT_EQ(setFromFen(p, start.fen, start.chess960), 0) << start.fen;
      UndoRecord records[80];
      Position saved[80];
      int ply = 0;
      for (; ply < 80; ++ply) {
        Move list[MaxMoves];
        int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
        Move legal[MaxMoves];
        int k = 0;
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(isPseudoLegal(p, list[i])) << std::hex << list[i];
          UndoRecord r;
          r.move = list[i];
          makeMove(p, r);
          // After makeMove the turn has passed, so side ^ 1 is the player who just moved; a move
          // that leaves that king in check is not legal and is left out of the draw.
          if (!inCheck(p, static_cast<int>(p.side) ^ 1)) legal[k++] = list[i];
          unmakeMove(p, r);
        }
        // No legal move means mate or stalemate. The game ends here with ply equal to the number
        // of moves made, which the unwinding loop relies on.
        if (k == 0) break;
        // Saved before the move at the same index is made, so saved[ply] is exactly what unmaking
        // records[ply] must give back. A game that stops at ply 5 unwinds the moves 4 down to 0.
        saved[ply] = p;
        records[ply].move = legal[rng() % k];
        makeMove(p, records[ply]);
        expectConsistent(p);
      }
      while (ply-- > 0) {
        unmakeMove(p, records[ply]);
        EXPECT_TRUE(samePosition(p, saved[ply]));
      }
    }
}

TEST(MoveGen, StartPositionOrder) {
  Position p;
  Move list[MaxMoves];
  EXPECT_EQ(generateCaptures(p, list), 0);
  // Sixteen pawn moves come first, then four knight moves, which is why the knights are looked up
  // from index 16. The order itself is part of the test: a generator that yields the same moves in
  // another order fails.
  ASSERT_EQ(generateQuiets(p, list), 20);
  char buf[8];
  const char* expected[] = {"a2a3", "a2a4", "b2b3", "b2b4"};
  for (int i = 0; i < 4; ++i) {
    moveToText(p, list[i], buf);
    EXPECT_STREQ(buf, expected[i]);
  }
  const char* knights[] = {"b1a3", "b1c3", "g1f3", "g1h3"};
  for (int i = 0; i < 4; ++i) {
    moveToText(p, list[16 + i], buf);
    EXPECT_STREQ(buf, knights[i]);
  }
}

// Rook directions W, E, S, N; then bishop directions, in one order for captures and another for quiet moves.
TEST(MoveGen, SlidingAndKingOrder) {
  // The king also changes place: its captures come before the queen's, while its quiet moves come
  // after them. Each expected text ends with a blank, because the loop below adds one after every
  // move.
  struct Case {
    const char* fen;
    bool captures;
    const char* moves;
  } cases[] = {
      {"4k3/8/8/8/3Q4/8/8/4K3 w - -", false,
       "d4c4 d4b4 d4a4 d4e4 d4f4 d4g4 d4h4 d4d3 d4d2 d4d1 d4d5 d4d6 d4d7 d4d8 "
       "d4c5 d4b6 d4a7 d4e3 d4f2 d4g1 d4e5 d4f6 d4g7 d4h8 d4c3 d4b2 d4a1 e1e2 e1f2 e1d2 e1f1 e1d1 "},
      {"4k3/3p2p1/1p6/8/p2Q2p1/8/1n1n1n2/4K3 w - -", true,
       "e1f2 e1d2 d4a4 d4g4 d4d2 d4d7 d4f2 d4b6 d4b2 d4g7 "},
  };
  for (const Case& c : cases) {
    Position p = fromFen(c.fen);
    Move list[MaxMoves];
    const int n = c.captures ? generateCaptures(p, list) : generateQuiets(p, list);
    std::string text;
    for (int i = 0; i < n; ++i) {
      char buf[8];
      moveToText(p, list[i], buf);
      text += std::string(buf) + " ";
    }
    EXPECT_EQ(text, c.moves) << c.fen;
  }
}

TEST(MoveGen, PromotionCapturesBothSides) {
  Position p = fromFen("1r1rk3/2P5/8/8/8/8/8/4K3 w - -");
  Move list[MaxMoves];
  // Three target squares with four pieces each: c7 takes on b8 and d8, and the plain step to c8
  // counts here as well, so promotions without capture come from the capture generator.
  EXPECT_EQ(generateCaptures(p, list), 12);
  // The first move promotes to a queen with slot 8, the white pawn's slot.
  EXPECT_EQ(moveLow(list[0]), 0xD8u);
}

TEST(Attack, CheckCodesAndEvasions) {
  Position p = fromFen("4k3/8/8/8/8/8/8/r3K3 w - -");
  // The code tells what kind of piece gives check and from which side: 3 is a rook to the left of
  // the king.
  EXPECT_EQ(inCheck(p, White), 3);
  Position n = fromFen("4k3/8/8/8/8/3n4/8/r3K3 w - -");
  // Both the knight on d3 and the rook on a1 give check, but one code is returned and it names the
  // knight.
  EXPECT_EQ(inCheck(n, White), 2);
  Position d = fromFen("4k3/8/8/8/1b6/8/8/4K3 w - -");
  EXPECT_EQ(inCheck(d, White), 6);
}

TEST(Attack, EvasionsAreTheFilteredGenerators) {
  struct Case {
    const char* fen;
    int code;
  } cases[] = {
      {"4k3/8/8/8/8/8/3B4/r3K2R w K -", 3},            // rook on the rank, from the left
      {"4k3/8/8/8/8/8/4B3/3RK2r w - -", 4},            // from the right
      {"4k3/8/8/8/1b6/8/2P5/3NK3 w - -", 6},           // bishop from above
      {"4k3/8/8/8/8/3n4/8/r3K2R w K -", 2},            // knight and rook: the knight counts
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3", 1},            // pawn check, taken en passant
      {"4k3/8/8/8/8/8/3p4/2Q1K3 w - -", 1},
  };
  for (const Case& c : cases) {
    Position p = fromFen(c.fen);
    ASSERT_EQ(inCheck(p, static_cast<int>(p.side)), c.code) << c.fen;
    // The squares on which a move by a piece other than the king can meet the check, by taking the
    // checker or stepping between.
    const Bitboard targets = evasionTargets(p, c.code);
    for (int quiet = 0; quiet < 2; ++quiet) {
      Move all[MaxMoves], evasions[MaxMoves], expected[MaxMoves];
      const int n = quiet ? generateQuiets(p, all) : generateCaptures(p, all);
      const int k = quiet ? generateQuietEvasions(p, evasions, c.code) : generateCaptureEvasions(p, evasions, c.code);
      int e = 0;
      for (int i = 0; i < n; ++i) {
        const unsigned lo = moveLow(all[i]);
        // Two kinds of move are kept whatever their target. The king (low byte 0) leaves the line
        // rather than blocking it, and an en passant capture removes a pawn that is not on the
        // target: e4xd3 takes the checking pawn on d4.
        if (lo == 0 || (!quiet && (lo & 0x30) == EnPassantFlag) || (targets & SquareBit[moveTo(all[i])]))
          expected[e++] = all[i];
      }
      ASSERT_EQ(k, e) << c.fen << " quiet " << quiet;
      // Compared index by index, so the evasion generators must keep the order of the full ones
      // and not merely the same moves.
      for (int i = 0; i < k; ++i) EXPECT_EQ(evasions[i], expected[i]) << c.fen << " " << i;
    }
    // Every legal move survives the filters.
    Move list[MaxMoves], evasions[MaxMoves];
    // Code 0 means no check, so this list is unfiltered even though the king is attacked. Any move
    // in it that keeps the king safe must turn up among the evasions too.
    const int n = generateMoves(p, list, 0);
    const int k = generateMoves(p, evasions, c.code);
    for (int i = 0; i < n; ++i) {
      if (!keepsKingSafe(p, list[i])) continue;
      bool found = false;
      for (int j = 0; j < k; ++j) found = found || evasions[j] == list[i];
      EXPECT_TRUE(found) << c.fen << " " << std::hex << list[i];
    }
  }
  // The checking knight's capture is generated and kept even with a rook checking too.
  Position d = fromFen("4k3/8/8/8/8/3n4/4Q3/r3K3 w - -");
  Move list[MaxMoves];
  const int n = generateCaptureEvasions(d, list, inCheck(d, White));
  bool takesKnight = false;
  // Square 19 is d3. After the queen takes there the rook still gives check, so the evasion list
  // may hold illegal moves and needs a legality test afterwards.
  for (int i = 0; i < n; ++i) takesKnight = takesKnight || moveTo(list[i]) == 19;
  EXPECT_TRUE(takesKnight);
}

TEST(PseudoLegal, CodesAgainstThePosition) {
  struct Case {
    const char* fen;
    // The target square stands above the slot: 0x3B07 moves slot 7, the queen, to 59 = d8. Slots
    // depend on the position, so a lone e2 pawn is slot 8 in 0x1C08, while in the start position
    // the same pawn is slot 12.
    Move code;
    bool legal;
  } cases[] = {
      {StartFen, 0x1C0C, true},                                   // e2e4
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", 0x1C08, false},           // double step through a piece
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", 0x1C08, false},           // onto a piece
      {"4k3/8/8/8/8/3n4/4P3/4K3 w - -", 0x1308, true},            // pawn takes d3
      {"4k3/8/8/8/8/3N4/4P3/4K3 w - -", 0x1308, false},           // not its own piece
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", 0x1308, false},             // no diagonal step onto an empty square
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", 0x2C28, true},            // d5xe6 e.p.
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - -", 0x2C28, false},            // no e.p. square
      {"4k3/8/8/3P1p2/8/8/8/4K3 w - f6", 0x2D28, false},          // e.p. pawn not beside
      {"k7/4P3/8/8/8/8/8/4K3 w - -", 0x3CD8, true},               // e8=Q
      {"k7/4P3/8/8/8/8/8/4K3 w - -", 0x3C58, false},              // promotes to a pawn
      {"3qk3/4P3/8/8/8/8/8/4K3 w - -", 0x3BB8, true},             // exd8=R
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", CastleLong, true},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", static_cast<Move>(0x0140), false},  // castling code with a square
      {"4k3/8/8/8/8/8/8/R3K2R w Q -", CastleShort, false},        // no right
      {"4k3/8/8/8/8/8/8/R2QK2R w KQ -", 0x3B07, true},            // Qd1-d8: the queen's slot
      {"4k3/8/8/8/8/8/8/R2QK2R w KQ -", 0x2707, true},            // Qd1-h5
      {"4k3/8/8/8/8/8/8/R2QK2R w KQ -", 0x1207, false},           // c3: no line
      {"4k3/8/8/8/8/3P4/8/R2QK2R w KQ -", 0x3B07, false},         // blocked
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", 0x0705, false},            // onto its own rook
      {"4k3/8/8/8/8/8/8/4K2R w K -", 0x3706, true},               // Rh1-h7
      {"4k3/8/8/8/8/8/8/4K2R w K -", 0x0606, true},               // Rh1-g1
      {"4k3/8/8/8/8/8/8/4K2R w K -", 0x0306, false},              // through the king
      {"4k3/8/8/8/8/8/8/4K2R w K -", 0x0600, false},              // king two squares
      {"4k3/8/8/8/8/8/8/4K2R w K -", 0x0D00, true},               // Ke1-f2
      {"4k3/8/8/8/8/8/8/4K2R w K -", 0x0D06, false},              // no rook line
      {"4k3/8/8/8/8/8/8/4K2R w K -", static_cast<Move>(0x3706 | 0x4000), false},  // square beyond the board
      {"4k3/8/8/8/8/8/8/1N2K3 w - -", 0x1003, true},              // Nb1-a3
      {"4k3/8/8/8/8/8/8/1N2K3 w - -", 0x1103, false},             // no knight step
      {"4k3/4p3/8/8/8/8/8/4K3 b - -", 0x2408, true},              // e7e5 for Black
      {"4k3/4p3/8/8/8/8/8/4K3 b - -", 0x1C08, false},             // three squares
  };
  for (const Case& c : cases) {
    Position p = fromFen(c.fen);
    EXPECT_EQ(isPseudoLegal(p, c.code) != 0, c.legal) << c.fen << " " << std::hex << c.code;
  }
}

TEST(PseudoLegal, RejectsBlockedEmptyAndNoMove) {
  Position p;
  EXPECT_FALSE(isPseudoLegal(p, NoMove));
  EXPECT_FALSE(isPseudoLegal(p, static_cast<Move>(20 << 8 | 2)));  // c1 bishop blocked by d2
  EXPECT_FALSE(isPseudoLegal(p, static_cast<Move>(20 << 8 | 8 | PromotionFlag | 0x20)));  // promotes to a king
  Position q = fromFen("4k3/8/8/8/8/8/8/2B1K3 w - -");
  // Square 47 is h6, at the end of the open diagonal from c1. The lone bishop takes slot 1, which
  // leaves slot 2 empty for the next check.
  EXPECT_TRUE(isPseudoLegal(q, static_cast<Move>(47 << 8 | 1)));
  EXPECT_FALSE(isPseudoLegal(q, static_cast<Move>(47 << 8 | 2)));  // empty slot
  EXPECT_FALSE(isPseudoLegal(q, CastleShort));
}

TEST(Castling, NotThroughCheckOrPieces) {
  Position attacked = fromFen("4k3/8/8/8/8/8/5r2/R3K2R w KQ -");
  Move list[MaxMoves];
  int n = generateQuiets(attacked, list);
  // The rook on f2 does not check the king but attacks f1, which the king would cross on its way
  // to g1.
  for (int i = 0; i < n; ++i) EXPECT_NE(list[i], CastleShort);
  Position blocked = fromFen("4k3/8/8/8/8/8/8/RN2K2R w KQ -");
  n = generateQuiets(blocked, list);
  int castles = 0;
  for (int i = 0; i < n; ++i) castles += list[i] == CastleShort || list[i] == CastleLong;
  // The knight on b1 stands between rook and king and rules out long castling, although the king
  // itself would not cross b1. The short one must remain, so exactly one is found.
  EXPECT_EQ(castles, 1);
}

}  // namespace
