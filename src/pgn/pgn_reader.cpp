#include "pgn/pgn_reader.h"

#include <cstring>

#include "board/attack.h"
#include "board/make_move.h"

namespace {

constexpr bool isSeparator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool isLineEnd(int c) { return c == '\n' || c == '\r'; }
constexpr bool isBlank(int c) { return c == ' ' || c == '\t'; }
constexpr bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isTagNameChar(int c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Called after a '[' that starts a line inside a comment. True, with the '['
// pushed back for the next read, when the line goes on like a tag pair (a
// name, blanks, '"'); otherwise `c` is the first character that did not fit,
// not yet scanned.
bool startsTagPair(std::FILE* file, int& c) {
  c = std::getc(file);
  if (!isLetter(c)) return false;
  while (isTagNameChar(c)) c = std::getc(file);
  if (!isBlank(c)) return false;
  while (isBlank(c)) c = std::getc(file);
  if (c != '"') return false;
  std::ungetc('[', file);
  return true;
}

enum class CommentEnd { Closed, TagLine, EndOfFile };

// Reads the rest of a { } comment. A line in it that starts with a tag pair
// means its '}' is missing: the comment ends before that line.
CommentEnd skipComment(std::FILE* file) {
  bool lineStart = false;
  int c = std::getc(file);
  for (;;) {
    if (c == EOF) return CommentEnd::EndOfFile;
    if (c == '}') return CommentEnd::Closed;
    if (lineStart && c == '[') {
      if (startsTagPair(file, c)) return CommentEnd::TagLine;
      lineStart = false;
      continue;
    }
    lineStart = isLineEnd(c);
    c = std::getc(file);
  }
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

struct GameReader {
  std::FILE* file;
  Move* moves;
  Position position;
  int count = 0;
  PgnSkip skip = PgnSkip::None;
};

constexpr int ContinueGame = 0;

int finish(GameReader& reader, int code) {
  reader.moves[reader.count] = NoMove;
  reader.skip = PgnSkip::None;
  return code;
}

int reject(GameReader& reader, PgnSkip skip) {
  reader.skip = skip;
  return skip == PgnSkip::IllegalMove ? PgnKingLeftInCheck : PgnUnreadable;
}

// One move of a pair: a result ends the game, a move is played and stored.
int readPairMove(GameReader& reader) {
  char token[PgnTokenSize];
  bool opensComment = false;
  int length = readToken(reader.file, token, opensComment);
  if (opensComment) {
    // Skipped here so that a '[' inside it is not taken for the next game's tags.
    skipComment(reader.file);
    return reject(reader, PgnSkip::UnreadableMove);
  }
  if (length == 0) return PgnEndOfFile;
  if (length < 0) return reject(reader, PgnSkip::UnreadableMove);
  if (std::strcmp(token, "1-0") == 0) return finish(reader, PgnWhiteWins);
  if (std::strcmp(token, "0-1") == 0) return finish(reader, PgnBlackWins);
  if (std::strcmp(token, "1/2-1/2") == 0) return finish(reader, PgnDraw);
  if (std::strcmp(token, "*") == 0) return reject(reader, PgnSkip::NoResult);
  // Keep room for the end mark.
  if (reader.count >= PgnMaxMoves - 1) return reject(reader, PgnSkip::TooLong);
  UndoRecord record{};
  if (parseSan(reader.position, token, record.move) != 0) return reject(reader, PgnSkip::UnreadableMove);
  makeMove(reader.position, record);
  if (inCheck(reader.position, static_cast<int>(reader.position.side ^ 1)) != 0)
    return reject(reader, PgnSkip::IllegalMove);
  reader.moves[reader.count++] = record.move;
  return ContinueGame;
}

int readPair(GameReader& reader) {
  int code = readPairMove(reader);
  if (code != ContinueGame) return code;
  return readPairMove(reader);
}

int readGame(GameReader& reader) {
  std::FILE* file = reader.file;
  int c;
  // After a rejected game the rest of it may hold comments with '[' in them.
  do {
    c = std::getc(file);
    if (c == EOF) return PgnEndOfFile;
    if (c == '{' && skipComment(file) == CommentEnd::EndOfFile) return PgnEndOfFile;
  } while (c != '[');
  // From here the end of the file cuts the game off.
  reader.skip = PgnSkip::CutOff;
  enum class State { Tag, Free } state = State::Tag;
  for (;;) {
    c = std::getc(file);
    if (c == EOF) return PgnEndOfFile;
    if (state == State::Tag) {
      if (c == ']') state = State::Free;
      continue;
    }
    if (c == '[') {
      // Tags after moves: this game ended without a result, and the tag is the next game's.
      if (reader.count > 0) {
        std::ungetc('[', file);
        return reject(reader, PgnSkip::NoResult);
      }
      state = State::Tag;
      continue;
    }
    if (c == '{') {
      const CommentEnd end = skipComment(file);
      if (end == CommentEnd::EndOfFile) return PgnEndOfFile;
      if (end == CommentEnd::TagLine) return reject(reader, PgnSkip::UnclosedComment);
      continue;
    }
    if (c == '*') return reject(reader, PgnSkip::NoResult);
    if (c == '1' || c == '0') {
      c = std::getc(file);
      if (c == EOF) return reject(reader, PgnSkip::CutOff);
      if (c == '-') {
        c = std::getc(file);
        if (c == EOF) return reject(reader, PgnSkip::CutOff);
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

}  // namespace

int readPgnGame(std::FILE* file, Move (&moves)[PgnMaxMoves], PgnSkip& skip) {
  GameReader reader{file, moves, Position{}};
  setFromFen(reader.position, StartFen);
  const int code = readGame(reader);
  skip = reader.skip;
  return code;
}

int readPgnGame(std::FILE* file, Move (&moves)[PgnMaxMoves]) {
  PgnSkip skip = PgnSkip::None;
  return readPgnGame(file, moves, skip);
}
