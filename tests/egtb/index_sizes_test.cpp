// Every legal placement of a class numbers below the table's expected size,
// the largest number is the size minus one, and two placements share a number
// only when a board symmetry makes them the same position.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "egtb/class_table.h"
#include "egtb/index_placement.h"

namespace {

// Under the sanitizers the long runs cover fewer tables: they look for memory
// faults there, the full runs of the numbers belong to the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

struct TableCheck {
  int classNumber = 0;
  int side = 0;
  bool exhaustive = true;
  std::uint64_t placements = 0;
  std::uint64_t enPassant = 0;
  std::uint32_t largest = 0;
  std::string error;
};

class TableChecker {
 public:
  TableChecker(int classNumber, int side, bool exhaustive)
      : men_(menOfClass(classNumber)), fn_(EgtbClasses[classNumber].indexFn[side]) {
    result_.classNumber = classNumber;
    result_.side = side;
    result_.exhaustive = exhaustive;
    size_ = EgtbClasses[classNumber].expectedSize[side];
    std::string name = EgtbClasses[classNumber].name;
    pawnful_ = name.find('p') != std::string::npos;
    if (exhaustive && tbClassMen(classNumber) <= 4) seen_.assign(size_, 0);
  }

  // Numbers one placement (already checked for squares and kings) when legal.
  void visit(const int* squares) {
    int side = result_.side;
    if (placementAttacks(men_, squares, side, squares[1 - side])) return;
    record(squares, EgtbNoEnPassant);
    // Every en passant capture the side to move may have: the other side's
    // pawn just made a double step past an empty square from an empty square.
    for (size_t i = 2; i < men_.size(); ++i) {
      if (men_[i].type != 0 || men_[i].colour == side) continue;
      int x = squares[i];
      int passed = side == 0 ? x + 8 : x - 8, origin = side == 0 ? x + 16 : x - 16;
      if ((x >> 3) != (side == 0 ? 4 : 3) || occupied(squares, passed) || occupied(squares, origin)) continue;
      bool capturer = false;
      for (size_t j = 2; j < men_.size(); ++j) {
        if (men_[j].type != 0 || men_[j].colour != side || (squares[j] >> 3) != (x >> 3)) continue;
        int df = (squares[j] & 7) - (x & 7);
        capturer |= df == 1 || df == -1;
      }
      if (capturer) record(squares, passed);
    }
  }

  void enumerate(size_t man, int* squares) {
    if (man == men_.size()) {
      visit(squares);
      return;
    }
    const PlacementMan& m = men_[man];
    int low = m.type == 0 ? 8 : 0, high = m.type == 0 ? 55 : 63;
    for (const auto& f : fixed_) {
      if (enPassantOnly_ && f.first == static_cast<int>(man)) low = high = f.second;
    }
    // Like men in ascending order: each set of squares once.
    bool likePrevious = man > 0 && men_[man - 1].colour == m.colour && men_[man - 1].type == m.type;
    if (likePrevious && !enPassantOnly_) low = std::max(low, squares[man - 1] + 1);
    for (int s = low; s <= high; ++s) {
      if (occupied(squares, s, man)) continue;
      if (man == 1 && placementAdjacent(squares[0], s)) continue;
      squares[man] = s;
      enumerate(man + 1, squares);
      if (!result_.error.empty()) return;
    }
  }

  // Every placement with an en passant capture: the pawn that just made a
  // double step and a pawn of the side to move beside it first, the other men anywhere.
  void enumerateEnPassant() {
    int side = result_.side;
    int mover = -1, capturer = -1;
    for (size_t i = 2; i < men_.size(); ++i) {
      if (men_[i].type != 0) continue;
      if (men_[i].colour != side && mover < 0) mover = static_cast<int>(i);
      if (men_[i].colour == side && capturer < 0) capturer = static_cast<int>(i);
    }
    if (mover < 0 || capturer < 0) return;
    enPassantOnly_ = true;
    int rank = side == 0 ? 4 : 3;
    for (int file = 0; file < 8; ++file) {
      for (int beside : {-1, 1}) {
        if (file + beside < 0 || file + beside > 7) continue;
        fixed_[0] = {mover, rank * 8 + file};
        fixed_[1] = {capturer, rank * 8 + file + beside};
        int squares[6] = {};
        enumerate(0, squares);
      }
    }
  }

  void sample(std::uint64_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    int squares[6];
    for (std::uint64_t n = 0; n < count && result_.error.empty();) {
      bool ok = true;
      for (size_t man = 0; man < men_.size() && ok; ++man) {
        int s = men_[man].type == 0 ? 8 + static_cast<int>(random() % 48) : static_cast<int>(random() % 64);
        ok = !occupied(squares, s, man) && !(man == 1 && placementAdjacent(squares[0], s));
        squares[man] = s;
      }
      if (!ok) continue;
      std::uint64_t before = result_.placements;
      visit(squares);
      n += result_.placements != before;
    }
  }

  TableCheck& result() { return result_; }
  const std::vector<PlacementMan>& men() const { return men_; }

 private:
  bool occupied(const int* squares, int s, size_t count = 6) const {
    for (size_t i = 0; i < std::min(count, men_.size()); ++i) {
      if (squares[i] == s) return true;
    }
    return false;
  }

  void record(const int* squares, int ep) {
    if (enPassantOnly_ && ep == EgtbNoEnPassant) return;
    EgtbPieceList first, second;
    placementLists(men_, squares, first, second);
    std::uint32_t index = fn_(first, second, ep, 0);
    ++result_.placements;
    if (ep != EgtbNoEnPassant) ++result_.enPassant;
    std::uint64_t canonical = placementCanonical(men_, squares, ep, pawnful_) + 1;
    if (index >= size_) {
      fail("number " + std::to_string(index) + " not below " + std::to_string(size_), squares, ep);
      return;
    }
    // Numbers with an en passant capture follow all numbers without one.
    const EgtbIndexPlan& plan = egtbIndexPlans.plan[result_.classNumber][result_.side];
    if (plan.ep != EgtbEpNone && (ep != EgtbNoEnPassant) != (index >= plan.epBase)) {
      fail("en passant number on the wrong side of " + std::to_string(plan.epBase), squares, ep);
      return;
    }
    result_.largest = std::max(result_.largest, index);
    std::uint64_t& slot = result_.exhaustive && !enPassantOnly_ ? seen_[index] : sampled_[index];
    if (slot != 0 && slot != canonical) fail("number " + std::to_string(index) + " shared", squares, ep);
    slot = canonical;
  }

  void fail(const std::string& what, const int* squares, int ep) {
    std::ostringstream text;
    text << EgtbClasses[result_.classNumber].name << " side " << result_.side << ": " << what << " at";
    for (size_t i = 0; i < men_.size(); ++i) text << ' ' << squares[i];
    text << " ep " << ep;
    result_.error = text.str();
  }

  std::vector<PlacementMan> men_;
  EgtbIndexFn fn_;
  std::uint32_t size_ = 0;
  bool pawnful_ = false;
  TableCheck result_;
  std::vector<std::uint64_t> seen_;
  std::unordered_map<std::uint32_t, std::uint64_t> sampled_;
  bool enPassantOnly_ = false;
  std::pair<int, int> fixed_[2] = {{-1, 0}, {-1, 0}};  // man, square
};

TableCheck checkExhaustive(int classNumber, int side) {
  TableChecker checker(classNumber, side, true);
  int squares[6] = {};
  checker.enumerate(0, squares);
  return checker.result();
}

TableCheck checkSampled(int classNumber, int side, std::uint64_t count) {
  TableChecker checker(classNumber, side, false);
  checker.sample(count, static_cast<std::uint32_t>(classNumber * 2 + side + 1));
  return checker.result();
}

// Runs `check` on every (class, side) of [from, to] over a few threads.
template <typename Check>
std::vector<TableCheck> checkClasses(int from, int to, Check check, int step = 1) {
  std::vector<std::pair<int, int>> jobs;
  for (int c = from; c <= to; c += step) {
    jobs.push_back({c, 0});
    if (!(EgtbClasses[c].flags & EgtbSymmetric)) jobs.push_back({c, 1});
  }
  std::vector<TableCheck> results(jobs.size());
  std::atomic<size_t> next{0};
  unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t j; (j = next++) < jobs.size();) results[j] = check(jobs[j].first, jobs[j].second);
    });
  }
  for (std::thread& t : pool) t.join();
  return results;
}

void expectFull(const std::vector<TableCheck>& results) {
  for (const TableCheck& r : results) {
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.largest + 1, EgtbClasses[r.classNumber].expectedSize[r.side])
        << EgtbClasses[r.classNumber].name << " side " << r.side;
  }
}

}  // namespace

TEST(EgtbIndexSizes, ThreeManTablesExhaustive) { expectFull(checkClasses(1, 5, checkExhaustive)); }

TEST(EgtbIndexSizes, EveryClassSampledStaysBelowItsSize) {
  for (const TableCheck& r : checkClasses(1, EgtbClassCount, [](int c, int s) { return checkSampled(c, s, 2000); })) {
    EXPECT_EQ(r.error, "");
    EXPECT_LT(r.largest, EgtbClasses[r.classNumber].expectedSize[r.side]);
  }
}

TEST(EgtbIndexSizes, SlowFourManTablesExhaustive) {
  // kpkp (6) with its en passant part is always among them.
  expectFull(checkClasses(6, 35, checkExhaustive, Sanitized ? 5 : 1));
}

TEST(EgtbIndexSizes, SlowFiveManEnPassantPartsExhaustive) {
  // The en passant part ends each of these tables: its largest number is the table's last.
  for (const char* name : {"kppkp", "knpkp", "kbpkp", "krpkp", "kqpkp"}) {
    for (int side = 0; side < 2; ++side) {
      TableChecker checker(tbClassNumber(name), side, true);
      checker.enumerateEnPassant();
      const TableCheck& r = checker.result();
      EXPECT_EQ(r.error, "");
      EXPECT_GT(r.enPassant, 0u) << name;
      EXPECT_EQ(r.largest + 1, EgtbClasses[r.classNumber].expectedSize[side]) << name << " side " << side;
    }
  }
}

TEST(EgtbIndexSizes, SlowLargerTablesSampled) {
  const std::uint64_t samples = Sanitized ? 30000 : 300000;
  for (const TableCheck& r : checkClasses(36, EgtbClassCount, [&](int c, int s) { return checkSampled(c, s, samples); })) {
    EXPECT_EQ(r.error, "");
    EXPECT_LT(r.largest, EgtbClasses[r.classNumber].expectedSize[r.side]);
  }
}
