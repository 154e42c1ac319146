#include "search/time_manager.h"

#include <algorithm>

namespace {

// Moves assumed to remain when the control gives all the rest.
constexpr int SuddenDeathMoves = 30;

}  // namespace

TimePlan planTime(const ClockState& clock) {
  if (clock.moveTimeMs > 0) {
    const int reserve = std::min(50, clock.moveTimeMs / 10);
    const int t = std::max(1, clock.moveTimeMs - reserve);
    return {t, t};
  }
  const int movesToGo = clock.movesPerControl > 0
                            ? clock.movesPerControl - clock.movesPlayed % clock.movesPerControl
                            : SuddenDeathMoves;
  const long long time = std::max(0, clock.timeMs);
  const long long reserve = std::clamp<long long>(time / 25, 30, 1000);
  const long long available = std::max<long long>(1, time - reserve);
  const long long increment = std::max(0, clock.incrementMs);
  long long soft = available / movesToGo + increment * 3 / 4;
  // One move may take several times its share, but never most of what is left.
  const long long share = movesToGo <= 1 ? available * 9 / 10 : movesToGo == 2 ? available * 6 / 10 : available * 4 / 10;
  long long hard = std::min(5 * soft, share + increment / 2);
  hard = std::min(hard, available);
  soft = std::min(soft, hard);
  return {static_cast<int>(std::max<long long>(1, soft)), static_cast<int>(std::max<long long>(1, hard))};
}
