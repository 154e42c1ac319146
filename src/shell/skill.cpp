/*
 * Weakens play by level: skillLevelFor settles the level before a search, limitForSkill narrows
 * the limits for it, and pickSkillMove chooses from the lines of the finished tree. The random
 * draws advance the caller's state, so successive calls differ.
 */
#include "shell/skill.h"

#include <algorithm>

#include "search/search_tree.h"
#include "shell/in_out.h"

namespace {

std::uint64_t nextRandom(std::uint64_t& state) {
  // xorshift64*: a zero state would stay zero.
  if (state == 0) state = 0x9E3779B97F4A7C15ULL;
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

constexpr int PawnScore = 100;

}  // namespace

int skillLevelFor(const InOut& state, std::uint64_t& random) {
  if (!state.limitStrength) return state.skillLevel;
  const int elo = std::clamp(state.elo, MinElo, MaxElo);
  int level = 0;
  while (level + 1 < FullSkill && SkillElo[level + 1] <= elo) ++level;
  if (level + 1 >= FullSkill || SkillElo[level] == elo) return level;
  // Between two levels: the higher one as often as the Elo lies towards it.
  const int span = SkillElo[level + 1] - SkillElo[level];
  // Elo 1200 lies between 1149 and 1316: level 1, or level 2 for 51 of the 167 remainders.
  return level + (static_cast<int>(nextRandom(random) % static_cast<unsigned>(span)) < elo - SkillElo[level]);
}

void limitForSkill(SearchLimits& limits, int level) {
  limits.multiPv = std::max(limits.multiPv, SkillLines);
  // Level 0 gives a limit of 2, a single iteration; a lower limit already set stays.
  limits.depthLimit = std::min(limits.depthLimit, level + 2);
}

Move pickSkillMove(const SearchTree& tree, int level, std::uint64_t& random, Move& ponder) {
  const int count = tree.lineCount;
  if (count == 0) return NoMove;
  const int top = tree.lines[0].score;
  const int delta = std::min(top - tree.lines[count - 1].score, PawnScore);
  const int weakness = 120 - 2 * level;
  int chosen = 0;
  long long bestValue = -(1LL << 40);
  for (int i = 0; i < count; ++i) {
    // At level 0 with scores 50 and 20, weakness is 120 and delta 30: the first line ends at 50 to
    // 77, the second at 48 to 76. At level 19 the second reaches only 39 to 58.
    const long long push =
        (static_cast<long long>(weakness) * (top - tree.lines[i].score) +
         static_cast<long long>(delta) * static_cast<long long>(nextRandom(random) % static_cast<unsigned>(weakness))) /
        128;
    // On a tie the later line wins.
    if (tree.lines[i].score + push >= bestValue) {
      bestValue = tree.lines[i].score + push;
      chosen = i;
    }
  }
  const Move* line = tree.lines[chosen].line;
  ponder = isNoMoveWord(line[0]) || isNoMoveWord(line[1]) ? NoMove : line[1];
  return line[0];
}
