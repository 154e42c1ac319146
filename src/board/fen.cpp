#include "board/keys.h"
#include "board/move.h"
#include "board/position.h"
#include "board/tables.h"

// setFromFen starts by copying its target, not by default-constructing a Position, so this does
// not recurse.
Position::Position() { setFromFen(*this, StartFen); }

namespace {

void placeBit(Position& p, int colour, unsigned type, int square) {
  p.pieceBB[colour][0] |= SquareBit[square];
  p.pieceBB[colour][type] |= SquareBit[square];
  p.reversedBB[colour][0] |= ReversedBit[square];
  p.reversedBB[colour][type] |= ReversedBit[square];
}

unsigned typeOfLetter(char c) {
  // Setting bit 32 folds capitals into small letters; 0 tells the caller to reject the text.
  switch (c | 32) {
    case 'k': return King;
    case 'q': return Queen;
    case 'r': return Rook;
    case 'b': return Bishop;
    case 'n': return Knight;
    case 'p': return Pawn;
    default: return 0;
  }
}

// The slot a newly placed piece takes, or 16 when the side has no room left.
int chooseSlot(const Position& p, int colour, unsigned type, int& nextExtra) {
  // Slots are fixed by type: 0 king, 1-2 bishops, 3-4 knights, 5-6 rooks, 7 queen. Pawns and
  // surplus pieces share 8-15.
  auto freeOr = [&](int a, int b) {
    if (!slotLive(p, colour, a)) return a;
    if (b >= 0 && !slotLive(p, colour, b)) return b;
    return -1;
  };
  int slot = -1;
  switch (type) {
    case King: return 0;
    case Bishop: slot = freeOr(1, 2); break;
    case Knight: slot = freeOr(3, 4); break;
    case Rook: slot = freeOr(5, 6); break;
    case Queen: slot = freeOr(7, -1); break;
    default: break;
  }
  if (slot >= 0) return slot;
  // Eight pawns and a second queen need nine extra slots, so the last of them gets 16 and the text
  // is rejected.
  return nextExtra < 16 ? nextExtra++ : 16;
}

constexpr unsigned HomeKing[2] = {4, 60};
constexpr unsigned HomeRook[4] = {7, 0, 63, 56};

// Moves the rook on `corner` into `rookSlot`, as castling requires. False when no rook is there.
bool seatCastlingRook(Position& p, int colour, int rookSlot, unsigned corner) {
  if (slotLive(p, colour, rookSlot) && p.slotType[colour][rookSlot] == Rook &&
      p.slotSquare[colour][rookSlot] == corner)
    return true;
  for (int s = 0; s < 16; ++s) {
    if (s == rookSlot || p.slotType[colour][s] != Rook || p.slotSquare[colour][s] != corner) continue;
    // A lone white rook on h1 was given slot 5, but short castling wants it in slot 6; that slot
    // is free, so the rook just moves over.
    if (!slotLive(p, colour, rookSlot)) {
      p.slotType[colour][rookSlot] = Rook;
      p.slotSquare[colour][rookSlot] = corner;
      p.slotType[colour][s] = EmptySlot;
    } else {
      // Rooks on d5 and a1 were read in that order into slots 5 and 6. For the long right they
      // trade places, so that a1 ends up in slot 5.
      p.slotSquare[colour][s] = p.slotSquare[colour][rookSlot];
      p.slotSquare[colour][rookSlot] = corner;
      // Only rooks occupy rook slots here, so both sides of the exchange are rooks.
      p.slotType[colour][s] = p.slotType[colour][rookSlot];
      p.slotType[colour][rookSlot] = Rook;
    }
    return true;
  }
  return false;
}

// The classic field: a run of blanks and KQkq; a right whose king or rook is
// not at home cannot be exercised and is dropped.
void readClassicRights(Position& p, const char*& t) {
  p.castle = 0;
  for (;; ++t) {
    if (*t == ' ') continue;
    if (*t == 'K') p.castle |= WhiteShort;
    else if (*t == 'Q') p.castle |= WhiteLong;
    else if (*t == 'k') p.castle |= BlackShort;
    else if (*t == 'q') p.castle |= BlackLong;
    else break;
  }
  for (int colour = 0; colour < 2; ++colour) {
    p.castleKingFrom[colour] = HomeKing[colour];
    for (bool shortSide : {true, false}) p.castleRookFrom[castleIndex(colour, shortSide)] = HomeRook[castleIndex(colour, shortSide)];
  }
}

// The rook of `colour` for a right on the side of `king`: the outermost one, or
// the one on file `file`. -1 when there is none.
int castlingRookSquare(const Position& p, int colour, int king, bool shortSide, int file) {
  const Bitboard rooks = p.pieceBB[colour][Rook];
  const int rankBase = king & 56;
  if (file >= 0) return (rooks & SquareBit[rankBase + file]) ? rankBase + file : -1;
  for (int f = shortSide ? 7 : 0; f != fileOf(king); f += shortSide ? -1 : 1)
    if (rooks & SquareBit[rankBase + f]) return rankBase + f;
  return -1;
}

// Chess960: one word of KQkq and file letters, or '-'. A right without a rook
// beside its king on the back rank cannot be exercised and is dropped.
int readChess960Rights(Position& p, const char*& t) {
  p.castle = 0;
  while (*t == ' ') ++t;
  if (*t == '-') {
    ++t;
    return 0;
  }
  for (; *t && *t != ' '; ++t) {
    const char c = *t;
    const int colour = (c >= 'a') ? Black : White;
    const char letter = static_cast<char>(c | 32);
    if (letter != 'k' && letter != 'q' && (letter < 'a' || letter > 'h')) return -1;
    if (!slotLive(p, colour, 0)) continue;
    const int king = static_cast<int>(p.slotSquare[colour][0]);
    if (rankOf(king) != (colour == White ? 0 : 7)) continue;
    const int file = (letter == 'k' || letter == 'q') ? -1 : letter - 'a';
    if (file == fileOf(king)) continue;
    const bool shortSide = file < 0 ? letter == 'k' : file > fileOf(king);
    const int rook = castlingRookSquare(p, colour, king, shortSide, file);
    if (rook < 0) continue;
    const int index = castleIndex(colour, shortSide);
    p.castle |= 1u << index;
    p.castleKingFrom[colour] = static_cast<unsigned>(king);
    p.castleRookFrom[index] = static_cast<unsigned>(rook);
  }
  return 0;
}

// The squares of one rank from a to b, both included.
Bitboard rankSpan(unsigned a, unsigned b) {
  const unsigned lo = a < b ? a : b, hi = a < b ? b : a;
  return (SquareBit[hi] << 1) - SquareBit[lo];  // for h8 the shift gives 0, and the difference still holds
}

// Seats each held right's rook in its slot and derives the squares castling
// needs; a right whose rook cannot be seated is dropped. Unheld rights get the
// standard squares, so that no stale set-up remains.
void setCastleGeometry(Position& p) {
  for (int colour = 0; colour < 2; ++colour)
    for (bool shortSide : {false, true}) {
      const int index = castleIndex(colour, shortSide);
      const unsigned right = 1u << index;
      p.castleEmpty[index] = p.castleKingPath[index] = 0;
      if ((p.castle & right) &&
          (!slotLive(p, colour, 0) || p.slotSquare[colour][0] != p.castleKingFrom[colour] ||
           !seatCastlingRook(p, colour, shortSide ? 6 : 5, p.castleRookFrom[index])))
        p.castle &= ~right;
      if (!(p.castle & right)) {
        p.castleRookFrom[index] = HomeRook[index];
        continue;
      }
      const unsigned king = p.castleKingFrom[colour], rook = p.castleRookFrom[index];
      p.castleKingPath[index] = rankSpan(king, CastleKingTo[index]);
      p.castleEmpty[index] = (p.castleKingPath[index] | rankSpan(rook, CastleRookTo[index])) & ~SquareBit[king] &
                             ~SquareBit[rook];
    }
  for (int colour = 0; colour < 2; ++colour)
    if (!(p.castle & (3u << (2 * colour)))) p.castleKingFrom[colour] = HomeKing[colour];
}

}  // namespace

int setFromFen(Position& target, const char* text, bool chess960) {
  Position p = target;
  p.chess960 = chess960;
  for (auto& c : p.pieceBB)
    for (auto& b : c) b = 0;
  for (auto& c : p.reversedBB)
    for (auto& b : c) b = 0;
  for (auto& c : p.slotType)
    for (auto& t : c) t = EmptySlot;
  p.wmaterial = p.bmaterial = p.wpmaterial = p.bpmaterial = 0;

  const char* t = text;
  while (*t == ' ') ++t;

  int nextExtra[2] = {8, 8};
  int kings[2] = {0, 0};
  int rank = 7, file = 0;
  for (; *t && *t != ' '; ++t) {
    char c = *t;
    if (c == '/') {
      if (--rank < 0) return -1;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return -1;
    } else {
      unsigned type = typeOfLetter(c);
      if (type == 0 || file > 7) return -1;
      int colour = (c >= 'a') ? Black : White;
      int square = rank * 8 + file;
      if (type == Pawn && (rank == 0 || rank == 7)) return -1;
      if (type == King && kings[colour]++) return -1;
      int slot = chooseSlot(p, colour, type, nextExtra[colour]);
      if (slot == 16) return -1;
      p.slotType[colour][slot] = type;
      p.slotSquare[colour][slot] = square;
      placeBit(p, colour, type, square);
      int units = type == Pawn ? 0 : (type == King ? 0 : MaterialUnits[type]);
      (colour == White ? p.wmaterial : p.bmaterial) += units;
      if (type == Pawn) ++(colour == White ? p.wpmaterial : p.bpmaterial);
      ++file;
    }
  }
  if (*t != ' ') return -1;

  while (*t && *t != 'W' && *t != 'w' && *t != 'B' && *t != 'b') ++t;
  if (!*t) return -1;
  p.side = (*t == 'B' || *t == 'b') ? Black : White;
  ++t;

  if (!p.chess960) readClassicRights(p, t);
  else if (readChess960Rights(p, t) != 0) return -1;
  setCastleGeometry(p);

  while (*t == ' ' || *t == '-') ++t;
  p.epSquare = 0;
  if (t[0] >= 'a' && t[0] <= 'h' && t[1] >= '1' && t[1] <= '8') {
    int behind = (t[0] - 'a') + 8 * (t[1] - '1');
    int pawnSquare = p.side == White ? behind - 8 : behind + 8;
    int origin = p.side == White ? behind + 8 : behind - 8;
    // Only a square behind an enemy pawn that has just double-stepped can be taken:
    // the square passed and the one it came from are empty.
    int mover = p.side ^ 1;
    const Bitboard all = p.pieceBB[White][0] | p.pieceBB[Black][0];
    if (rankOf(behind) == (p.side == White ? 5 : 2) && (p.pieceBB[mover][Pawn] & SquareBit[pawnSquare]) &&
        !(all & (SquareBit[behind] | SquareBit[origin])))
      p.epSquare = pawnSquare;
  }

  p.code = p.side == White ? ~std::uint64_t{0} : 0;
  for (int slot = 0; slot < 16; ++slot)
    for (int colour = 0; colour < 2; ++colour)
      if (slotLive(p, colour, slot)) p.code ^= pieceKey(p.slotSquare[colour][slot], colour, p.slotType[colour][slot]);
  if (p.epSquare) p.code ^= epKey(p.epSquare);
  p.code ^= castleKeys(p.castle);

  p.pawnCode = 0;
  for (int slot = 8; slot < 16; ++slot)
    for (int colour = 0; colour < 2; ++colour)
      if (p.slotType[colour][slot] == Pawn) p.pawnCode ^= PawnKey[p.slotSquare[colour][slot]];

  for (auto& s : p.slotAt) s = 32;
  for (int slot = 0; slot < 16; ++slot)
    for (int colour = 0; colour < 2; ++colour)
      if (slotLive(p, colour, slot)) p.slotAt[p.slotSquare[colour][slot]] = slot;

  target = p;
  return 0;
}

int setFromFen(Position& position, const char* text) { return setFromFen(position, text, position.chess960); }

std::string fenPlacement(const char (&grid)[64]) {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = grid[rank * 8 + file];
      if (c == '.') {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  return fen;
}

std::string fenText(const Position& p, int halfmoveClock, int fullmoveNumber) {
  char grid[64];
  for (int square = 0; square < 64; ++square) {
    const int colour = (p.pieceBB[White][0] & SquareBit[square]) ? White : (p.pieceBB[Black][0] & SquareBit[square]) ? Black : -1;
    if (colour < 0) {
      grid[square] = '.';
      continue;
    }
    unsigned type = King;
    while (type <= Queen && !(p.pieceBB[colour][type] & SquareBit[square])) ++type;
    grid[square] = static_cast<char>(pieceLetter(type) + (colour == Black ? 32 : 0));
  }
  std::string fen = fenPlacement(grid);
  fen += p.side == White ? " w " : " b ";
  const std::size_t rightsAt = fen.size();
  for (int colour = 0; colour < 2; ++colour)
    for (bool shortSide : {true, false}) {
      const int index = castleIndex(colour, shortSide);
      if (!(p.castle & (1u << index))) continue;
      const int rook = static_cast<int>(p.castleRookFrom[index]);
      char letter = shortSide ? 'K' : 'Q';
      // X-FEN names the file only when another rook stands further out.
      if (p.chess960 && castlingRookSquare(p, colour, static_cast<int>(p.castleKingFrom[colour]), shortSide, -1) != rook)
        letter = static_cast<char>('A' + fileOf(rook));
      fen += static_cast<char>(letter + (colour == Black ? 32 : 0));
    }
  if (fen.size() == rightsAt) fen += '-';
  fen += ' ';
  if (p.epSquare) {
    const int behind = static_cast<int>(p.epSquare) + (p.side == White ? 8 : -8);
    fen += static_cast<char>('a' + fileOf(behind));
    fen += static_cast<char>('1' + rankOf(behind));
  } else {
    fen += '-';
  }
  fen += ' ' + std::to_string(halfmoveClock) + ' ' + std::to_string(fullmoveNumber);
  return fen;
}
