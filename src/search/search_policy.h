#pragma once
// What separates the classic search from the strong one. The node, root and
// quiescence functions are written once and compiled for each policy; the classic
// policy has every feature off and so compiles to the original classic search.

struct ClassicPolicy {
  static constexpr bool strong = false;
  static constexpr bool reductions = false;
  static constexpr bool leafPruning = false;
  static constexpr bool evalTerms = false;
  static constexpr bool quiesceSkipsLosing = false;
  static constexpr bool quiesceTable = false;
};

// Strong mode: node-relative mates, a bucketed table, null move by depth and margin,
// and each feature below kept for what it gave in self-play.
struct StrongPolicy {
  static constexpr bool strong = true;
  // Late moves searched shallower first, by depth and move number.
  static constexpr bool reductions = true;
  // Reverse futility, razoring, futility, late-move and exchange pruning near the leaves.
  static constexpr bool leafPruning = true;
  // Mobility, king attack, passed pawns and threats added to the evaluation.
  static constexpr bool evalTerms = true;
  // The quiescence search leaves out captures that lose material by the exchange.
  static constexpr bool quiesceSkipsLosing = true;
  // The quiescence search reads and writes the table.
  static constexpr bool quiesceTable = true;
};
