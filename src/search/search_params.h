#pragma once
// Strong mode's margins and reductions by name, so that a tuner can try other values
// without a rebuild. The defaults are in search_params.cpp, one line each; for one run
// the environment may set any of them: VENDRAKE_TUNE="Name=value,Name=value" (values
// outside a parameter's range are clamped, unknown names ignored).

enum class Tune : int {
  ReverseFutilityMargin,
  RazorMargin1,
  RazorMargin2,
  RazorMargin3,
  FutilityBase,
  FutilityPerPly,
  LmrBase,
  LmrDivisor,
  LmrHistoryDivisor,
  LateMoveBase,
  NullBase,
  NullDepthDivisor,
  NullMarginDivisor,
  Count
};

struct TuneParam {
  const char* name;
  int value;
  int min;
  int max;
  // The tuner's perturbation at its start.
  int step;
};

// The table, with the environment's values, made on first use and fixed after it.
const TuneParam* tuneTable();
inline int tuned(Tune t) { return tuneTable()[static_cast<int>(t)].value; }
// `text` ("Name=value,...") applied to a copy of the defaults; for tests.
void applyTuning(TuneParam* table, const char* text);
