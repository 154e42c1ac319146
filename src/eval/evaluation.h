#pragma once
// Static evaluation from White's point of view, in centipawns.

#include <memory>

#include "board/position.h"
#include "eval/attack_maps.h"
#include "eval/pawn_table.h"

struct Network;
struct NnueStack;

class Evaluation {
 public:
  Position* position = nullptr;
  // Entry used by the last pawn evaluation; null without pawns or without a table.
  PawnEntry* pawnEntry = nullptr;
  // Material classes: piece units div 8, at most 3.
  int phaseW = 0;
  int phaseB = 0;
  // Pawn count of both sides div 4.
  int pawnClass = 0;
  // Both colours' attacks in `position`, set by prepareAttacks.
  AttackMaps attacks = {};
  // The pawn table of this context; null: the global pawnTable.
  PawnTable* pawns = nullptr;
  // The net strong mode evaluates with (null: this hand-made evaluation) and its
  // accumulators, made by useNetwork (eval/nnue_evaluate.h).
  std::shared_ptr<const Network> network;
  std::unique_ptr<NnueStack> nnue;
  Evaluation();
  ~Evaluation();
};

extern Evaluation evaluator;

// Bare minors or a rook each without pawns: only the kings' placement counts, and
// evaluate maps no attacks.
bool kingsDecide(const Position& position);
// sign (+1 or -1) times the score from White's view.
int evaluate(Evaluation& evaluator, int sign, Position& position);
// Sets position, phaseW, phaseB and pawnClass as evaluate does.
void prepareEvaluation(Evaluation& evaluator, Position& position);
// Maps both colours' attacks for the piece terms and king safety; needs position set.
void prepareAttacks(Evaluation& evaluator);
// Pawn-structure score from White's view, through the pawn table when there is one.
// Needs position, phaseW and phaseB set.
int pawnEvaluate(Evaluation& evaluator);
// The pawn-structure score computed without the table.
int pawnStructure(const Evaluation& evaluator);

// Term of the live non-pawn piece in `slot` of `colour`, positive when good for
// that colour; the king's term includes its safety. These need prepareEvaluation
// and prepareAttacks for the position.
int pieceTerm(const Evaluation& evaluator, int colour, int slot);
// The sum of pieceTerm over every live non-pawn piece of `colour`, the king included.
int pieceTerms(const Evaluation& evaluator, int colour);
// King safety of that side's king, positive when good for that side.
int kingSafetyWhite(const Evaluation& evaluator);
int kingSafetyBlack(const Evaluation& evaluator);
