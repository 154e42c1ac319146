#pragma once
// What separates the specified search from the strong one. The node, root and
// quiescence functions are written once and compiled for each policy; the classic
// policy has every feature off and so compiles to the specified search.

struct ClassicPolicy {
  static constexpr bool strong = false;
};

struct StrongPolicy {
  static constexpr bool strong = true;
};
