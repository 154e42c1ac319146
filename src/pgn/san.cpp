/*
 * Turns one SAN token into a move code for the side to move by matching the text against the piece
 * slots of the position. parseSan drops the check, mate and capture marks, tries castling first,
 * then lets the first character choose the piece or the pawn parser. Both walk the slots of the
 * wanted type, pass each fit to offer and take the result from answer. The caller's position stays
 * unchanged, and the move is written only on success.
 */
#include "pgn/san.h"

#include <cstring>

#include "board/movegen.h"

namespace {

// Room of a SAN text without its check, mate and capture marks.
constexpr int SanSize = 32;

constexpr bool isFileChar(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool isRankChar(char c) { return c >= '1' && c <= '8'; }

// Square of the two characters at `text`, or -1 when they name none.
int squareAt(const char* text) {
  if (!isFileChar(text[0]) || !isRankChar(text[1])) return -1;
  // Files count from 0 and ranks go in steps of 8, so "e4" gives 4 + 8 * 3 = 28.
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

unsigned pieceOfLetter(char c) {
  switch (c) {
    case 'K': return King;
    case 'Q': return Queen;
    case 'R': return Rook;
    case 'B': return Bishop;
    case 'N': return Knight;
    default: return 0;
  }
}

unsigned promotionOfLetter(char c) {
  unsigned type = pieceOfLetter(c);
  return type == King ? 0 : type;
}

int parseCastling(const Position& position, const char* text, Move& move) {
  static constexpr const char* Short[] = {"O-O", "0-0", "o-o"};
  static constexpr const char* Long[] = {"O-O-O", "0-0-0", "o-o-o"};
  for (int k = 0; k < 3; ++k) {
    Move code = NoMove;
    if (std::strcmp(text, Short[k]) == 0) code = CastleShort;
    if (std::strcmp(text, Long[k]) == 0) code = CastleLong;
    if (code == NoMove) continue;
    // Returning 1 and not -2 keeps parseSan from trying a castling text as a piece or pawn move.
    if (!isPseudoLegal(position, code)) return 1;
    move = code;
    return 0;
  }
  return -2;  // not a castling text
}

// The candidates' moves in slot order. A lone candidate is the move; of several,
// the first that leaves its king safe, else the first.
struct Choice {
  const Position& position;
  Move first = NoMove;
  bool firstTested = false;
  Move legal = NoMove;
};

bool keepsKingSafeIn(const Position& position, Move move) {
  // The test gets a copy, so whatever it does to the board cannot reach the caller's position.
  Position scratch = position;
  return keepsKingSafe(scratch, move);
}

// True once the move is decided.
bool offer(Choice& choice, Move code) {
  if (!isPseudoLegal(choice.position, code)) return false;
  // The first fit is only remembered. Its king test waits for a second fit, so a lone candidate
  // comes back untested and the caller must check the king itself, as readPairMove does after
  // makeMove.
  if (choice.first == NoMove) {
    choice.first = code;
    return false;
  }
  if (!choice.firstTested) {
    choice.firstTested = true;
    if (keepsKingSafeIn(choice.position, choice.first)) {
      choice.legal = choice.first;
      return true;
    }
  }
  if (!keepsKingSafeIn(choice.position, code)) return false;
  choice.legal = code;
  return true;
}

int answer(const Choice& choice, Move& move) {
  const Move code = choice.legal != NoMove ? choice.legal : choice.first;
  if (code == NoMove) return -1;
  move = code;
  return 0;
}

int parsePieceMove(const Position& position, const char* text, int length, unsigned type, Move& move) {
  // With 'x' gone, 3 characters are "Nf3", 4 add a file or rank ("Nbd2", "N1d2") and 5 give the
  // whole origin square ("Ng1f3").
  if (length < 3 || length > 5) return -1;
  int to = squareAt(text + length - 2);
  if (to < 0) return -1;
  char second = text[1];
  if (length == 4 && !isFileChar(second) && !isRankChar(second)) return -1;
  int side = static_cast<int>(position.side);
  Choice choice{position};
  for (int slot = 0; slot < 16; ++slot) {
    if (position.slotType[side][slot] != type) continue;
    int from = static_cast<int>(position.slotSquare[side][slot]);
    if (length == 4 && isFileChar(second) && fileOf(from) != second - 'a') continue;
    if (length == 4 && isRankChar(second) && rankOf(from) != second - '1') continue;
    if (length == 5 && squareAt(text + 1) != from) continue;
    if (offer(choice, moveCode(to, static_cast<unsigned>(slot)))) break;
  }
  return answer(choice, move);
}

int parsePawnMove(const Position& position, const char* text, int length, Move& move) {
  int file = text[0] - 'a';
  int side = static_cast<int>(position.side);
  int to = -1;
  unsigned flags = 0;
  // In "e8=Q" the square starts 4 characters from the end, and so it does in "exd8=Q", which
  // arrives as "ed8=Q".
  if (length >= 4 && text[length - 2] == '=') {
    unsigned promotion = promotionOfLetter(text[length - 1]);
    if (promotion == 0) return -1;
    to = squareAt(text + length - 4);
    flags = PromotionFlag | (promotion << 5);
  } else if (length >= 3 && promotionOfLetter(text[length - 1]) != 0) {
    to = squareAt(text + length - 3);
    flags = PromotionFlag | (promotionOfLetter(text[length - 1]) << 5);
  } else if (length >= 2) {
    to = squareAt(text + length - 2);
    // A pawn that changes file without an enemy piece on the target can only be taking en passant:
    // "exd6" with no enemy on d6 gets the flag.
    if (to >= 0 && fileOf(to) != file && !(position.pieceBB[side ^ 1][0] & (Bitboard{1} << to))) flags = EnPassantFlag;
  }
  if (to < 0) return -1;
  Choice choice{position};
  for (int slot = 8; slot < 16; ++slot) {
    // Only a pawn: a piece promoted earlier keeps its pawn slot and could
    // otherwise take over a pawn move on its file.
    if (position.slotType[side][slot] != Pawn) continue;
    if (fileOf(static_cast<int>(position.slotSquare[side][slot])) != file) continue;
    if (offer(choice, moveCode(to, flags | static_cast<unsigned>(slot)))) break;
  }
  return answer(choice, move);
}

}  // namespace

int parseSan(const Position& position, const char* text, Move& move) {
  char san[SanSize];
  int length = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '+' || *p == '#' || *p == 'x') continue;
    // One place stays free for the closing zero, so a 32nd kept character is refused.
    if (length == SanSize - 1) return -1;
    san[length++] = *p;
  }
  san[length] = '\0';
  int castling = parseCastling(position, san, move);
  if (castling != -2) return castling;
  // Case decides here: "Bc4" is a bishop move, "bc4" a move of the b-pawn.
  if (unsigned type = pieceOfLetter(san[0]); type != 0) return parsePieceMove(position, san, length, type, move);
  if (isFileChar(san[0])) return parsePawnMove(position, san, length, move);
  return -3;
}
