#pragma once
// Play below full strength (Skill Level, or UCI_LimitStrength with UCI_Elo): the search
// stops at a depth the level sets and keeps several lines, and the move is chosen among
// them with a push towards the weaker ones, greater and more random the lower the level.

#include <cstdint>

#include "board/types.h"

class InOut;
class SearchTree;
struct SearchLimits;

constexpr int FullSkill = 20;
constexpr int SkillLines = 4;

// Elo of each level below full strength, measured against the peers (README, "Playing
// weaker"); UCI_Elo's range is that of the table.
constexpr int SkillElo[FullSkill] = {1000, 1070, 1140, 1210, 1280, 1350, 1420, 1490, 1560, 1630,
                                     1700, 1770, 1840, 1910, 1980, 2050, 2120, 2190, 2260, 2330};
constexpr int MinElo = SkillElo[0];
constexpr int MaxElo = SkillElo[FullSkill - 1];

// The level of the next search: Skill Level, or the level UCI_Elo stands for (a
// fraction of a level decided at random); FullSkill when strength is not limited.
int skillLevelFor(const InOut& state, std::uint64_t& random);
// The limits of a search at `level` below full strength.
void limitForSkill(SearchLimits& limits, int level);
// The move at `level` among the lines of the tree's last iteration, with its reply in
// `ponder` when the line has one; NoMove when the tree kept no line.
Move pickSkillMove(const SearchTree& tree, int level, std::uint64_t& random, Move& ponder);
