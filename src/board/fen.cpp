/*
 * Turns a position text into a full Position: bitboards and their mirrored copies, piece slots,
 * material, rights, en-passant square and hash keys. Parsing runs on a copy that replaces the
 * target only at the very end, so a rejected text (-1) leaves the target unchanged. Keys and
 * slotAt are built last because they depend on the final rights and slot order. Whatever follows
 * the en-passant field is ignored.
 */
#include "board/keys.h"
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

}  // namespace

int setFromFen(Position& target, const char* text) {
  Position p = target;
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
  // Text order starts at a8, so rank counts down from 7 while file counts up.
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
      // Pawns on the end ranks are refused; PawnKey is 0 there and would not tell them apart.
      if (type == Pawn && (rank == 0 || rank == 7)) return -1;
      // The counter is read before it grows, so the first king passes and a second is refused. A
      // missing king is accepted.
      if (type == King && kings[colour]++) return -1;
      int slot = chooseSlot(p, colour, type, nextExtra[colour]);
      if (slot == 16) return -1;
      p.slotType[colour][slot] = type;
      p.slotSquare[colour][slot] = square;
      placeBit(p, colour, type, square);
      // Pawns and kings add no units here; pawns are counted separately on the line below.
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

  p.castle = 0;
  for (;; ++t) {
    if (*t == ' ') continue;
    if (*t == 'K') p.castle |= WhiteShort;
    else if (*t == 'Q') p.castle |= WhiteLong;
    else if (*t == 'k') p.castle |= BlackShort;
    else if (*t == 'q') p.castle |= BlackLong;
    else break;
  }
  // A right whose king or rook is not at home cannot be exercised: drop it.
  struct RightHome {
    unsigned right;
    int colour;
    int rookSlot;
    unsigned corner;
    unsigned kingHome;
  };
  constexpr RightHome homes[] = {{WhiteLong, White, 5, 0, 4},
                                 {WhiteShort, White, 6, 7, 4},
                                 {BlackLong, Black, 5, 56, 60},
                                 {BlackShort, Black, 6, 63, 60}};
  for (const RightHome& h : homes) {
    if (!(p.castle & h.right)) continue;
    // The king test comes first, so rook slots are rearranged only when the king is at home.
    // Seating fails when no rook stands on the corner, and the right is dropped.
    if (!slotLive(p, h.colour, 0) || p.slotSquare[h.colour][0] != h.kingHome ||
        !seatCastlingRook(p, h.colour, h.rookSlot, h.corner))
      p.castle &= ~h.right;
  }

  while (*t == ' ' || *t == '-') ++t;
  // 0 can mean "none" because a stored pawn square always lies on rank 4 or 5.
  p.epSquare = 0;
  if (t[0] >= 'a' && t[0] <= 'h' && t[1] >= '1' && t[1] <= '8') {
    // The text names the square passed over, but epSquare stores the pawn's own square. For "e3"
    // with Black to move, behind is 20, pawnSquare 28 (e4) and origin 12 (e2).
    int behind = (t[0] - 'a') + 8 * (t[1] - '1');
    int pawnSquare = p.side == White ? behind - 8 : behind + 8;
    int origin = p.side == White ? behind + 8 : behind - 8;
    // Only a square behind an enemy pawn that has just double-stepped can be taken:
    // the square passed and the one it came from are empty.
    int mover = p.side ^ 1;
    const Bitboard all = p.pieceBB[White][0] | p.pieceBB[Black][0];
    // The rank test must come first: it keeps pawnSquare and origin on the board before they index
    // SquareBit.
    if (rankOf(behind) == (p.side == White ? 5 : 2) && (p.pieceBB[mover][Pawn] & SquareBit[pawnSquare]) &&
        !(all & (SquareBit[behind] | SquareBit[origin])))
      p.epSquare = pawnSquare;
  }

  // The side to move enters the key through its starting value, all ones for White and zero for
  // Black.
  p.code = p.side == White ? ~std::uint64_t{0} : 0;
  for (int slot = 0; slot < 16; ++slot)
    for (int colour = 0; colour < 2; ++colour)
      if (slotLive(p, colour, slot)) p.code ^= pieceKey(p.slotSquare[colour][slot], colour, p.slotType[colour][slot]);
  if (p.epSquare) p.code ^= epKey(p.epSquare);
  p.code ^= castleKeys(p.castle);

  p.pawnCode = 0;
  // chooseSlot puts pawns only in slots 8 and up, so the lower slots need no look.
  for (int slot = 8; slot < 16; ++slot)
    for (int colour = 0; colour < 2; ++colour)
      if (p.slotType[colour][slot] == Pawn) p.pawnCode ^= PawnKey[p.slotSquare[colour][slot]];

  // 32 marks an empty square. The slot number is stored without its colour.
  for (auto& s : p.slotAt) s = 32;
  for (int slot = 0; slot < 16; ++slot)
    for (int colour = 0; colour < 2; ++colour)
      if (slotLive(p, colour, slot)) p.slotAt[p.slotSquare[colour][slot]] = slot;

  target = p;
  return 0;
}
