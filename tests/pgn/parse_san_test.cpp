#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/move.h"
#include "pgn/pgn_reader.h"
#include "pgn_test_util.h"

namespace {

struct SanCase {
  const char* fen;
  const char* san;
  int code;
  const char* expected;  // coordinate text when code is 0
};

// Knights on b1 and f1 (slots 3, 4); on g5 and g1 (slots 3, 4); on b3, b1 and f1 (slots 3, 4, 8).
constexpr const char* FileKnights = "4k3/8/8/8/8/8/8/1N2KN2 w - -";
constexpr const char* RankKnights = "4k3/8/8/6N1/8/8/8/4K1N1 w - -";
constexpr const char* ThreeKnights = "4k3/8/8/8/8/1N6/8/1N2KN2 w - -";
// The e2 knight (slot 3) is pinned by the rook; the d1 knight (slot 4) is free.
constexpr const char* PinnedFirst = "4k3/4r3/8/8/8/8/4N3/3NK3 w - -";
// The same with the king in check from h4: neither knight's move to c3 is legal.
constexpr const char* PinnedAndChecked = "4k3/4r3/8/8/7b/8/4N3/3NK3 w - -";
constexpr const char* Promotion = "1n2k3/P7/8/8/8/8/8/4K3 w - -";
constexpr const char* BlackPromotion = "4k3/8/8/8/8/8/p7/1N2K3 b - -";
constexpr const char* EnPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6";
constexpr const char* Castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
constexpr const char* NoRights = "r3k2r/8/8/8/8/8/8/R3K2R w - -";
constexpr const char* BlackCastles = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";
// A second queen on e5 sits in extra slot 8, before the e2 pawn in slot 9.
constexpr const char* QueenInPawnSlot = "4k3/8/Q7/4Q3/8/8/4P3/4K3 w - -";

const SanCase Cases[] = {
    {StartFen, "e4", 0, "e2e4"},
    {StartFen, "e3", 0, "e2e3"},
    {StartFen, "Nf3", 0, "g1f3"},
    {StartFen, "Nc3+", 0, "b1c3"},
    {StartFen, "b3", 0, "b2b3"},  // lower-case b is a pawn
    {StartFen, "e5", -1, ""},
    {StartFen, "exd3", -1, ""},
    {StartFen, "Ke2", -1, ""},
    {StartFen, "Bb3", -1, ""},
    {StartFen, "O-O", 1, ""},
    {StartFen, "O-O-O", 1, ""},
    // Each piece letter names its own type.
    {Castles, "Rd1", 0, "a1d1"},
    {Castles, "Rhf1", 0, "h1f1"},
    {Castles, "Kd2", 0, "e1d2"},
    {Castles, "Bd2", -1, ""},
    {"4k3/8/8/8/8/8/8/2B1K3 w - -", "Bg5", 0, "c1g5"},
    {"4k3/8/8/8/8/8/8/2B1K3 w - -", "Ng5", -1, ""},
    // Disambiguation by file, by rank and by both; without it the first slot wins.
    {FileKnights, "Nd2", 0, "b1d2"},
    {FileKnights, "Nbd2", 0, "b1d2"},
    {FileKnights, "Nfd2", 0, "f1d2"},
    {FileKnights, "Nfxd2+", 0, "f1d2"},
    {FileKnights, "Ncd2", -1, ""},
    {FileKnights, "N9d2", -1, ""},
    {RankKnights, "Nf3", 0, "g5f3"},
    {RankKnights, "N1f3", 0, "g1f3"},
    {RankKnights, "N5f3", 0, "g5f3"},
    {RankKnights, "N3f3", -1, ""},
    {ThreeKnights, "Nd2", 0, "b3d2"},
    {ThreeKnights, "Nbd2", 0, "b3d2"},
    {ThreeKnights, "N1d2", 0, "b1d2"},
    {ThreeKnights, "Nb1d2", 0, "b1d2"},
    {ThreeKnights, "Nb3d2", 0, "b3d2"},
    {ThreeKnights, "Nf1d2", 0, "f1d2"},
    {ThreeKnights, "Nf3d2", -1, ""},
    {ThreeKnights, "Nb1xd2#", 0, "b1d2"},
    {ThreeKnights, "Nb1d2d", -1, ""},
    // The pinned knight comes first in slot order, but the move is the free one's; when neither
    // may move, the first that can is taken (and the game reader rejects the move).
    {PinnedFirst, "Nc3", 0, "d1c3"},
    {PinnedFirst, "Ndc3", 0, "d1c3"},
    {PinnedFirst, "Nec3", 0, "e2c3"},
    {PinnedAndChecked, "Nc3", 0, "e2c3"},
    // Promotions with and without '=', captures, and a king as a promotion piece.
    {Promotion, "a8=Q", 0, "a7a8q"},
    {Promotion, "a8Q", 0, "a7a8q"},
    {Promotion, "axb8=N", 0, "a7b8n"},
    {Promotion, "ab8R+", 0, "a7b8r"},
    {Promotion, "a8=B", 0, "a7a8b"},
    {Promotion, "a8=K", -1, ""},
    {Promotion, "a8", -1, ""},
    {Promotion, "a8=", -1, ""},
    {Promotion, "a7=Q", -1, ""},
    {BlackPromotion, "axb1=Q", 0, "a2b1q"},
    {BlackPromotion, "a1N", 0, "a2a1n"},
    // En passant is recognised by a capture onto an empty square.
    {EnPassant, "exd6", 0, "e5d6"},
    {EnPassant, "ed6", 0, "e5d6"},
    {EnPassant, "exf6", -1, ""},
    {EnPassant, "e6", 0, "e5e6"},
    // Castling in the three spellings, both sides.
    {Castles, "O-O", 0, "e1g1"},
    {Castles, "0-0", 0, "e1g1"},
    {Castles, "o-o", 0, "e1g1"},
    {Castles, "O-O+", 0, "e1g1"},
    {Castles, "O-O-O", 0, "e1c1"},
    {Castles, "0-0-0", 0, "e1c1"},
    {Castles, "o-o-o#", 0, "e1c1"},
    {BlackCastles, "O-O", 0, "e8g8"},
    {BlackCastles, "0-0-0", 0, "e8c8"},
    {NoRights, "O-O", 1, ""},
    {NoRights, "0-0-0", 1, ""},
    {Castles, "O-O-O-O", -3, ""},
    // A promoted piece in a pawn slot does not take over a pawn move on its file.
    {QueenInPawnSlot, "e3", 0, "e2e3"},
    {QueenInPawnSlot, "e4", 0, "e2e4"},
    {QueenInPawnSlot, "Qe3", 0, "e5e3"},
    // Text that names no move gets an answer and reads nothing outside it.
    {StartFen, "", -3, ""},
    {StartFen, "+", -3, ""},
    {StartFen, "xx", -3, ""},
    {StartFen, "Z4", -3, ""},
    {StartFen, "i4", -3, ""},
    {StartFen, "\xff\xfe", -3, ""},
    {StartFen, "...", -3, ""},
    {StartFen, "$1", -3, ""},
    {StartFen, "e", -1, ""},
    {StartFen, "e9", -1, ""},
    {StartFen, "e=Q", -1, ""},
    {StartFen, "=Q", -3, ""},
    {StartFen, "N", -1, ""},
    {StartFen, "Nf", -1, ""},
    {StartFen, "Nz9", -1, ""},
    {StartFen, "Ng1f3f3", -1, ""},
    {StartFen, "e4!", -1, ""},
    {StartFen, "Nf3?!", -1, ""},
    {StartFen, "Nf3++++++++++++++++++++++++++++++++++++++++", 0, "g1f3"},
    {StartFen, "Nf3aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", -1, ""},
};

TEST(ParseSan, ReadsEveryFormAndRejectsTheRest) {
  for (const SanCase& c : Cases) {
    SCOPED_TRACE(std::string(c.fen) + " : " + c.san);
    Position position;
    ASSERT_EQ(setFromFen(position, c.fen), 0);
    const std::uint64_t before = position.code;
    Move move = NoMove;
    EXPECT_EQ(parseSan(position, c.san, move), c.code);
    EXPECT_EQ(position.code, before);
    if (c.code == 0) {
      char text[8] = "";
      moveToText(position, move, text);
      EXPECT_STREQ(text, c.expected);
    }
  }
}

TEST(ParseSan, EncodesPromotionAndEnPassantBits) {
  Position position;
  setFromFen(position, Promotion);
  Move move = NoMove;
  ASSERT_EQ(parseSan(position, "a8=Q", move), 0);
  EXPECT_EQ(move, (56 << 8) | 0xD0 | 8);
  ASSERT_EQ(parseSan(position, "axb8=N", move), 0);
  EXPECT_EQ(move, (57 << 8) | 0x90 | 8);
  setFromFen(position, EnPassant);
  ASSERT_EQ(parseSan(position, "exd6", move), 0);
  EXPECT_EQ(move, (43 << 8) | EnPassantFlag | 8);
  setFromFen(position, Castles);
  ASSERT_EQ(parseSan(position, "0-0", move), 0);
  EXPECT_EQ(move, CastleShort);
  ASSERT_EQ(parseSan(position, "o-o-o", move), 0);
  EXPECT_EQ(move, CastleLong);
}

TEST(ParseSan, EveryFormOfEveryLegalMoveReadsBackAsThatMove) {
  // Random games from positions rich in castling, en passant and promotions; the promoted pieces stay in pawn slots.
  const char* starts[] = {StartFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                          "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"};
  std::mt19937 random(20261222);
  for (const char* fen : starts) {
    for (int game = 0; game < 6; ++game) {
      Position position;
      ASSERT_EQ(setFromFen(position, fen), 0);
      for (int ply = 0; ply < 120; ++ply) {
        const std::vector<Move> moves = legalMoves(position);
        if (moves.empty()) break;
        for (Move m : moves) {
          for (const std::string& san : sanForms(position, m)) {
            Move read = NoMove;
            EXPECT_EQ(parseSan(position, san.c_str(), read), 0) << fen << " ply " << ply << ": " << san;
            EXPECT_EQ(read, m) << fen << " ply " << ply << ": " << san;
          }
        }
        if (::testing::Test::HasFailure()) return;
        UndoRecord record{};
        record.move = moves[random() % moves.size()];
        makeMove(position, record);
      }
    }
  }
}

}  // namespace
