#pragma once
// The generator's small board: up to six men with colours, types and squares,
// the side to move and the en passant square, with legal moves forward and
// the moves that can lead into a position backward.

#include <cstdint>
#include <string>
#include <vector>

#include "egtb/material_index.h"

// Man types of the generator (the tablebases' order): pawn, knight, bishop, rook, queen, king.
constexpr int GenPawn = 0;
constexpr int GenKnight = 1;
constexpr int GenBishop = 2;
constexpr int GenRook = 3;
constexpr int GenQueen = 4;
constexpr int GenKing = 5;
constexpr int GenMaxMen = 6;

struct GenBoard {
  int men = 0;
  int colour[GenMaxMen] = {};
  int type[GenMaxMen] = {};
  int square[GenMaxMen] = {};
  int side = 0;
  int ep = EgtbNoEnPassant;  // square passed over by the pawn that just made a double step
};

// Signed class numbers (as the material index gives them) by men counts
// packed two bits each; counts above three have no class.
class GenClassMap {
 public:
  GenClassMap();
  int lookup(const int counts[10]) const;

 private:
  std::vector<std::int16_t> number_;
};

// Where a position stands in the tables: class (0: bare kings or no class),
// the table side and the number.
struct GenSlot {
  int classNumber = 0;
  int side = 0;
  std::uint32_t index = 0;
};

// The men of a class in table colours: kings first, then White's men and Black's men by type.
GenBoard genBoardOfClass(int classNumber);

bool genAttacked(const GenBoard& board, int square, int byColour);
int genKingSquare(const GenBoard& board, int colour);
// Kings apart, pawns on ranks 2 to 7, distinct squares, the side not to move not in check.
bool genLegal(const GenBoard& board);

// The table slot of a position, as the engine's probe finds it. With
// `foldSymmetric` false a symmetric class keeps its Black-to-move side 1.
GenSlot genSlotOf(const GenBoard& board, const GenClassMap& classes, bool foldSymmetric = true);
// The slot shared by all symmetric images of the position: the least number
// among them, which differs from genSlotOf only for pawnless positions with
// both kings on one long diagonal.
GenSlot genCanonicalSlotOf(const GenBoard& board, const GenClassMap& classes, bool foldSymmetric = true);

// Legal moves: each child position, and whether it left the class (capture or promotion).
struct GenChild {
  GenBoard board;
  bool converts;
};
int genChildren(const GenBoard& board, GenChild* out);  // at most 256

// Positions with the other side to move that reach `board` by one legal
// move inside the class (no capture, no promotion), en passant variants included.
int genParents(const GenBoard& board, GenBoard* out);  // at most 512

// En passant variants of a position: for each pawn of the side not to move
// that may just have made a double step beside a pawn of the side to move.
int genEnPassantVariants(const GenBoard& board, GenBoard* out);  // at most 4

// FEN of a position (board, side to move, no castling, en passant square).
std::string genFen(const GenBoard& board);

// Compact code of a position of at most five men: the squares in man order,
// the first most significant, then the en passant pawn's number among the
// side not to move's pawns (0 none), so that codes order as the men are placed.
std::uint32_t genEncode(const GenBoard& board);
void genDecode(std::uint32_t code, GenBoard& board);
