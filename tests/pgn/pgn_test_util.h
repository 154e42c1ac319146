#pragma once
// Helpers of the PGN tests: PGN text in a temporary file, games as coordinate text, output as lines.

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "pgn/pgn_reader.h"

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

inline FilePtr fileWith(const std::string& bytes) {
  FilePtr file(std::tmpfile());
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
  }
  return file;
}

// Coordinate text of the moves up to the end mark, replayed from the initial position.
inline std::string movesText(const Move* moves) {
  Position position;
  setFromFen(position, StartFen);
  std::string text;
  for (int i = 0; i < PgnMaxMoves && moves[i] != NoMove; ++i) {
    char buffer[8] = "";
    moveToText(position, moves[i], buffer);
    if (!text.empty()) text += ' ';
    text += buffer;
    UndoRecord record{};
    record.move = moves[i];
    makeMove(position, record);
  }
  return text;
}

struct GameRead {
  int code;
  std::string moves;  // only for codes 1, 2 and 3
  int plies;          // only for codes 1, 2 and 3
};

// Every game of the text, up to and without the final -1.
inline std::vector<GameRead> readAllGames(const std::string& pgn) {
  std::vector<GameRead> games;
  FilePtr file = fileWith(pgn);
  if (!file) return games;
  Move moves[PgnMaxMoves];
  // Each call reads at least one byte, so this bound is never reached by a sound reader.
  for (size_t calls = 0; calls <= pgn.size() + 1; ++calls) {
    int code = readPgnGame(file.get(), moves);
    if (code == PgnEndOfFile) return games;
    GameRead game{code, "", 0};
    if (code > 0) {
      game.moves = movesText(moves);
      while (game.plies < PgnMaxMoves && moves[game.plies] != NoMove) ++game.plies;
    }
    games.push_back(game);
  }
  games.push_back({999, "reader did not reach the end of the file", 0});
  return games;
}

inline std::vector<int> codesOf(const std::vector<GameRead>& games) {
  std::vector<int> codes;
  for (const GameRead& g : games) codes.push_back(g.code);
  return codes;
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<Move> legalMoves(Position& position) {
  Move list[MaxMoves];
  const int n = generateMoves(position, list, inCheck(position, static_cast<int>(position.side)));
  std::vector<Move> moves;
  for (int i = 0; i < n; ++i)
    if (keepsKingSafe(position, list[i])) moves.push_back(list[i]);
  return moves;
}

// SAN texts that name legal move `m` alone, shortest first: a piece move without, by file, by rank and by both
// parts of its square, each where no other piece of its type has a legal move to the same square (as players
// write it: a pinned piece needs no disambiguation); a promotion with and without '='.
inline std::vector<std::string> sanForms(const Position& p, Move m) {
  if (m == CastleShort) return {"O-O"};
  if (m == CastleLong) return {"O-O-O"};
  const int side = static_cast<int>(p.side);
  const int slot = static_cast<int>(moveLow(m) & 15);
  const int from = static_cast<int>(p.slotSquare[side][slot]);
  const int to = moveTo(m);
  const unsigned type = p.slotType[side][slot];
  const bool capture = (moveLow(m) & EnPassantFlag) != 0 || ((p.pieceBB[side ^ 1][0] >> to) & 1) != 0;
  const char fromFile = static_cast<char>('a' + fileOf(from)), fromRank = static_cast<char>('1' + rankOf(from));
  const std::string target = std::string(capture ? "x" : "") + static_cast<char>('a' + fileOf(to)) +
                             static_cast<char>('1' + rankOf(to));
  if (type == Pawn) {
    const std::string san = capture ? fromFile + target : target;
    if ((moveLow(m) & PromotionFlag) == 0) return {san};
    const char piece = pieceLetter(moveLow(m) >> 5);
    return {san + '=' + piece, san + piece};
  }
  bool sameFile = false, sameRank = false, any = false;
  for (int s = 0; s < 16; ++s) {
    const Move other = static_cast<Move>(to << 8 | s);
    Position scratch = p;
    if (s == slot || p.slotType[side][s] != type || !isPseudoLegal(p, other) || !keepsKingSafe(scratch, other)) continue;
    const int q = static_cast<int>(p.slotSquare[side][s]);
    any = true;
    sameFile |= fileOf(q) == fileOf(from);
    sameRank |= rankOf(q) == rankOf(from);
  }
  const std::string letter(1, pieceLetter(type));
  std::vector<std::string> forms;
  if (!any) forms.push_back(letter + target);
  if (!sameFile) forms.push_back(letter + fromFile + target);
  if (!sameRank) forms.push_back(letter + fromRank + target);
  forms.push_back(letter + fromFile + fromRank + target);
  return forms;
}
