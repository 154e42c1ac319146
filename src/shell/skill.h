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

// Elo of each level below full strength, measured against the peers (docs/skill-ladder.md,
// with phalanx at 2400); UCI_Elo's range is that of the table.
constexpr int SkillElo[FullSkill] = {982, 1149, 1316, 1482, 1567, 1652, 1736, 1813, 1890, 1967,
                                     2010, 2054, 2098, 2159, 2220, 2281, 2302, 2323, 2344, 2395};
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
