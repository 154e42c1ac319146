// UCI_Elo read through the ladder's table of the levels' Elo.

#include <gtest/gtest.h>

#include <cstdint>

#include "shell/in_out.h"
#include "shell/skill.h"

namespace {

// The strongest level that the table gives `elo` (levels that measured alike share it).
int topLevelAt(int elo) {
  int level = 0;
  while (level + 1 < FullSkill && SkillElo[level + 1] <= elo) ++level;
  return level;
}

TEST(Skill, EloPlaysTheLevelsAroundIt) {
  InOut state;
  std::uint64_t random = 1;
  state.skillLevel = 7;
  EXPECT_EQ(skillLevelFor(state, random), 7);
  state.limitStrength = 1;
  for (int level = 0; level < FullSkill; ++level) {
    state.elo = SkillElo[level];
    EXPECT_EQ(skillLevelFor(state, random), topLevelAt(SkillElo[level])) << level;
  }
  for (const int elo : {MinElo - 500, 0}) {
    state.elo = elo;
    EXPECT_EQ(skillLevelFor(state, random), topLevelAt(MinElo)) << elo;
  }
  state.elo = MaxElo + 500;
  EXPECT_EQ(skillLevelFor(state, random), FullSkill - 1);
  // A quarter of the way from one level's Elo to the next: the higher a quarter of the time.
  for (int level = 0; level + 1 < FullSkill; ++level) {
    const int low = SkillElo[level], high = SkillElo[level + 1];
    if (high - low < 8) continue;
    state.elo = low + (high - low) / 4;
    int higher = 0;
    constexpr int Draws = 4000;
    for (int i = 0; i < Draws; ++i) {
      const int chosen = skillLevelFor(state, random);
      ASSERT_TRUE(chosen == level || chosen == level + 1) << level << " " << chosen;
      higher += chosen == level + 1;
    }
    EXPECT_NEAR(higher / double(Draws), double(state.elo - low) / (high - low), 0.04) << level;
  }
}

}  // namespace
