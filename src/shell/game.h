#pragma once
// The game in progress: position, moves played, key history, search context.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "board/make_move.h"
#include "board/position.h"
#include "search/search_tree.h"
#include "shell/skill.h"
#include "board/key_history.h"

constexpr int MaxGamePlies = 1024;

// Game-end codes of applyGameMove.
constexpr int GameIllegal = -1;
constexpr int GameOn = 0;
constexpr int GameRepetition = 1;
constexpr int GameStalemate = 2;
constexpr int GameFiftyMoves = 3;
constexpr int GameBlackMated = 5;
constexpr int GameWhiteMated = 6;
constexpr int GameWhiteResigns = 7;
constexpr int GameBlackResigns = 8;

class Game {
 public:
  Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Each search writes its ply and the next, also at a full record.
  int scoreHistory[MaxGamePlies + 2] = {};
  // The side each score is for: the side to move when its search ran.
  unsigned char scoreSide[MaxGamePlies + 2] = {};
  KeyHistory keyHistory;
  std::thread searchThread;
  // Lets the main thread wait for the search thread with a time-out.
  std::mutex searchMutex;
  std::condition_variable searchEnded;
  bool searchDone = true;
  // Lines read but not yet dispatched, and the end of input. The reader thread fills
  // them under searchMutex and signals searchEnded, so one wait serves a line and the
  // end of a search alike. Without a reader (in-process use) the engine's own search
  // runs its budget out.
  std::deque<std::string> pendingLines;
  bool inputEnded = false;
  bool readsInput = false;
  UndoRecord playedMoves[MaxGamePlies];
  Position position;
  SearchTree searcher;
  int plyCount = 0;
  int fiftyCount = 0;
  // The strength of the running search (skill.h) and the generator of its choice.
  int searchSkill = FullSkill;
  std::uint64_t skillRandom = 0;
  // False after setboard: the book only knows games from the initial position.
  bool fromInitialPosition = true;
};

// fen == nullptr starts from the initial position. Returns -1 (game unchanged) for unusable FEN.
// `clearTables` false keeps what the hash tables know (the same game set up again).
int newGame(Game& game, const char* fen, bool clearTables = true);
// The halfmove clock of FEN text (its fifth field) as the game counts it, at most 99 so
// that the next reversible ply ends the game; 0 when the field is missing or no number.
int fenHalfmoveClock(const char* fen);
// True when `text` names a legal move of the side to move, with its code in `move`.
bool readLegalMove(Position& position, const char* text, Move& move);
// `enginesMove`: the engine played it. Only the engine resigns, and only for its own
// side: the mover after its own move, the side to move after the opponent's.
int applyGameMove(Game& game, Move move, bool enginesMove = false);
int applyUserMove(Game& game, const char* text);
bool hasNoLegalMove(Game& game);
void undoMove(Game& game);
bool shouldResign(const Game& game);
// Stores the score of a search on the current position at this ply and the next.
void recordSearchScore(Game& game, int score);
// Drops the oldest `plies` moves from the record, which then starts later; the position,
// keys and fifty-move count stay. For interfaces that send games longer than the record.
void forgetOldestPlies(Game& game, int plies);
