#include "shell/time_allocation.h"

#include <algorithm>
#include <climits>

#include "search/time_manager.h"

MoveBudget allocateTime(const MoveClock& clock, SearchMode mode, int overheadMs) {
  const int overhead = std::max(0, overheadMs);
  const int timeMs = clock.timeMs > overhead ? clock.timeMs - overhead : std::min(clock.timeMs, 0);
  if (mode == SearchMode::Strong) {
    ClockState state;
    state.timeMs = timeMs;
    state.incrementMs = clock.incrementMs;
    state.movesPerControl = clock.movesToGo;
    state.moveTimeMs = clock.moveTimeMs;
    const TimePlan plan = planTime(state);
    return {plan.softMs, plan.hardMs};
  }
  if (clock.moveTimeMs > 0) return {clock.moveTimeMs, clock.moveTimeMs};
  const long long movesToGo = clock.movesToGo > 0 ? clock.movesToGo + 1LL : 40;
  long long budget = timeMs / movesToGo + (4LL * clock.incrementMs) / 5;
  // An increment far above the clock must not spend time that is not there.
  if (timeMs > 0) budget = std::min<long long>(budget, timeMs / 2);
  // Saturated clocks must not overflow here, nor in the search's two thirds of the budget.
  constexpr long long Most = INT_MAX / 2;
  const int b = static_cast<int>(std::clamp(budget, -Most, Most));
  return {b, b};
}
