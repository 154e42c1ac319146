/*
 * Keeps the record of one game in step with its board: moves, position keys, fifty-move count and
 * search scores, with plyCount as the index into moves and scores. newGame resets them,
 * applyGameMove makes a move and judges whether it ends the game, and undoMove takes the last one
 * back. A search's score must be recorded before its move is applied, since both go by the current
 * plyCount.
 */
#include "shell/game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "book/book.h"
#include "eval/pawn_table.h"
#include "search/move_ordering.h"
#include "search/trans_table.h"
#include "shell/in_out.h"

Game::Game() {
  skillRandom = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  newGame(*this, nullptr);
}

namespace {

// A position the game can be played from: both kings, and the side not to move not in check.
bool playable(const Position& p) {
  if (!slotLive(p, White, 0) || !slotLive(p, Black, 0)) return false;
  return inCheck(p, static_cast<int>(p.side) ^ 1) == 0;
}

// The move code names a slot, not a square: a text whose from-square holds no
// piece of the mover would otherwise move whatever piece has slot 0, the king.
bool fromOwnPiece(const Position& p, const char* text) {
  if (!text[0] || !text[1]) return false;
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  return from >= 0 && from < 64 && (p.pieceBB[p.side][0] & SquareBit[from]) != 0;
}

}  // namespace

int newGame(Game& game, const char* fen, bool clearTables) {
  if (fen) {
    // Parsed into a scratch position first, so a refused FEN leaves the running game as it was.
    Position candidate;
    if (setFromFen(candidate, fen, game.position.chess960) != 0 || !playable(candidate)) return -1;
  }
  seedRandom(openingBook, static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  if (fen) {
    setFromFen(game.position, fen);
    openingBook.following = 0;
    game.fromInitialPosition = false;
  } else {
    setFromFen(game.position, StartFen);
    rewind(openingBook);
    game.fromInitialPosition = true;
  }
  resetKillersAndHistory(game.searcher);
  if (clearTables && transTable) clear(*transTable);
  if (clearTables && pawnTable) clear(*pawnTable);
  clearKeys(game.keyHistory);
  pushKey(game.keyHistory, game.position.code, 1);
  // Zero even when the FEN has a halfmove clock; a caller that wants it sets the count from
  // fenHalfmoveClock afterwards.
  game.fiftyCount = 0;
  game.plyCount = 0;
  game.scoreHistory[0] = game.scoreHistory[1] = 0;
  return 0;
}

int fenHalfmoveClock(const char* fen) {
  const char* c = fen;
  for (int field = 0; field < 4; ++field) {
    while (*c == ' ' || *c == '\t') ++c;
    if (*c == '\0') return 0;
    while (*c && *c != ' ' && *c != '\t') ++c;
  }
  while (*c == ' ' || *c == '\t') ++c;
  int count = 0;
  // The cap prevents overflow: 150 is read as 1, 15, 99. From 99 one more quiet move still meets
  // the == 100 test in applyGameMove, which a higher start would step past.
  for (; *c >= '0' && *c <= '9'; ++c) count = std::min(count * 10 + (*c - '0'), 99);
  return *c == '\0' || *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' ? count : 0;
}

bool hasNoLegalMove(Game& game) { return firstLegalMove(game.position) == NoMove; }

bool shouldResign(const Game& game) {
  const int p = game.plyCount;
  // Callers step back two plies at a time to stay with one side's scores; the ply limit below
  // keeps s(20) inside the record.
  auto s = [&](int back) { return game.scoreHistory[p - back]; };
  if (p <= 20 || s(2) >= -500) return false;
  int recent = (s(2) + s(4) + s(6) + s(8) + s(10)) / 5;
  int older = (s(12) + s(14) + s(16) + s(18) + s(20)) / 5;
  if (inOut.debugLines) std::printf("fs=%d ls=%d\n", older, recent);
  // With an older mean of -550, a recent mean of -700 resigns, but -640 does not, as it is not
  // below -650.
  return older < -500 && recent < older - 100;
}

// The move must already be pseudo-legal: only the mover's king is checked here. With any result
// but GameIllegal the move stays on the board and in the record.
int applyGameMove(Game& game, Move move, bool enginesMove) {
  // A full record takes no more moves; the caller answers as for an illegal move.
  if (game.plyCount >= MaxGamePlies) return GameIllegal;
  Position& p = game.position;
  UndoRecord& record = game.playedMoves[game.plyCount];
  record.move = move;
  const unsigned bits = makeMove(p, record);
  if (inCheck(p, static_cast<int>(p.side) ^ 1)) {
    unmakeMove(p, record);
    printBoard(p, stdout);
    return GameIllegal;
  }
  followMove(openingBook, move);
  ++game.plyCount;
  if (game.plyCount % 20 == 0)
    for (auto& colour : game.searcher.history)
      for (auto& type : colour)
        for (int& h : type) h = 0;
  // Tested ahead of the draw rules, so a mate on the hundredth quiet ply counts as mate.
  if (hasNoLegalMove(game)) {
    if (inCheck(p, static_cast<int>(p.side))) return p.side == White ? GameWhiteMated : GameBlackMated;
    return GameStalemate;
  }
  if (bits & (MoveCaptured | MovePawn)) {
    game.fiftyCount = 0;
  } else if (++game.fiftyCount == 100) {
    return GameFiftyMoves;
  }
  // No earlier position can recur after these moves, so the keys start afresh. Castling is among
  // them, though it leaves the fifty-move count running.
  if (bits & (MoveCaptured | MovePawn | MoveCastled)) {
    clearKeys(game.keyHistory);
    pushKey(game.keyHistory, p.code, 1);
  } else {
    pushKey(game.keyHistory, p.code, 0);
    if (countRepetitions(game.keyHistory, p.code) == 3) return GameRepetition;
  }
  // The scores are of the side that searched; it resigns when it is the engine's side.
  if (inOut.mode == ModePlay && shouldResign(game)) {
    // This is the ply of s(2) in shouldResign. The turn has already passed, so after the engine's
    // own move its side is side ^ 1.
    const unsigned losing = game.scoreSide[game.plyCount - 2];
    if (losing == (enginesMove ? p.side ^ 1 : p.side)) return losing == White ? GameWhiteResigns : GameBlackResigns;
  }
  return GameOn;
}

void recordSearchScore(Game& game, int score) {
  // The next ply gets the score too, so the two-ply steps of shouldResign find one whichever side
  // moved last.
  game.scoreHistory[game.plyCount + 1] = game.scoreHistory[game.plyCount] = score;
  game.scoreSide[game.plyCount + 1] = game.scoreSide[game.plyCount] = static_cast<unsigned char>(game.position.side);
}

bool readLegalMove(Position& position, const char* text, Move& move) {
  move = NoMove;
  textToMove(position, text, move);
  return fromOwnPiece(position, text) && isPseudoLegal(position, move) && keepsKingSafe(position, move);
}

int applyUserMove(Game& game, const char* text) {
  Move move = NoMove;
  textToMove(game.position, text, move);
  if (game.plyCount >= MaxGamePlies || !fromOwnPiece(game.position, text) || !isPseudoLegal(game.position, move)) {
    printBoard(game.position, stdout);
    return GameIllegal;
  }
  return applyGameMove(game, move);
}

void undoMove(Game& game) {
  if (game.plyCount == 0) return;
  // The book node belongs to the position before the undo and cannot be walked back.
  openingBook.following = 0;
  popKey(game.keyHistory);
  if (game.fiftyCount > 0) --game.fiftyCount;
  --game.plyCount;
  unmakeMove(game.position, game.playedMoves[game.plyCount]);
}

// With 300 plies and 100 to forget, record 100 becomes record 0 and 200 remain. Board, keys and
// fifty-move count stay, as the present position does not change.
void forgetOldestPlies(Game& game, int plies) {
  if (plies <= 0) return;
  if (plies > game.plyCount) plies = game.plyCount;
  const int kept = game.plyCount - plies;
  std::memmove(game.playedMoves, game.playedMoves + plies, sizeof(UndoRecord) * static_cast<std::size_t>(kept));
  // Two entries more than there are moves, because recordSearchScore writes at plyCount and
  // plyCount + 1.
  std::memmove(game.scoreHistory, game.scoreHistory + plies, sizeof(int) * static_cast<std::size_t>(kept + 2));
  std::memmove(game.scoreSide, game.scoreSide + plies, static_cast<std::size_t>(kept + 2));
  game.plyCount = kept;
  // The book knows games only from their first move.
  openingBook.following = 0;
  game.fromInitialPosition = false;
}
