/*
 * Computes distance-to-mate values for one class of endings by working back from the mates, and
 * checks a stored table against the successors of its positions. Both jobs begin in startWork,
 * which places the men on the board and keeps one representative position per table number in
 * ClassWork. Generation then runs Solver::start over the ranges, solveLevel for rising ply levels,
 * and a last pass that turns values into bytes and counts them. The tasks share the Solver's
 * arrays through atomics, and a stage has to finish before the next one reads its results. The
 * check uses no Solver and probes the store instead.
 */
#include "generator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "egtb/class_table.h"

namespace {

// The largest 32-bit value, so a smaller code replaces it in keepFirst without a special case.
constexpr std::uint32_t NoRep = 0xFFFFFFFFu;

// A number's value while a class is generated: final, Unresolved, or the ply
// level at which it is scheduled, kept as FirstPending + level in the range
// that no final value uses (between a draw and the longest stored mate).
constexpr std::int16_t Unresolved = -32768;
constexpr int FirstPending = 1;
// Levels run from 0 to 599, so their marks fill 1 to 600; a final value inside that span would be
// mistaken for a mark.
constexpr int MaxLevels = 600;
constexpr bool isPending(int v) { return v >= FirstPending && v < FirstPending + MaxLevels; }
constexpr bool isFinal(int v) { return v != Unresolved && !isPending(v); }

// Count of a number whose position another number stands for.
constexpr std::uint8_t NotCanonical = 255;
constexpr std::int8_t NoConversion = GenImpossibleByte;

// The side goes above the 32 index bits, so side and number sort and compare as one integer: side
// 1, index 5 gives 0x100000005.
std::uint64_t keyOf(int side, std::uint64_t index) { return (std::uint64_t(side) << 32) | index; }
std::uint64_t keyOf(const GenSlot& slot) { return keyOf(slot.side, slot.index); }
int sideOfKey(std::uint64_t key) { return static_cast<int>(key >> 32); }
std::uint32_t indexOfKey(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

// Whether the class's own counts are held with the sides exchanged (kpkp).
int flippedClass(int classNumber, const GenTableStore& store) {
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  return store.classes.lookup(counts) < 0 ? 1 : 0;
}

// A stretch of numbers of one table side: one task for the pool.
struct Range {
  int side;
  std::size_t begin, end;
};

// A range stays within one table side, and side 0 comes first with rising numbers. firstError and
// mergeStats depend on this order to give the same outcome however the pool schedules the tasks.
std::vector<Range> rangesOf(const std::vector<std::uint32_t> (&rep)[2], const GenWorkers& workers) {
  std::vector<Range> out;
  for (int t = 0; t < 2; ++t) {
    GenChunks chunks = genChunks(rep[t].size(), workers);
    for (std::size_t k = 0; k < chunks.count; ++k) {
      if (chunks.begin(k) < chunks.begin(k + 1)) out.push_back({t, chunks.begin(k), chunks.begin(k + 1)});
    }
  }
  return out;
}

// The first error of the tasks in task order, empty when there is none.
std::string firstError(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) {
    if (!e.empty()) return e;
  }
  return {};
}

// The class being generated or checked: its men and, per table side, the
// code of the first position placed for each number (NoRep: none).
struct ClassWork {
  int classNumber;
  const GenTableStore& store;
  const GenWorkers& workers;
  int flipped;
  GenBoard men;
  std::vector<std::uint32_t> rep[2];
  std::vector<Range> ranges;

  GenBoard boardOf(int t, std::size_t i) const {
    GenBoard b = men;
    // A table side counts from the class's own orientation, so a class held with the sides
    // exchanged needs the other side to move on the board.
    b.side = t ^ flipped;
    genDecode(rep[t][i], b);
    return b;
  }
};

// Atomic minimum: several placements can share a number, and keeping the smallest code makes the
// representative independent of thread timing. A failed exchange reloads `seen`, so the loop ends
// once the stored code is no larger than this one.
void keepFirst(std::uint32_t& rep, std::uint32_t code) {
  std::atomic_ref<std::uint32_t> r(rep);
  std::uint32_t seen = r.load(std::memory_order_relaxed);
  while (code < seen && !r.compare_exchange_weak(seen, code, std::memory_order_relaxed)) {
  }
}

// Every legal placement of the class, numbered, the kings' squares split over the pool.
bool enumerate(ClassWork& work, std::string& error) {
  const int classNumber = work.classNumber;
  for (int t = 0; t < 2; ++t) work.rep[t].assign(EgtbClasses[classNumber].expectedSize[t], NoRep);
  std::atomic<bool> outside{false};
  auto visit = [&](GenBoard& b) {
    GenBoard variants[5];
    for (int side = 0; side < 2; ++side) {
      b.side = side;
      // The board is reused for both sides to move, so the square is reset here; positions with an
      // en passant capture are added as separate variants below.
      b.ep = EgtbNoEnPassant;
      if (!genLegal(b)) continue;
      variants[0] = b;
      int n = 1 + genEnPassantVariants(b, variants + 1);
      for (int v = 0; v < n; ++v) {
        GenSlot slot = genSlotOf(variants[v], work.store.classes, false);
        // Checked before the write below, since an index past the end would corrupt memory. The
        // flag also stops the placing loops in the other tasks.
        if (slot.classNumber != classNumber || slot.index >= work.rep[slot.side].size()) {
          outside = true;
          return;
        }
        keepFirst(work.rep[slot.side][slot.index], genEncode(variants[v]));
      }
    }
  };
  // Squares man by man; like men in ascending order.
  auto place = [&](auto& self, GenBoard& board, int man) -> void {
    if (man >= board.men || man >= GenMaxMen) {
      visit(board);
      return;
    }
    // Pawns stand only on squares 8 to 55, leaving out the first and last rank.
    int low = board.type[man] == GenPawn ? 8 : 0, high = board.type[man] == GenPawn ? 55 : 63;
    // Starting above the previous like man places each set of squares once: two equal men on 10
    // and 20 are met as (10, 20) and not again as (20, 10).
    if (man > 0 && board.type[man - 1] == board.type[man] && board.colour[man - 1] == board.colour[man]) {
      low = std::max(low, board.square[man - 1] + 1);
    }
    for (int s = low; s <= high && !outside; ++s) {
      bool taken = false;
      for (int i = 0; i < man; ++i) taken |= board.square[i] == s;
      if (taken) continue;
      board.square[man] = s;
      self(self, board, man + 1);
    }
  };
  // Men 0 and 1 are the kings.
  genRunTasks(work.workers, 64 * 64, [&](std::size_t k) {
    GenBoard board = work.men;
    // Task k encodes both king squares: k = 266 gives squares 4 and 10, which are two files apart
    // and therefore go on to the other men.
    board.square[0] = static_cast<int>(k / 64);
    board.square[1] = static_cast<int>(k % 64);
    int df = (board.square[0] & 7) - (board.square[1] & 7), dr = (board.square[0] >> 3) - (board.square[1] >> 3);
    if (df >= -1 && df <= 1 && dr >= -1 && dr <= 1) return;  // kings on one square or side by side
    place(place, board, 2);
  });
  if (outside) error = std::string(EgtbClasses[classNumber].name) + ": a position numbers outside its table";
  return !outside;
}

void showStep(const GenWorkers& workers, int step) {
  if (workers.step) workers.step->store(step, std::memory_order_relaxed);
}

// The order matters: enumerate fills the representatives from the men set here, and the ranges are
// cut from the sizes of those arrays. boardOf relies on `flipped` and `men` as well.
bool startWork(ClassWork& work, std::string& error) {
  showStep(work.workers, GenStepPlacing);
  work.flipped = flippedClass(work.classNumber, work.store);
  work.men = genBoardOfClass(work.classNumber);
  if (!enumerate(work, error)) return false;
  work.ranges = rangesOf(work.rep, work.workers);
  return true;
}

void countValue(GenTableStats& s, const ClassWork& work, int t, std::size_t i, int v) {
  ++s.legal;
  if (v == 0) {
    ++s.draws;
  } else if (v > 0) {
    ++s.wins;
    // The strict comparison keeps the lowest number among equally long wins, since a range is
    // counted in rising order.
    if (genMoves(v) > s.longestWin) {
      s.longestWin = genMoves(v);
      s.longestWinBoard = work.boardOf(t, i);
    }
  } else {
    ++s.losses;
    // A side that is already mated loses in 0 moves, which does not exceed the initial 0. The
    // empty board marks that no loss was recorded yet, so such a position is still kept.
    if (genMoves(v) > s.longestLoss || s.longestLossBoard.men == 0) {
      s.longestLoss = genMoves(v);
      s.longestLossBoard = work.boardOf(t, i);
    }
  }
}

// Statistics of the ranges, merged in number order as if counted in one pass.
void mergeStats(GenTableStats& total, const GenTableStats& part) {
  total.legal += part.legal;
  total.wins += part.wins;
  total.draws += part.draws;
  total.losses += part.losses;
  // Strict again, so the earlier range wins a tie; the parts must be merged in range order.
  if (part.longestWin > total.longestWin) {
    total.longestWin = part.longestWin;
    total.longestWinBoard = part.longestWinBoard;
  }
  if (part.longestLossBoard.men != 0 && (part.longestLoss > total.longestLoss || total.longestLossBoard.men == 0)) {
    total.longestLoss = part.longestLoss;
    total.longestLossBoard = part.longestLossBoard;
  }
}

// The values of numbers being generated, shared by the pool's threads.
struct Solver {
  explicit Solver(ClassWork& w) : work(w) {}
  ClassWork& work;
  std::vector<std::int16_t> value[2];
  std::vector<std::int8_t> conversion[2];  // best conversion as a byte, NoConversion for none
  std::vector<std::uint8_t> count[2];      // open successors inside the class, or NotCanonical
  // Counts marks set per level, including ones later replaced by an earlier level. A nonzero entry
  // therefore only says that the level is worth a pass.
  std::atomic<std::uint64_t> scheduled[MaxLevels] = {};
  std::atomic<int> lastLevel{-1};
  std::atomic<bool> tooLong{false};

  // Wins fall on odd plies and losses on even ones: a win in 3 moves is level 5, a loss in 3 is
  // level 6, and a mated position is level 0.
  static int levelOf(int v) { return genIsWin(v) ? 2 * genMoves(v) - 1 : 2 * genMoves(v); }

  // Schedules a number that is not final for `level`, unless it is scheduled earlier.
  void schedule(int t, std::uint32_t i, int level) {
    // Tested before `scheduled` is indexed. The flag is turned into an error after the level loop,
    // because tasks have no error of their own there.
    if (level >= MaxLevels) {
      tooLong = true;
      return;
    }
    const auto mark = static_cast<std::int16_t>(FirstPending + level);
    std::atomic_ref<std::int16_t> v(value[t][i]);
    std::int16_t seen = v.load(std::memory_order_relaxed);
    do {
      // Marks only move to earlier levels: a win by conversion at level 9 drops to 5 when a
      // successor is found lost at level 4. Unresolved is below the marks, so it needs its own
      // test to be replaced.
      if (isFinal(seen) || (seen != Unresolved && seen <= mark)) return;
    } while (!v.compare_exchange_weak(seen, mark, std::memory_order_relaxed));
    scheduled[level].fetch_add(1, std::memory_order_relaxed);
    int last = lastLevel.load(std::memory_order_relaxed);
    while (level > last && !lastLevel.compare_exchange_weak(last, level, std::memory_order_relaxed)) {
    }
  }

  // Terminal positions, conversions and the count of distinct successors inside the class.
  std::string start(const Range& range) {
    const GenTableStore& store = work.store;
    const char* name = EgtbClasses[work.classNumber].name;
    GenChild children[256];
    std::uint64_t keys[512];
    const int t = range.side;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      if (work.rep[t][i] == NoRep) continue;
      GenBoard b = work.boardOf(t, i);
      GenSlot canon = genCanonicalSlotOf(b, store.classes, false);
      // Only the canonical number is solved; the others copy its value in the last pass of
      // genGenerateClass.
      if (keyOf(canon) != keyOf(t, i)) {
        count[t][i] = NotCanonical;
        continue;
      }
      int n = genChildren(b, children);
      const auto at = static_cast<std::uint32_t>(i);
      if (n == 0) {
        // No legal move: in check it is mate and seeds level 0, otherwise stalemate, which is
        // final as a draw at once and never passed on to parents.
        if (genAttacked(b, genKingSquare(b, b.side), 1 - b.side)) {
          schedule(t, at, 0);
        } else {
          value[t][i] = 0;
        }
        continue;
      }
      int best = Unresolved;
      int inside = 0;
      for (int c = 0; c < n; ++c) {
        if (children[c].converts) {
          int v = store.probe(children[c].board);
          if (v == GenUnknown) return std::string(name) + ": a conversion reaches a table that is not there";
          best = std::max(best, genBackUp(v));
        } else {
          keys[inside++] = keyOf(genCanonicalSlotOf(children[c].board, store.classes, false));
        }
      }
      // Moves that lead to the same canonical number count once, because solveLevel also lowers a
      // parent once per solved successor. Counting them twice would leave the parent open for
      // good.
      std::sort(keys, keys + inside);
      count[t][i] = static_cast<std::uint8_t>(std::unique(keys, keys + inside) - keys);
      if (best != Unresolved && !genByteOf(best, conversion[t][i])) {
        return std::string(name) + ": a distance beyond one byte";
      }
      // A winning conversion is scheduled without waiting for the open successors, since a quicker
      // win can still move it forward. With none open, the best conversion decides alone.
      // Otherwise a draw or loss by conversion waits in `conversion` until the successors are
      // solved.
      if (best != Unresolved && genIsWin(best)) {
        schedule(t, at, levelOf(best));
      } else if (count[t][i] == 0) {
        if (best == 0) {
          value[t][i] = 0;
        } else {
          schedule(t, at, levelOf(best));
        }
      }
    }
    return {};
  }

  // The numbers scheduled for `level` take their value; a loss makes its
  // parents wins a level later; a parent whose last open successor became a
  // win is lost a level later, or later when a conversion loses more slowly.
  void solveLevel(const Range& range, int level) {
    GenBoard parents[512];
    std::uint64_t keys[512];
    const int t = range.side;
    const auto mark = static_cast<std::int16_t>(FirstPending + level);
    // Level 4 gives a loss in 2 and level 5 a win in 3, the inverse of levelOf.
    const auto v = static_cast<std::int16_t>(level % 2 ? genWinIn((level + 1) / 2) : genLossIn(level / 2));
    for (std::size_t i = range.begin; i < range.end; ++i) {
      std::atomic_ref<std::int16_t> own(value[t][i]);
      // A number moved to an earlier level no longer carries this mark, so it is solved once.
      if (own.load(std::memory_order_relaxed) != mark) continue;
      own.store(v, std::memory_order_relaxed);
      GenBoard b = work.boardOf(t, i);
      int n = genParents(b, parents);
      int distinct = 0;
      for (int p = 0; p < n; ++p) {
        GenSlot slot = genCanonicalSlotOf(parents[p], work.store.classes, false);
        // Parents can belong to another class, and their numbers would index the wrong table here.
        if (slot.classNumber == work.classNumber) keys[distinct++] = keyOf(slot);
      }
      std::sort(keys, keys + distinct);
      distinct = static_cast<int>(std::unique(keys, keys + distinct) - keys);
      for (int p = 0; p < distinct; ++p) {
        const int pt = sideOfKey(keys[p]);
        const std::uint32_t pi = indexOfKey(keys[p]);
        std::atomic_ref<std::uint8_t> open(count[pt][pi]);
        std::uint8_t left = open.load(std::memory_order_relaxed);
        if (left == NotCanonical || isFinal(std::atomic_ref<std::int16_t>(value[pt][pi]).load(std::memory_order_relaxed)))
          continue;
        // An even level is a loss for the side to move, so the parent wins by moving here. Its
        // count is left alone and thus cannot reach zero.
        if (level % 2 == 0) {
          schedule(pt, pi, level + 1);
          continue;
        }
        // After a successful exchange `left` still holds the old count, so exactly one task sees 1
        // and handles the closing of the last successor.
        while (left != 0 && !open.compare_exchange_weak(left, static_cast<std::uint8_t>(left - 1),
                                                        std::memory_order_relaxed)) {
        }
        if (left != 1) continue;
        // With all successors inside the class lost to the opponent, the conversion decides. If
        // the last closes at level 5 and the best conversion loses in 4, level 8 is taken over
        // level 6. A drawing conversion schedules nothing, and the number ends as a draw.
        const std::int8_t converted = conversion[pt][pi];
        if (converted == NoConversion) {
          schedule(pt, pi, level + 1);
        } else if (int best = genValueOfByte(converted); genIsLoss(best)) {
          schedule(pt, pi, std::max(level + 1, levelOf(best)));
        }
      }
    }
  }
};

}  // namespace

std::vector<int> genDependencies(int classNumber) {
  EgtbMaterialIndex index;
  for (int c = 1; c <= EgtbClassCount; ++c) tbSetClassIndex(index, EgtbClasses[c]);
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  std::vector<int> out;
  auto add = [&](const int* changed) {
    int total = 0;
    for (int i = 0; i < 10; ++i) total += changed[i];
    // Bare kings have no class to depend on.
    if (total == 0) return;
    int c = tbLookupClass(index, changed);
    // The lookup gives a negative class number when the sides are exchanged; the table needed is
    // the same.
    c = c < 0 ? -c : c;
    if (c != 0 && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  // One move of either side: a capture of one of the other side's men, a
  // promotion of one of its own pawns, or both at once.
  for (int mover = 0; mover < 2; ++mover) {
    for (int victim = -1; victim < 5; ++victim) {
      for (int promotion = 0; promotion <= 4; ++promotion) {
        int changed[10];
        std::copy(counts, counts + 10, changed);
        // Counts hold five kinds per side, pawns first. The test skips a victim the other side
        // does not have; the decrement touches only this copy.
        if (victim >= 0 && changed[(1 - mover) * 5 + victim]-- == 0) continue;
        if (promotion > 0) {
          if (changed[mover * 5] == 0) continue;
          --changed[mover * 5];
          ++changed[mover * 5 + promotion];
        }
        if (victim >= 0 || promotion > 0) add(changed);
      }
    }
  }
  return out;
}

GenResult genGenerateClass(int classNumber, const GenTableStore& store, const GenWorkers& workers) {
  GenResult result;
  const EgtbClass& row = EgtbClasses[classNumber];
  // Checked first so that a missing table is reported before the costly placing of men.
  for (int dependency : genDependencies(classNumber)) {
    if (!store.has(dependency)) {
      result.error = std::string(row.name) + " needs " + EgtbClasses[dependency].name;
      return result;
    }
  }
  ClassWork work{classNumber, store, workers, 0, {}, {}, {}};
  if (!startWork(work, result.error)) return result;
  const std::vector<Range>& ranges = work.ranges;

  Solver solver(work);
  for (int t = 0; t < 2; ++t) {
    solver.value[t].assign(work.rep[t].size(), Unresolved);
    solver.conversion[t].assign(work.rep[t].size(), NoConversion);
    solver.count[t].assign(work.rep[t].size(), 0);
  }
  std::vector<std::string> errors(ranges.size());
  showStep(workers, GenStepStarting);
  genRunTasks(workers, ranges.size(), [&](std::size_t k) { errors[k] = solver.start(ranges[k]); });
  if (!(result.error = firstError(errors)).empty()) return result;

  // Ply order makes the distances shortest: solving a level schedules only later ones, so values
  // are final when set. `lastLevel` grows meanwhile and is read again on each turn.
  for (int level = 0; level <= solver.lastLevel; ++level) {
    if (solver.scheduled[level] == 0) continue;
    showStep(workers, GenStepLevels + level);
    genRunTasks(workers, ranges.size(), [&](std::size_t k) { solver.solveLevel(ranges[k], level); });
  }
  if (solver.tooLong) {
    result.error = std::string(row.name) + ": a distance beyond one byte";
    return result;
  }
  // Swapping with an empty vector releases the memory before the result tables are allocated;
  // clear() would keep the capacity.
  for (auto& c : solver.conversion) std::vector<std::int8_t>().swap(c);
  showStep(workers, GenStepFinishing);

  // Bytes: open positions are draws; other numbers of a position take the value of its canonical number.
  for (int t = 0; t < 2; ++t) result.table[t].assign(work.rep[t].size(), GenImpossibleByte);
  std::vector<GenTableStats> stats(ranges.size());
  genRunTasks(workers, ranges.size(), [&](std::size_t k) {
    const Range& range = ranges[k];
    const int t = range.side;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      if (work.rep[t][i] == NoRep) continue;
      int v = solver.value[t][i];
      if (solver.count[t][i] == NotCanonical) {
        GenSlot canon = genCanonicalSlotOf(work.boardOf(t, i), store.classes, false);
        v = solver.value[canon.side][canon.index];
      }
      // A number that never got a level can neither force mate nor be forced into it, so it is a
      // draw.
      if (!isFinal(v)) v = 0;
      if (genLongLoss(classNumber, t, static_cast<std::uint32_t>(i)) && v == genLossIn(127)) {
        result.table[t][i] = -127;  // read as a loss in 127 moves whatever the byte
      } else if (!genByteOf(v, result.table[t][i])) {
        errors[k] = std::string(row.name) + ": a distance beyond one byte";
        return;
      }
      countValue(stats[k], work, t, i, genValueOfByte(result.table[t][i]));
    }
  });
  if (!(result.error = firstError(errors)).empty()) return result;
  for (std::size_t k = 0; k < ranges.size(); ++k) mergeStats(result.stats[ranges[k].side], stats[k]);
  result.ok = true;
  return result;
}

GenResult genVerifyClass(int classNumber, const GenTableStore& store, const GenWorkers& workers) {
  GenResult result;
  const EgtbClass& row = EgtbClasses[classNumber];
  if (!store.has(classNumber)) {
    result.error = std::string(row.name) + ": no table to check";
    return result;
  }
  ClassWork work{classNumber, store, workers, 0, {}, {}, {}};
  if (!startWork(work, result.error)) return result;
  // A symmetric class is checked on its first table side only.
  const int sides = (row.flags & EgtbSymmetric) ? 1 : 2;
  std::vector<std::string> errors(work.ranges.size());
  std::vector<GenTableStats> stats(work.ranges.size());
  genRunTasks(workers, work.ranges.size(), [&](std::size_t k) {
    const Range& range = work.ranges[k];
    const int t = range.side;
    if (t >= sides) return;
    const std::vector<std::int8_t>& stored = store.table[classNumber][t];
    GenChild children[256];
    for (std::size_t i = range.begin; i < range.end; ++i) {
      char where[96];
      std::snprintf(where, sizeof where, "%s table %d number %zu", row.name, t, i);
      if (work.rep[t][i] == NoRep) {
        if (stored[i] != GenImpossibleByte) {
          errors[k] = std::string(where) + ": no legal position but a value";
          return;
        }
        continue;
      }
      GenBoard b = work.boardOf(t, i);
      int n = genChildren(b, children);
      int expected;
      if (n == 0) {
        expected = genAttacked(b, genKingSquare(b, b.side), 1 - b.side) ? genLossIn(0) : 0;
      } else {
        // Lower than any backed-up value, so the first successor replaces it; n is above zero
        // here.
        expected = -32768;
        for (int c = 0; c < n; ++c) {
          // Successors inside the class are probed too, so an entry is tested against the stored
          // table itself, not against a second solution.
          int v = store.probe(children[c].board);
          if (v == GenUnknown) {
            errors[k] = std::string(where) + ": a successor has no value";
            return;
          }
          expected = std::max(expected, genBackUp(v));
        }
      }
      if (genValueOfByte(stored[i]) != expected) {
        errors[k] = std::string(where) + ": stored " + std::to_string(stored[i]) + ", successors give " +
                    std::to_string(expected);
        return;
      }
      countValue(stats[k], work, t, i, expected);
    }
  });
  if (!(result.error = firstError(errors)).empty()) return result;
  for (std::size_t k = 0; k < work.ranges.size(); ++k) mergeStats(result.stats[work.ranges[k].side], stats[k]);
  result.ok = true;
  return result;
}
