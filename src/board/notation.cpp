/*
 * Turns move codes into coordinate text and back, and prints the board for inspection. A move code
 * names a slot rather than a start square, so both directions need the position before the move is
 * played: moveToText looks up the slot's square, and textToMove finds the slot on the square.
 * Castling has its own path in both, with king-takes-rook text for Chess960. Text that names no
 * playable move still yields a code, which is left to the legality test.
 */
#include <cstring>

#include "board/move.h"
#include "board/tables.h"

char pieceLetter(unsigned type) {
  // The string is indexed by type, so its order has to follow the piece numbering; 0 and values
  // above 6 give 'X'.
  constexpr char letters[] = "XKPBNRQ";
  return type >= 1 && type <= 6 ? letters[type] : 'X';
}

static void writeSquare(char* out, unsigned square) {
  out[0] = static_cast<char>('a' + fileOf(static_cast<int>(square)));
  out[1] = static_cast<char>('1' + rankOf(static_cast<int>(square)));
}

void moveToText(const Position& position, Move move, char* buffer) {
  unsigned to = static_cast<unsigned>(moveTo(move)) & 63;
  int side = static_cast<int>(position.side);
  if (isNoMoveWord(move)) return;
  if (isOrdinary(move) || isPromotion(move) || isEnPassant(move)) {
    writeSquare(buffer, position.slotSquare[side][moveSlot(move)] & 63);
    writeSquare(buffer + 2, to);
    if (isPromotion(move)) {
      // Adding 32 turns an ASCII capital into its small letter, so 'Q' is written as 'q'.
      buffer[4] = static_cast<char>(pieceLetter(promotionType(move)) + 32);
      buffer[5] = 0;
    } else {
      buffer[4] = 0;
    }
    return;
  }
  const bool shortSide = (move & CastleShort) != 0;
  if (position.chess960) {
    // King takes own rook: the only castling text that no king step can mean.
    writeSquare(buffer, position.castleKingFrom[side]);
    writeSquare(buffer + 2, position.castleRookFrom[castleIndex(side, shortSide)]);
    buffer[4] = 0;
    return;
  }
  const char* text = side == White ? (shortSide ? "e1g1" : "e1c1") : (shortSide ? "e8g8" : "e8c8");
  std::memcpy(buffer, text, 5);
}

// Slot of the live piece of the side to move on `square`, else 0.
static unsigned slotOn(const Position& position, int square) {
  int side = static_cast<int>(position.side);
  if (square < 0 || square > 63) return 0;
  if (!(position.pieceBB[side][0] & SquareBit[square])) return 0;
  unsigned slot = position.slotAt[square];
  return slot < 16 && slotLive(position, side, static_cast<int>(slot)) ? slot : 0;
}

// Chess960 castling: O-O and O-O-O, or the king taking its own castling rook.
static bool chess960Castling(const Position& position, const char* text, Move& out) {
  for (const char* prefix : {"O-O", "0-0"}) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) continue;
    // The short form is a prefix of the long one, so the rest decides: after the first three
    // characters of O-O-O, "-O" must follow, which is prefix + 1. The character after the whole
    // form may then be the end, a blank, a line break or a check or mate sign.
    const bool longSide = std::strncmp(text + n, prefix + 1, 2) == 0;
    const char end = text[longSide ? n + 2 : n];
    if (end != 0 && end != ' ' && end != '+' && end != '#' && end != '\n' && end != '\r') return false;
    out = longSide ? CastleLong : CastleShort;
    return true;
  }
  if (!text[0] || !text[1] || !text[2] || !text[3]) return false;
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  const int side = static_cast<int>(position.side);
  if (from < 0 || from > 63 || static_cast<unsigned>(from) != position.slotSquare[side][0] || !slotLive(position, side, 0))
    return false;
  for (bool shortSide : {true, false}) {
    const int index = castleIndex(side, shortSide);
    // The target must be the start square of a rook whose right is still held; other king moves
    // fall through to textToMove as ordinary ones.
    if ((position.castle & (1u << index)) && static_cast<unsigned>(to) == position.castleRookFrom[index]) {
      out = shortSide ? CastleShort : CastleLong;
      return true;
    }
  }
  return false;
}

int textToMove(const Position& position, const char* text, Move& out) {
  if (position.chess960 && chess960Castling(position, text, out)) return 0;
  // The loop stops at the first zero, so nothing past the end is read; once four characters exist,
  // text[4] is at worst the terminator.
  for (int i = 0; i < 4; ++i)
    if (text[i] == 0) {
      out = NoMove;  // too short to name a move; the legality check rejects it
      return 0;
    }
  int from = (text[0] - 'a') + 8 * (text[1] - '1');
  int to = (text[2] - 'a') + 8 * (text[3] - '1');
  // Off-board squares become a destination byte no legality test accepts.
  unsigned toByte = (to >= 0 && to <= 63) ? static_cast<unsigned>(to) : 0xFF;
  unsigned slot = slotOn(position, from);
  unsigned promoted = 0;
  switch (text[4]) {
    case 'q': promoted = Queen; break;
    case 'r': promoted = Rook; break;
    case 'b': promoted = Bishop; break;
    case 'n': promoted = Knight; break;
    default: break;
  }
  if (promoted) {
    out = moveCode(static_cast<int>(toByte), slot + PromotionFlag + 32 * promoted);
    return 0;
  }
  struct CastleText {
    const char* text;
    int colour;
    unsigned kingHome;
    Move code;
  };
  constexpr CastleText castles[] = {{"e1g1", White, 4, CastleShort},
                                    {"e1c1", White, 4, CastleLong},
                                    {"e8g8", Black, 60, CastleShort},
                                    {"e8c8", Black, 60, CastleLong}};
  // The king must stand on its home square; otherwise e1g1 is some other piece's move, such as a
  // rook's.
  for (const CastleText& c : castles)
    if (!position.chess960 && std::strncmp(text, c.text, 4) == 0 && position.slotSquare[c.colour][0] == c.kingHome) {
      out = c.code;
      return 0;
    }
  out = moveCode(static_cast<int>(toByte), slot);
  // En passant reads like a plain pawn move, so the flag comes from the position. With White to
  // move and epSquare 35 (d5), behind is 43 (d6); a single push cannot land there, because it
  // would have to start from the square of the pawn to be taken.
  if (position.epSquare != 0 && position.slotType[position.side][slot] == Pawn) {
    int behind = position.side == White ? static_cast<int>(position.epSquare) + 8
                                        : static_cast<int>(position.epSquare) - 8;
    if (to == behind) out = moveCode(static_cast<int>(toByte), slot | EnPassantFlag);
  }
  return 0;
}

void printBoard(const Position& position, std::FILE* stream) {
  char grid[64];
  for (char& c : grid) c = ' ';
  for (int slot = 0; slot < 16; ++slot)
    for (int colour = 0; colour < 2; ++colour) {
      unsigned type = position.slotType[colour][slot];
      unsigned square = position.slotSquare[colour][slot] & 63;
      // Captured pieces keep their last square in slotSquare, so dead slots are skipped by type.
      if (type >= EmptySlot || !(position.pieceBB[colour][0] & SquareBit[square])) continue;
      char letter = static_cast<char>(pieceLetter(type) + (colour == Black ? 32 : 0));
      std::fprintf(stream, "%c%c%c ", letter, 'a' + fileOf(static_cast<int>(square)),
                   '1' + rankOf(static_cast<int>(square)));
      grid[square] = letter;
    }
  std::fputs("\n- - - - - - - -\n", stream);
  // Rank 8 is printed first, which puts White's side at the bottom.
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      std::fputc(grid[rank * 8 + file], stream);
      std::fputc(' ', stream);
    }
    std::fputs("\n", stream);
  }
  std::fputs("- - - - - - - -\n", stream);
  std::fprintf(stream, ">> code= %u %u\n", static_cast<unsigned>(position.code >> 32),
               static_cast<unsigned>(position.code & 0xFFFFFFFFu));
  // The rights print as their bit values, not as 0 or 1: with all four held the line ends in 1 2 4
  // 8.
  std::fprintf(stream, ">> e.p.=%d castle=%d %d %d %d\n", static_cast<int>(position.epSquare),
               static_cast<int>(position.castle & 1), static_cast<int>(position.castle & 2),
               static_cast<int>(position.castle & 4), static_cast<int>(position.castle & 8));
  std::fputs(position.side == White ? ">> moves white\n" : ">> moves black\n", stream);
  std::fprintf(stream, ">> wmaterial=%d wpmaterial=%d\n", position.wmaterial, position.wpmaterial);
  std::fprintf(stream, ">> bmaterial=%d bpmaterial=%d\n", position.bmaterial, position.bpmaterial);
  std::fflush(stream);
}
