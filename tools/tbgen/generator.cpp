#include "generator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "egtb/class_table.h"
#include "gen_space.h"

namespace {

// What the solver knows of a number, 16 bits:
//   Invalid: no position; Draw: a draw known at the start;
//   Final + level, Pending + level: valued, or scheduled to be, at a ply level;
//   Open | successors << 8 | conversion: not valued yet, with the count of its
//   successors inside the class not yet won for the other side, and its best
//   conversion (0 none, 1 a draw, 2 + n a loss in n moves).
using State = std::uint16_t;
constexpr State Invalid = 0;
constexpr State Draw = 1;
constexpr State Final = 0x1000;
constexpr State Pending = 0x2000;
constexpr State Open = 0x8000;
constexpr int MaxLevels = 600;
constexpr int MaxOpen = 127;

constexpr bool isPending(State s) { return s >= Pending && s < Open; }
int levelOf(int v) { return genIsWin(v) ? 2 * genMoves(v) - 1 : 2 * genMoves(v); }
int valueOfLevel(int level) { return level % 2 ? genWinIn((level + 1) / 2) : genLossIn(level / 2); }

// A stretch of numbers of one side to move: one task for the pool.
struct Range {
  int side;
  std::uint32_t begin, end;
};

// Numbers in a block, the unit of the solver's hints on where scheduled numbers lie.
constexpr std::uint32_t BlockSize = 4096;

// Ranges of whole blocks.
std::vector<Range> rangesOf(std::uint32_t size, const GenWorkers& workers) {
  std::vector<Range> out;
  const GenChunks chunks = genChunks((size + BlockSize - 1) / BlockSize * BlockSize, workers);
  auto cut = [&](std::size_t k) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, chunks.begin(k) / BlockSize * BlockSize));
  };
  for (int t = 0; t < 2; ++t) {
    for (std::size_t k = 0; k < chunks.count; ++k)
      if (cut(k) < cut(k + 1)) out.push_back({t, cut(k), cut(k + 1)});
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

void showStep(const GenWorkers& workers, int step) {
  if (workers.step) workers.step->store(step, std::memory_order_relaxed);
}

// Whether two moves of `mover` from a position (or two taken back) may reach
// one position: only through a reflection of a pawnless board in a long
// diagonal, which must hold the other king and leave the mover's king on or
// beside it.
bool mayMerge(const GenSpace& space, const GenPos& pos, int mover) {
  if (!space.pawnless) return false;
  const int fixed = pos.sq[1 - mover], moving = pos.sq[mover];
  const int f = fixed & 7, r = fixed >> 3, mf = moving & 7, mr = moving >> 3;
  return (f == r && mf - mr <= 1 && mr - mf <= 1) || (f + r == 7 && mf + mr >= 6 && mf + mr <= 8);
}

// The man whose square differs between two positions one move apart.
int moved(const GenPos& a, const GenPos& b) {
  for (int m = 0;; ++m)
    if (a.sq[m] != b.sq[m] || m + 1 == GenSpaceMen) return m;
}

bool inCheck(const GenSpace& space, const GenPos& pos) {
  return gen_space::attackedBy(space, pos.sq, gen_space::occupancy(space, pos.sq), pos.sq[pos.side], 1 - pos.side, -1);
}

// The longest win and loss of a table side: the first number of the most moves.
struct Longest {
  int moves = -1;
  std::uint32_t index = 0;
  GenPos pos;
  void offer(int m, std::uint32_t i, const GenPos& p) {
    if (m > moves || (m == moves && i < index)) *this = {m, i, p};
  }
};
struct Longests {
  Longest win[2], loss[2];
  void offer(int side, std::uint32_t index, int value, const GenPos& pos) {
    if (genIsWin(value)) win[side].offer(genMoves(value), index, pos);
    else if (genIsLoss(value)) loss[side].offer(genMoves(value), index, pos);
  }
  void merge(const Longests& o) {
    for (int t = 0; t < 2; ++t) {
      if (o.win[t].moves >= 0) win[t].offer(o.win[t].moves, o.win[t].index, o.win[t].pos);
      if (o.loss[t].moves >= 0) loss[t].offer(o.loss[t].moves, o.loss[t].index, o.loss[t].pos);
    }
  }
};

// The board a number of the engine's table stands for, as the men are placed
// in order: of the symmetric images of `pos` that take that number, the one
// of the least code, like men in ascending order.
GenBoard firstBoardOf(const GenSpace& space, int flipped, int side, std::uint32_t index, const GenPos& pos) {
  std::uint32_t best = 0xFFFFFFFFu;
  for (int s = 0; s < (space.pawnless ? 8 : 2); ++s) {
    GenPos image = pos;
    for (int m = 0; m < space.men; ++m) image.sq[m] = gen_space::tables.image[s][pos.sq[m]];
    int sides[8];
    std::uint32_t numbers[8];
    genSlots(space, image, sides, numbers);
    if (sides[0] != side || numbers[0] != index) continue;
    GenBoard b = genBoardOf(space, image);
    for (int m = 2; m < space.men; m = space.groupEnd[m]) std::sort(b.square + m, b.square + space.groupEnd[m]);
    best = std::min(best, genEncode(b));
  }
  GenBoard b = genBoardOfClass(space.classNumber);
  b.side = side ^ flipped;
  genDecode(best, b);
  return b;
}

// Counts of a finished table (one byte a number, 127 for no position) and its longest positions.
void tableStats(const GenSpace& space, int flipped, const std::vector<std::int8_t> (&table)[2], int sides,
                const Longests& longest, const GenWorkers& workers, GenTableStats (&stats)[2]) {
  for (int t = 0; t < sides; ++t) {
    const GenChunks chunks = genChunks(table[t].size(), workers);
    std::vector<GenTableStats> parts(chunks.count);
    genRunTasks(workers, chunks.count, [&](std::size_t k) {
      GenTableStats& s = parts[k];
      for (std::size_t i = chunks.begin(k); i < chunks.begin(k + 1); ++i) {
        const std::int8_t b = table[t][i];
        if (b == GenImpossibleByte) continue;
        ++s.legal;
        const int v = genValueOfByte(b);
        if (v == 0) ++s.draws;
        else if (v > 0) ++s.wins;
        else ++s.losses;
      }
    });
    GenTableStats& s = stats[t];
    s = {};
    for (const GenTableStats& p : parts) {
      s.legal += p.legal;
      s.wins += p.wins;
      s.draws += p.draws;
      s.losses += p.losses;
    }
    if (longest.win[t].moves > 0) {
      s.longestWin = longest.win[t].moves;
      s.longestWinBoard = firstBoardOf(space, flipped, t, longest.win[t].index, longest.win[t].pos);
    }
    if (longest.loss[t].moves >= 0) {
      s.longestLoss = longest.loss[t].moves;
      s.longestLossBoard = firstBoardOf(space, flipped, t, longest.loss[t].index, longest.loss[t].pos);
    }
  }
}

// The class being generated or checked: its numbering and the tasks over it.
struct ClassWork {
  ClassWork(int c, const GenTableStore& s, const GenWorkers& w) : classNumber(c), store(s), workers(w) {
    space = std::make_unique<GenSpace>();
    genSpaceOf(c, *space);
    flipped = space->target[0][0][0].flip;
    ranges = rangesOf(space->size, workers);
    sideOneRanges = static_cast<std::size_t>(
        std::find_if(ranges.begin(), ranges.end(), [](const Range& r) { return r.side == 1; }) - ranges.begin());
  }
  int classNumber;
  const GenTableStore& store;
  const GenWorkers& workers;
  std::unique_ptr<GenSpace> space;
  int flipped = 0;
  std::vector<Range> ranges;  // side 0's first
  std::size_t sideOneRanges = 0;

  std::string where(int side, std::uint32_t index) const {
    char text[96];
    std::snprintf(text, sizeof text, "%s table %d number %u", EgtbClasses[classNumber].name, side, index);
    return text;
  }
};

// The values of numbers being generated, shared by the pool's threads.
struct Solver {
  explicit Solver(ClassWork& w) : work(w), space(*w.space) {
    for (auto& s : state) s.assign(space.size, Invalid);
    for (auto& e : earliest) e.assign((space.size + BlockSize - 1) / BlockSize, NoLevel);
    levels.assign(w.ranges.size(), std::vector<std::uint32_t>(MaxLevels, 0));
  }
  ClassWork& work;
  const GenSpace& space;
  std::vector<State> state[2];
  // Per block, no later than the first level any of its numbers is scheduled for.
  static constexpr std::uint16_t NoLevel = 0xFFFF;
  std::vector<std::uint16_t> earliest[2];
  std::vector<std::vector<std::uint32_t>> levels;  // per task: numbers it scheduled for each level
  std::vector<std::uint64_t> scheduled = std::vector<std::uint64_t>(MaxLevels, 0);
  std::atomic<bool> tooLong{false};

  void countLevel(std::size_t task, int level) {
    if (level >= MaxLevels) tooLong = true;
    else ++levels[task][level];
  }
  State pendingAt(std::size_t task, int level) {
    countLevel(task, level);
    return static_cast<State>(Pending + std::min(level, MaxLevels - 1));
  }
  // Adds the tasks' counts to `scheduled`; the last level with any, or -1.
  int gatherLevels() {
    int last = -1;
    for (auto& task : levels) {
      for (int l = 0; l < MaxLevels; ++l) {
        scheduled[l] += task[l];
        task[l] = 0;
      }
    }
    for (int l = 0; l < MaxLevels; ++l)
      if (scheduled[l]) last = l;
    return last;
  }

  // Mates, stalemates, conversions and the count of distinct successors inside the class.
  std::string start(std::size_t task, const Range& range) {
    const char* name = EgtbClasses[work.classNumber].name;
    std::string error;
    std::vector<State>& own = state[range.side];
    std::vector<std::uint16_t>& blocks = earliest[range.side];
    genSpaceForEach(space, range.side, range.begin, range.end, [&](std::uint32_t n, const GenPos& pos) {
      if (!error.empty()) return;
      std::uint32_t inside[256];
      int count = 0, moves = 0, best = -32768;
      const bool merge = mayMerge(space, pos, pos.side);
      genSpaceChildren(space, pos, [&](const GenMove& move, const GenPos& child) {
        ++moves;
        if (!move.converts) {
          if (merge) inside[count] = genSpaceIndex(space, child);
          ++count;
          return;
        }
        const int v = genConversionValue(space, work.store, move, child);
        if (v == GenUnknown) error = std::string(name) + ": a conversion reaches a table that is not there";
        best = std::max(best, genBackUp(v));
      });
      if (merge) {
        std::sort(inside, inside + count);
        count = static_cast<int>(std::unique(inside, inside + count) - inside);
      }
      if (best != -32768 && genIsLoss(best) && genMoves(best) > 126) error = std::string(name) + ": a distance beyond one byte";
      if (count > MaxOpen) error = std::string(name) + ": too many moves";
      if (moves == 0) {
        own[n] = inCheck(space, pos) ? pendingAt(task, 0) : Draw;
      } else if (best != -32768 && genIsWin(best)) {
        own[n] = pendingAt(task, levelOf(best));
      } else if (count == 0) {
        own[n] = best == 0 ? Draw : pendingAt(task, levelOf(best));
      } else {
        const int conversion = best == -32768 ? 0 : best == 0 ? 1 : 2 + genMoves(best);
        own[n] = static_cast<State>(Open | count << 8 | conversion);
      }
      if (isPending(own[n]))
        blocks[n / BlockSize] = std::min<std::uint16_t>(blocks[n / BlockSize], static_cast<std::uint16_t>(own[n] - Pending));
    });
    return error;
  }

  // Lowers a block's earliest level to `level`.
  static void hint(std::vector<std::uint16_t>& earliest, std::uint32_t n, int level) {
    std::atomic_ref<std::uint16_t> e(earliest[n / BlockSize]);
    std::uint16_t seen = e.load(std::memory_order_relaxed);
    while (level < seen && !e.compare_exchange_weak(seen, static_cast<std::uint16_t>(level), std::memory_order_relaxed)) {
    }
  }

  // A number lost at `level` makes its parents won a level later.
  void winParents(std::size_t task, int side, const std::uint32_t* at, int n, int level) {
    const auto won = static_cast<State>(Pending + level + 1);
    std::vector<State>& parents = state[side];
    for (int k = 0; k < n; ++k) {
      std::atomic_ref<State> s(parents[at[k]]);
      const State seen = s.load(std::memory_order_relaxed);
      if ((seen & Open) || (isPending(seen) && seen > won)) {
        s.store(won, std::memory_order_relaxed);
        countLevel(task, level + 1);
        hint(earliest[side], at[k], level + 1);
      }
    }
  }

  // A number won at `level` closes one successor of each parent; a parent
  // left with none is lost a level later, or later when a conversion loses more slowly.
  void closeParents(std::size_t task, int side, const std::uint32_t* at, int n, int level) {
    std::vector<State>& parents = state[side];
    for (int k = 0; k < n; ++k) {
      std::atomic_ref<State> s(parents[at[k]]);
      State seen = s.load(std::memory_order_relaxed);
      while (seen & Open) {
        State next;
        int lost = -1;
        if (((seen >> 8) & 0x7F) > 1) {
          next = static_cast<State>(seen - 0x100);
        } else if (const int conversion = seen & 0xFF; conversion == 1) {
          next = Draw;
        } else {
          lost = conversion == 0 ? level + 1 : std::max(level + 1, 2 * (conversion - 2));
          next = static_cast<State>(Pending + std::min(lost, MaxLevels - 1));
        }
        if (s.compare_exchange_weak(seen, next, std::memory_order_relaxed)) {
          if (lost >= 0) {
            countLevel(task, lost);
            hint(earliest[side], at[k], std::min(lost, MaxLevels - 1));
          }
          break;
        }
      }
    }
  }

  // The numbers scheduled for `level` take their value and pass it to their
  // parents. The sides to move take turns, so that while one side's numbers
  // and block hints are read here only the other side's change.
  void solveLevel(std::size_t task, const Range& range, int level) {
    State* own = state[range.side].data();
    const int other = 1 - range.side;
    const auto mark = static_cast<State>(Pending + level);
    const auto valued = static_cast<State>(Final + level);
    // Parents are fetched while more are found, and updated in one go.
    constexpr int Buffered = 2048, Room = 512;
    std::uint32_t parents[Buffered + Room];
    int buffered = 0;
    auto flush = [&] {
      if (level % 2 == 0) winParents(task, other, parents, buffered, level);
      else closeParents(task, other, parents, buffered, level);
      buffered = 0;
    };
    GenPos pos;
    for (std::uint32_t block = range.begin; block < range.end; block += BlockSize) {
      std::uint16_t& first = earliest[range.side][block / BlockSize];
      if (first > level) continue;
      std::uint16_t later = NoLevel;
      const std::uint32_t end = std::min(range.end, block + BlockSize);
      for (std::uint32_t n = block;; ++n) {
        n = findPending(own, n, end);
        if (n == end) break;
        if (own[n] != mark) {
          later = std::min<std::uint16_t>(later, static_cast<std::uint16_t>(own[n] - Pending));
          continue;
        }
        own[n] = valued;
        decode(range.side, n, pos);
        std::uint32_t* at = parents + buffered;
        int count = 0;
        genSpaceParents(space, pos, [&](const GenPos& p) {
          at[count] = genSpaceIndexAfter(space, n, pos, moved(pos, p), p);
          __builtin_prefetch(&state[other][at[count]], 1);
          ++count;
        });
        if (mayMerge(space, pos, 1 - pos.side)) {
          std::sort(at, at + count);
          count = static_cast<int>(std::unique(at, at + count) - at);
        }
        buffered += count;
        if (buffered >= Buffered) flush();
      }
      first = later;
    }
    flush();
  }

  // The first number from `n` on whose state is pending at any level, or `end`.
  static std::uint32_t findPending(const State* states, std::uint32_t n, std::uint32_t end) {
    for (; n < end && n % 4; ++n)
      if (isPending(states[n])) return n;
    // Four states a word: pending ones have bit 15 clear and bit 13 or 14 set.
    constexpr std::uint64_t Lanes = 0x2000200020002000u;
    for (; n + 4 <= end; n += 4) {
      std::uint64_t word;
      std::memcpy(&word, states + n, sizeof word);
      if ((word | word >> 1) & ~(word >> 2) & Lanes) break;
    }
    for (; n < end; ++n)
      if (isPending(states[n])) return n;
    return end;
  }

  // The position of a number known to be valid.
  void decode(int side, std::uint32_t n, GenPos& pos) const {
    genSpaceForEach(space, side, n, n + 1, [&](std::uint32_t, const GenPos& p) { pos = p; });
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
  for (int dependency : genDependencies(classNumber)) {
    if (!store.has(dependency)) {
      result.error = std::string(row.name) + " needs " + EgtbClasses[dependency].name;
      return result;
    }
  }
  ClassWork work(classNumber, store, workers);
  const GenSpace& space = *work.space;
  const std::vector<Range>& ranges = work.ranges;
  Solver solver(work);
  std::vector<std::string> errors(ranges.size());
  showStep(workers, GenStepStarting);
  genRunTasks(workers, ranges.size(), [&](std::size_t k) { errors[k] = solver.start(k, ranges[k]); });
  if (!(result.error = firstError(errors)).empty()) return result;

  for (int level = 0, last = solver.gatherLevels(); level <= last; ++level) {
    if (solver.scheduled[level] == 0) continue;
    showStep(workers, GenStepLevels + level);
    for (int t = 0; t < 2; ++t) {
      const std::size_t first = t == 0 ? 0 : work.sideOneRanges, count = t == 0 ? work.sideOneRanges : ranges.size() - first;
      genRunTasks(workers, count, [&](std::size_t k) { solver.solveLevel(first + k, ranges[first + k], level); });
    }
    last = solver.gatherLevels();
  }
  if (solver.tooLong) {
    result.error = std::string(row.name) + ": a distance beyond one byte";
    return result;
  }
  showStep(workers, GenStepFinishing);

  // Bytes in the engine's numbering: open positions are draws; every number
  // of a position takes its value, numbers of no position hold 127.
  for (int t = 0; t < 2; ++t) result.table[t].assign(row.expectedSize[t], GenImpossibleByte);
  std::vector<Longests> longest(ranges.size());
  genRunTasks(workers, ranges.size(), [&](std::size_t k) {
    const Range& range = ranges[k];
    const std::vector<State>& own = solver.state[range.side];
    genSpaceForEach(space, range.side, range.begin, range.end, [&](std::uint32_t n, const GenPos& pos) {
      if (!errors[k].empty()) return;
      const State s = own[n];
      const int v = s >= Final && s < Pending ? valueOfLevel(s - Final) : 0;
      if (isPending(s) || s == Invalid) errors[k] = std::string(row.name) + ": a position left unsolved";
      int sides[8];
      std::uint32_t numbers[8];
      const int slots = genSlots(space, pos, sides, numbers);
      for (int j = 0; j < slots; ++j) {
        const int t = sides[j];
        const std::uint32_t i = numbers[j];
        if (i >= result.table[t].size()) {
          errors[k] = std::string(row.name) + ": a position numbers outside its table";
          return;
        }
        std::int8_t byte;
        if (genLongLoss(classNumber, t, i) && v == genLossIn(127)) {
          byte = -127;  // read as a loss in 127 moves whatever the byte
        } else if (!genByteOf(v, byte)) {
          errors[k] = std::string(row.name) + ": a distance beyond one byte";
          return;
        }
        std::atomic_ref<std::int8_t> out(result.table[t][i]);
        const std::int8_t before = out.load(std::memory_order_relaxed);
        if (before != GenImpossibleByte && before != byte) {
          errors[k] = work.where(t, i) + ": two positions of different values";
          return;
        }
        out.store(byte, std::memory_order_relaxed);
        longest[k].offer(t, i, genValueOfByte(byte), pos);
      }
    });
  });
  if (!(result.error = firstError(errors)).empty()) return result;
  for (auto& s : solver.state) std::vector<State>().swap(s);
  Longests all;
  for (const Longests& l : longest) all.merge(l);
  tableStats(space, work.flipped, result.table, 2, all, workers, result.stats);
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
  ClassWork work(classNumber, store, workers);
  const GenSpace& space = *work.space;
  const std::vector<Range>& ranges = work.ranges;
  const int sides = (row.flags & EgtbSymmetric) ? 1 : 2;
  const std::vector<std::int8_t>(&stored)[2] = store.table[classNumber];
  for (int t = 0; t < sides; ++t) {
    if (stored[t].size() != row.expectedSize[t]) {
      result.error = std::string(row.name) + ": a table of the wrong size";
      return result;
    }
  }

  // The first fault by table side and number, as a check in number order finds it.
  struct Fault {
    std::uint64_t key = ~std::uint64_t{0};
    std::string text;
    void offer(int side, std::uint32_t index, const std::string& what) {
      const std::uint64_t k = (std::uint64_t(side) << 32) | index;
      if (k < key) key = k, text = what;
    }
  };
  std::vector<Fault> faults(ranges.size());
  auto faultAt = [&](std::size_t k, int side, std::uint32_t index, const std::string& what) {
    faults[k].offer(side, index, work.where(side, index) + ": " + what);
  };

  // Every position reads its value from its numbers, which are marked as taken.
  std::vector<std::int16_t> value[2];
  for (auto& v : value) v.assign(space.size, 0);
  std::vector<std::uint64_t> taken[2];
  for (int t = 0; t < sides; ++t) taken[t].assign(stored[t].size() / 64 + 1, 0);
  auto read = [&](int t, std::uint32_t i) {
    const int side = sides == 1 ? 0 : t;
    if (genLongLoss(classNumber, side, i)) return genLossIn(127);
    return genValueOfByte(stored[side][i]);
  };
  showStep(workers, GenStepStarting);
  genRunTasks(workers, ranges.size(), [&](std::size_t k) {
    const Range& range = ranges[k];
    genSpaceForEach(space, range.side, range.begin, range.end, [&](std::uint32_t n, const GenPos& pos) {
      int slotSides[8];
      std::uint32_t numbers[8];
      const int slots = genSlots(space, pos, slotSides, numbers);
      for (int j = 0; j < slots; ++j) {
        if (numbers[j] >= row.expectedSize[slotSides[j]]) {
          faultAt(k, slotSides[j], 0, "a position numbers outside its table");
          return;
        }
      }
      value[range.side][n] = static_cast<std::int16_t>(read(slotSides[0], numbers[0]));
      for (int j = 0; j < slots; ++j) {
        if (slotSides[j] >= sides) continue;
        std::atomic_ref<std::uint64_t> word(taken[slotSides[j]][numbers[j] / 64]);
        word.fetch_or(std::uint64_t{1} << (numbers[j] % 64), std::memory_order_relaxed);
      }
    });
  });
  for (int t = 0; t < sides; ++t) {
    const GenChunks chunks = genChunks(stored[t].size(), workers);
    std::vector<Fault> stray(chunks.count);
    genRunTasks(workers, chunks.count, [&](std::size_t k) {
      for (std::size_t i = chunks.begin(k); i < chunks.begin(k + 1); ++i) {
        if (!(taken[t][i / 64] >> (i % 64) & 1) && stored[t][i] != GenImpossibleByte) {
          const auto at = static_cast<std::uint32_t>(i);
          stray[k].offer(t, at, work.where(t, at) + ": no legal position but a value");
          return;
        }
      }
    });
    faults.insert(faults.end(), stray.begin(), stray.end());
  }

  // Each value against its successors: the best of them for the side to move,
  // mate and stalemate by the rules.
  showStep(workers, GenStepFinishing);
  std::vector<Longests> longest(ranges.size());
  genRunTasks(workers, ranges.size(), [&](std::size_t k) {
    const Range& range = ranges[k];
    const std::vector<std::int16_t>& replies = value[1 - range.side];
    // The successors of one position are fetched while those of the next are found.
    struct Pending {
      GenPos pos;
      int best = -32768, moves = 0, inside = 0;
      bool unknown = false;
      std::uint32_t at[256];
    } pending[2];
    int current = 0;
    auto finish = [&](Pending& p) {
      int expected = p.best;
      for (int c = 0; c < p.inside; ++c) {
        const int v = replies[p.at[c]];
        p.unknown |= v == GenUnknown;
        expected = std::max(expected, genBackUp(v));
      }
      if (p.moves == 0) expected = inCheck(space, p.pos) ? genLossIn(0) : 0;
      int slotSides[8];
      std::uint32_t numbers[8];
      const int slots = genSlots(space, p.pos, slotSides, numbers);
      for (int j = 0; j < slots; ++j) {
        const int t = slotSides[j];
        if (t >= sides) continue;
        const std::uint32_t i = numbers[j];
        if (p.unknown) {
          faultAt(k, t, i, "a successor has no value");
        } else if (const int got = read(t, i); got != expected) {
          faultAt(k, t, i, "stored " + std::to_string(stored[t][i]) + ", successors give " + std::to_string(expected));
        } else {
          longest[k].offer(t, i, got, p.pos);
        }
      }
      p.moves = -1;
    };
    pending[1].moves = -1;
    genSpaceForEach(space, range.side, range.begin, range.end, [&](std::uint32_t n, const GenPos& pos) {
      Pending& p = pending[current];
      p.pos = pos;
      p.best = -32768;
      p.moves = p.inside = 0;
      p.unknown = false;
      genSpaceChildren(space, pos, [&](const GenMove& move, const GenPos& child) {
        ++p.moves;
        if (move.converts) {
          const int v = genConversionValue(space, store, move, child);
          p.unknown |= v == GenUnknown;
          p.best = std::max(p.best, genBackUp(v));
        } else {
          p.at[p.inside] = genSpaceIndexAfter(space, n, pos, move.man, child);
          __builtin_prefetch(&replies[p.at[p.inside]]);
          ++p.inside;
        }
      });
      current ^= 1;
      if (pending[current].moves >= 0) finish(pending[current]);
    });
    if (pending[current ^ 1].moves >= 0) finish(pending[current ^ 1]);
  });
  Fault first;
  for (const Fault& f : faults)
    if (f.key < first.key) first = f;
  if (!first.text.empty()) {
    result.error = first.text;
    return result;
  }
  Longests all;
  for (const Longests& l : longest) all.merge(l);
  tableStats(space, work.flipped, stored, sides, all, workers, result.stats);
  result.ok = true;
  return result;
}
