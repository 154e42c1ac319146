#include "pgn/pgn_reader.h"

#include <cstring>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/movegen.h"

namespace {

constexpr bool isFileChar(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool isRankChar(char c) { return c >= '1' && c <= '8'; }
constexpr bool isSeparator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Square of the two characters at `text`, or -1 when they name none.
int squareAt(const char* text) {
  if (!isFileChar(text[0]) || !isRankChar(text[1])) return -1;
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
    if (!isPseudoLegal(position, code)) return 1;
    move = code;
    return 0;
  }
  return -2;  // not a castling text
}

int parsePieceMove(const Position& position, const char* text, int length, unsigned type, Move& move) {
  if (length < 3 || length > 5) return -1;
  int to = squareAt(text + length - 2);
  if (to < 0) return -1;
  char second = text[1];
  if (length == 4 && !isFileChar(second) && !isRankChar(second)) return -1;
  int side = static_cast<int>(position.side);
  for (int slot = 0; slot < 16; ++slot) {
    if (position.slotType[side][slot] != type) continue;
    int from = static_cast<int>(position.slotSquare[side][slot]);
    if (length == 4 && isFileChar(second) && fileOf(from) != second - 'a') continue;
    if (length == 4 && isRankChar(second) && rankOf(from) != second - '1') continue;
    if (length == 5 && squareAt(text + 1) != from) continue;
    Move code = static_cast<Move>((to << 8) | slot);
    if (isPseudoLegal(position, code)) {
      move = code;
      return 0;
    }
  }
  return -1;
}

int parsePawnMove(const Position& position, const char* text, int length, Move& move) {
  int file = text[0] - 'a';
  int side = static_cast<int>(position.side);
  int to = -1;
  unsigned flags = 0;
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
    if (to >= 0 && fileOf(to) != file && !(position.pieceBB[side ^ 1][0] & (Bitboard{1} << to))) flags = EnPassantFlag;
  }
  if (to < 0) return -1;
  for (int slot = 8; slot < 16; ++slot) {
    // Only a pawn: a piece promoted earlier keeps its pawn slot and could
    // otherwise take over a pawn move on its file.
    if (position.slotType[side][slot] != Pawn) continue;
    if (fileOf(static_cast<int>(position.slotSquare[side][slot])) != file) continue;
    Move code = static_cast<Move>((to << 8) | flags | static_cast<unsigned>(slot));
    if (isPseudoLegal(position, code)) {
      move = code;
      return 0;
    }
  }
  return -1;
}

// Reads a token after skipping separators. Returns its length, 0 at the end
// of the file, or -1 for a token too long for the buffer or holding a zero
// byte, which would cut it short; such a token is still read whole.
// `opensComment` tells whether a '{' in it is left unclosed.
int readToken(std::FILE* file, char (&token)[PgnTokenSize], bool& opensComment) {
  int c = std::getc(file);
  while (c != EOF && isSeparator(c)) c = std::getc(file);
  int length = 0;
  bool unreadable = false;
  opensComment = false;
  while (c != EOF && !isSeparator(c)) {
    if (c == '{') opensComment = true;
    if (c == '}') opensComment = false;
    if (length < PgnTokenSize - 1 && c != '\0')
      token[length++] = static_cast<char>(c);
    else
      unreadable = true;
    c = std::getc(file);
  }
  token[length] = '\0';
  return unreadable ? -1 : length;
}

// Skips the rest of a comment, so that a '[' inside it is not taken for the next game's tags.
void skipComment(std::FILE* file) {
  for (int c = std::getc(file); c != EOF && c != '}'; c = std::getc(file)) {
  }
}

struct GameReader {
  std::FILE* file;
  Move* moves;
  Position position;
  int count = 0;
};

constexpr int ContinueGame = 0;

int finish(GameReader& reader, int code) {
  reader.moves[reader.count] = NoMove;
  return code;
}

// One move of a pair: a result ends the game, a move is played and stored.
int readPairMove(GameReader& reader) {
  char token[PgnTokenSize];
  bool opensComment = false;
  int length = readToken(reader.file, token, opensComment);
  if (opensComment) {
    skipComment(reader.file);
    return PgnUnreadable;
  }
  if (length == 0) return PgnEndOfFile;
  if (length < 0) return PgnUnreadable;
  if (std::strcmp(token, "1-0") == 0) return finish(reader, PgnWhiteWins);
  if (std::strcmp(token, "0-1") == 0) return finish(reader, PgnBlackWins);
  if (std::strcmp(token, "1/2-1/2") == 0) return finish(reader, PgnDraw);
  if (std::strcmp(token, "*") == 0) return PgnUnreadable;
  // Keep room for the end mark.
  if (reader.count >= PgnMaxMoves - 1) return PgnUnreadable;
  UndoRecord record{};
  if (parseSan(reader.position, token, record.move) != 0) return PgnUnreadable;
  makeMove(reader.position, record);
  if (inCheck(reader.position, static_cast<int>(reader.position.side ^ 1)) != 0) return PgnKingLeftInCheck;
  reader.moves[reader.count++] = record.move;
  return ContinueGame;
}

int readPair(GameReader& reader) {
  int code = readPairMove(reader);
  if (code != ContinueGame) return code;
  return readPairMove(reader);
}

}  // namespace

int parseSan(const Position& position, const char* text, Move& move) {
  char san[PgnTokenSize];
  int length = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '+' || *p == '#' || *p == 'x') continue;
    if (length == PgnTokenSize - 1) return -1;
    san[length++] = *p;
  }
  san[length] = '\0';
  int castling = parseCastling(position, san, move);
  if (castling != -2) return castling;
  if (unsigned type = pieceOfLetter(san[0]); type != 0) return parsePieceMove(position, san, length, type, move);
  if (isFileChar(san[0])) return parsePawnMove(position, san, length, move);
  return -3;
}

int readPgnGame(std::FILE* file, Move (&moves)[PgnMaxMoves]) {
  GameReader reader{file, moves, Position{}};
  setFromFen(reader.position, StartFen);
  int c;
  // After a rejected game the rest of it may hold comments with '[' in them.
  bool inComment = false;
  do {
    c = std::getc(file);
    if (c == EOF) return PgnEndOfFile;
    if (c == '{') inComment = true;
    if (c == '}') inComment = false;
  } while (inComment || c != '[');
  enum class State { Tag, Comment, Free } state = State::Tag;
  for (;;) {
    c = std::getc(file);
    if (c == EOF) return PgnEndOfFile;
    if (state == State::Tag) {
      if (c == ']') state = State::Free;
      continue;
    }
    if (state == State::Comment) {
      if (c == '}') state = State::Free;
      continue;
    }
    if (c == '[') {
      state = State::Tag;
      continue;
    }
    if (c == '{') {
      state = State::Comment;
      continue;
    }
    if (c == '*') return PgnUnreadable;
    if (c == '1' || c == '0') {
      c = std::getc(file);
      if (c == EOF) return PgnUnreadable;
      if (c == '-') {
        c = std::getc(file);
        if (c == EOF) return PgnUnreadable;
        if (c == '0') return finish(reader, PgnWhiteWins);
        if (c == '1') return finish(reader, PgnBlackWins);
      }
      if (c == '/') {
        for (int k = 0; k < 5 && std::getc(file) != EOF; ++k) {
        }
        return finish(reader, PgnDraw);
      }
    }
    if (c == '.') {
      int code = readPair(reader);
      if (code != ContinueGame) return code;
    }
  }
}
