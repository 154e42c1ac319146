/*
 * Plays a move on the position and takes it back, updating bitboards, slot tables, material counts
 * and hash codes by difference rather than from scratch. makeMove saves the rights, en-passant
 * square and codes in the undo record, then follows one of four branches: ordinary, promotion, en
 * passant or castling. unmakeMove copies the saved values back and reverses the board changes of
 * the same branch. Moves must be taken back in the reverse order of play, with the record that
 * makeMove filled.
 */
#include "board/make_move.h"

#include "board/keys.h"
#include "board/tables.h"

namespace {

// XOR makes this its own inverse: the same call puts a piece on a square or lifts it off, so the
// caller must know which applies.
inline void toggle(Position& p, int colour, unsigned type, unsigned square) {
  p.pieceBB[colour][type] ^= SquareBit[square];
  p.reversedBB[colour][type] ^= ReversedBit[square];
}

inline void toggleWithAll(Position& p, int colour, unsigned type, unsigned square) {
  toggle(p, colour, 0, square);
  toggle(p, colour, type, square);
}

// A piece of `type` moving between `a` and `b`, either way; none when they are
// the same square (a Chess960 king or rook that castles in place).
inline void shift(Position& p, int colour, unsigned type, unsigned a, unsigned b) {
  const Bitboard both = SquareBit[a] ^ SquareBit[b], bothRev = ReversedBit[a] ^ ReversedBit[b];
  p.pieceBB[colour][0] ^= both;
  p.pieceBB[colour][type] ^= both;
  p.reversedBB[colour][0] ^= bothRev;
  p.reversedBB[colour][type] ^= bothRev;
}

inline int& pawnCount(Position& p, int colour) { return colour == White ? p.wpmaterial : p.bpmaterial; }
inline int& material(Position& p, int colour) { return colour == White ? p.wmaterial : p.bmaterial; }

inline void removeRights(Position& p, unsigned rights) {
  // Masking to the rights still held keeps one that is already gone from changing the code a
  // second time.
  rights &= p.castle;
  p.code ^= castleKeys(rights);
  p.castle &= ~rights;
}

// The right a colour loses with the piece in each slot: while a right is held,
// its rook stays in slot 5 (long) or 6 (short) on its starting square.
constexpr unsigned SlotRight[2][16] = {{0, 0, 0, 0, 0, WhiteLong, WhiteShort}, {0, 0, 0, 0, 0, BlackLong, BlackShort}};

// Takes the enemy piece off `to` and returns the result bits, or 0 with capturedSlot 16 when there
// is none. It reads slotAt[to], so it has to run before the caller writes the mover's slot there.
// The captured piece's slotSquare is left alone, which is why restoreCaptured need not set it.
unsigned captureStep(Position& p, UndoRecord& r, int enemy, unsigned to) {
  if (!(p.pieceBB[enemy][0] & SquareBit[to])) {
    r.capturedSlot = 16;
    return 0;
  }
  unsigned result = MoveCaptured;
  unsigned slot = p.slotAt[to];
  unsigned type = p.slotType[enemy][slot];
  r.capturedSlot = slot;
  r.capturedType = type;
  if (type == Pawn) {
    --pawnCount(p, enemy);
    p.pawnCode ^= PawnKey[to];
  } else {
    material(p, enemy) -= MaterialUnits[type];
  }
  toggleWithAll(p, enemy, type, to);
  p.code ^= pieceKey(to, enemy, type);
  // Adding EmptySlot marks the slot as dead; the move generators skip types from EmptySlot up.
  p.slotType[enemy][slot] = type + EmptySlot;
  const unsigned right = SlotRight[enemy][slot];
  if (p.castle & right) {
    removeRights(p, right);
    result |= MoveRightsLost;
  }
  return result;
}

struct CastleGeometry {
  unsigned kingFrom, kingTo, rookFrom, rookTo;
  unsigned rookSlot;
};

// King and rook may start on each other's destination: the squares are
// vacated before they are filled.
inline CastleGeometry castleGeometry(const Position& p, int colour, Move move) {
  const bool shortSide = (move & CastleShort) != 0;
  const int index = castleIndex(colour, shortSide);
  return {p.castleKingFrom[colour], CastleKingTo[index], p.castleRookFrom[index], CastleRookTo[index],
          shortSide ? 6u : 5u};
}

// Both shifts are XORs, so the same call castles and uncastles. With the king on f1 and the rook
// on g1, short castling swaps them: the type boards change, while the occupancy has 5, 6, 6 and 5
// toggled and ends as it was.
void moveCastlePieces(Position& p, int colour, const CastleGeometry& g) {
  shift(p, colour, King, g.kingFrom, g.kingTo);
  shift(p, colour, Rook, g.rookFrom, g.rookTo);
}

constexpr unsigned SideRights[2] = {WhiteShort | WhiteLong, BlackShort | BlackLong};

}  // namespace

unsigned makeMove(Position& p, UndoRecord& r) {
  const int own = static_cast<int>(p.side);
  const int enemy = own ^ 1;
  const unsigned to = static_cast<unsigned>(moveTo(r.move));
  unsigned result = 0;

  r.oldCastle = p.castle;
  r.oldEpSquare = p.epSquare;
  r.oldCode = p.code;
  r.oldPawnCode = p.pawnCode;
  // The old en-passant key leaves the code before a new one may enter. 0 can mean none because a
  // double step ends on squares 24 to 39.
  if (p.epSquare != 0) {
    p.code ^= epKey(p.epSquare);
    p.epSquare = 0;
  }

  if (isOrdinary(r.move)) {
    const unsigned slot = moveSlot(r.move);
    const unsigned type = p.slotType[own][slot];
    const unsigned from = p.slotSquare[own][slot];
    r.from = from;
    result |= captureStep(p, r, enemy, to);
    shift(p, own, type, from, to);
    p.code ^= pieceKey(from, own, type) ^ pieceKey(to, own, type);
    p.slotSquare[own][slot] = to;
    bool epSet = false;
    if (type == Pawn) {
      p.pawnCode ^= PawnKey[from] ^ PawnKey[to];
      result |= MovePawn;
      // epSquare holds the square of the pawn that stepped, not the one behind it, and is set when
      // an enemy pawn stands beside it. For e2-e4, from is 12 and to is 28, so d4 (27) and f4 (29)
      // are tested.
      bool doubleStep = own == White ? to - from == 16 : from - to == 16;
      if (doubleStep) {
        Bitboard beside = 0;
        if (fileOf(static_cast<int>(to)) > 0) beside |= SquareBit[to - 1];
        if (fileOf(static_cast<int>(to)) < 7) beside |= SquareBit[to + 1];
        if (beside & p.pieceBB[enemy][Pawn]) {
          p.epSquare = to;
          p.code ^= epKey(to);
          epSet = true;
        }
      }
    }
    // After epSet the mover is a pawn, which carries no right. Otherwise slot 0 gives up both
    // rights and slots 5 and 6 one; the mask drops a right lost earlier, so a rook that moves
    // again reports nothing.
    if (!epSet && (p.castle & SideRights[own])) {
      constexpr unsigned LongRight[2] = {WhiteLong, BlackLong};
      constexpr unsigned ShortRight[2] = {WhiteShort, BlackShort};
      unsigned lost = 0;
      if (slot == 0) lost = SideRights[own];
      else if (slot == 5) lost = LongRight[own];
      else if (slot == 6) lost = ShortRight[own];
      lost &= p.castle;
      if (slot == 0 || lost) result |= MoveRightsLost;
      removeRights(p, lost);
    }
    p.slotAt[from] = 32;
    p.slotAt[to] = slot;
  } else if (isPromotion(r.move)) {
    const unsigned slot = moveSlot(r.move);
    const unsigned promoted = promotionType(r.move);
    const unsigned from = p.slotSquare[own][slot];
    r.from = from;
    result |= captureStep(p, r, enemy, to);
    --pawnCount(p, own);
    material(p, own) += MaterialUnits[promoted];
    toggle(p, own, Pawn, from);
    toggle(p, own, promoted, to);
    toggle(p, own, 0, from);
    toggle(p, own, 0, to);
    p.code ^= pieceKey(from, own, Pawn) ^ pieceKey(to, own, promoted);
    p.pawnCode ^= PawnKey[from];
    p.slotSquare[own][slot] = to;
    p.slotType[own][slot] = promoted;
    p.slotAt[from] = 32;
    p.slotAt[to] = slot;
    result |= MovePromoted | MovePawn;
  } else if (isEnPassant(r.move)) {
    const unsigned slot = moveSlot(r.move);
    const unsigned from = p.slotSquare[own][slot];
    // The victim is not on `to`, so captureStep would not find it: for e5xd6, to is 43 and the
    // black pawn stands on 35. Its slot must be read from slotAt before that entry becomes 32.
    const unsigned victim = own == White ? to - 8 : to + 8;
    r.from = from;
    --pawnCount(p, enemy);
    toggleWithAll(p, enemy, Pawn, victim);
    r.capturedSlot = p.slotAt[victim];
    r.capturedType = Pawn;
    p.slotType[enemy][r.capturedSlot] = Pawn + EmptySlot;
    p.code ^= pieceKey(from, own, Pawn) ^ pieceKey(victim, enemy, Pawn) ^ pieceKey(to, own, Pawn);
    p.pawnCode ^= PawnKey[from] ^ PawnKey[victim] ^ PawnKey[to];
    shift(p, own, Pawn, from, to);
    p.slotSquare[own][slot] = to;
    p.slotAt[victim] = 32;
    p.slotAt[from] = 32;
    p.slotAt[to] = slot;
    result = MoveCaptured | MovePawn;
  } else {
    const CastleGeometry g = castleGeometry(p, own, r.move);
    moveCastlePieces(p, own, g);
    p.code ^= pieceKey(g.kingFrom, own, King) ^ pieceKey(g.kingTo, own, King) ^
              pieceKey(g.rookFrom, own, Rook) ^ pieceKey(g.rookTo, own, Rook);
    p.slotSquare[own][0] = g.kingTo;
    p.slotSquare[own][g.rookSlot] = g.rookTo;
    // Both start squares are emptied first: with the king on f1 and the rook on g1, clearing after
    // filling would wipe out the new entries.
    p.slotAt[g.kingFrom] = 32;
    p.slotAt[g.rookFrom] = 32;
    p.slotAt[g.kingTo] = 0;
    p.slotAt[g.rookTo] = g.rookSlot;
    removeRights(p, SideRights[own]);
    result = MoveCastled | MoveRightsLost;
  }

  p.side = static_cast<unsigned>(enemy);
  // The complement marks the change of side, so the same placement has different codes for White
  // and Black to move.
  p.code = ~p.code;
  return result;
}

namespace {

void restoreCaptured(Position& p, const UndoRecord& r, int enemy, unsigned square) {
  const unsigned type = r.capturedType & 31;
  toggleWithAll(p, enemy, type, square);
  p.slotType[enemy][r.capturedSlot] = type;
  p.slotAt[square] = r.capturedSlot;
  if (type == Pawn) ++pawnCount(p, enemy);
  else material(p, enemy) += MaterialUnits[type];
}

}  // namespace

void unmakeMove(Position& p, const UndoRecord& r) {
  p.castle = r.oldCastle;
  p.epSquare = r.oldEpSquare;
  p.code = r.oldCode;
  p.pawnCode = r.oldPawnCode;
  // p.side is still the mover's opponent here; it is switched back at the very end.
  const int own = static_cast<int>(p.side) ^ 1;
  const int enemy = own ^ 1;
  const unsigned to = static_cast<unsigned>(moveTo(r.move));

  if (isOrdinary(r.move)) {
    const unsigned slot = moveSlot(r.move);
    const unsigned type = p.slotType[own][slot];
    shift(p, own, type, to, r.from);
    p.slotSquare[own][slot] = r.from;
    p.slotAt[r.from] = slot;
    // `to` must be rewritten either way, as it still names the mover's slot.
    if (r.capturedSlot < 16) restoreCaptured(p, r, enemy, to);
    else p.slotAt[to] = 32;
  } else if (isPromotion(r.move)) {
    const unsigned slot = moveSlot(r.move);
    const unsigned promoted = promotionType(r.move);
    toggle(p, own, promoted, to);
    toggle(p, own, Pawn, r.from);
    toggle(p, own, 0, to);
    toggle(p, own, 0, r.from);
    material(p, own) -= MaterialUnits[promoted];
    ++pawnCount(p, own);
    p.slotType[own][slot] = Pawn;
    p.slotSquare[own][slot] = r.from;
    p.slotAt[r.from] = slot;
    if (r.capturedSlot < 16) restoreCaptured(p, r, enemy, to);
    else p.slotAt[to] = 32;
  } else if (isEnPassant(r.move)) {
    const unsigned slot = moveSlot(r.move);
    const unsigned victim = own == White ? to - 8 : to + 8;
    shift(p, own, Pawn, to, r.from);
    p.slotSquare[own][slot] = r.from;
    p.slotAt[to] = 32;
    p.slotAt[r.from] = slot;
    restoreCaptured(p, r, enemy, victim);
  } else {
    const CastleGeometry g = castleGeometry(p, own, r.move);
    moveCastlePieces(p, own, g);
    p.slotSquare[own][0] = g.kingFrom;
    p.slotSquare[own][g.rookSlot] = g.rookFrom;
    p.slotAt[g.kingTo] = 32;
    p.slotAt[g.rookTo] = 32;
    p.slotAt[g.kingFrom] = 0;
    p.slotAt[g.rookFrom] = g.rookSlot;
  }
  p.side = static_cast<unsigned>(own);
}
