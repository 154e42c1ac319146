/*
 * Stores and finds strong-search results in a table that threads use without locks. The low 32
 * bits of the position code pick a bucket, and each entry is copied into a Snapshot and checked
 * against the full code before its packed words are decoded. A store reuses the entry of the same
 * position if there is one, otherwise the least valuable entry of the bucket.
 */
#include "search/shared_table.h"

#include <atomic>

namespace {

constexpr int MateBoundScore = 49999;
constexpr unsigned GenerationMask = 127;

// info: move << 16 | depth << 9 | generation << 2 | bound (bound 1..3, so a filled entry is never 0).
// score word: score << 14 | (eval + 8192), the score in 18 signed bits.
std::uint32_t packInfo(Move move, int depth, int generation, unsigned bound) {
  // Depth must already be within 0 to 127, or it would spill into the move bits. Depth 5,
  // generation 3, bound 1 and move 0 give 2560 + 12 + 1 = 2573.
  return static_cast<std::uint32_t>(move) << 16 | static_cast<std::uint32_t>(depth) << 9 |
         (static_cast<std::uint32_t>(generation) & GenerationMask) << 2 | bound;
}

std::int32_t packScore(int score, int eval) {
  // The evaluation has 14 bits, so it is clamped to keep it from changing the score above it.
  if (eval < NoEval) eval = NoEval;
  if (eval > 8191) eval = 8191;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(score) << 14 | static_cast<std::uint32_t>(eval + 8192));
}

std::uint64_t dataWord(std::uint32_t info, std::int32_t score) {
  return static_cast<std::uint64_t>(info) << 32 | static_cast<std::uint32_t>(score);
}

struct Snapshot {
  std::uint64_t key;
  std::uint32_t info;
  std::int32_t score;
};

Snapshot load(TransEntry& e) {
  return {std::atomic_ref<std::uint64_t>(e.key).load(std::memory_order_relaxed),
          std::atomic_ref<std::uint32_t>(e.info).load(std::memory_order_relaxed),
          std::atomic_ref<std::int32_t>(e.score).load(std::memory_order_relaxed)};
}

void save(TransEntry& e, std::uint64_t code, std::uint32_t info, std::int32_t score) {
  std::atomic_ref<std::uint32_t>(e.info).store(info, std::memory_order_relaxed);
  std::atomic_ref<std::int32_t>(e.score).store(score, std::memory_order_relaxed);
  std::atomic_ref<std::uint64_t>(e.key).store(code ^ dataWord(info, score), std::memory_order_relaxed);
}

// The info test keeps an empty, all-zero entry from matching a code of 0.
bool holds(const Snapshot& s, std::uint64_t code) { return s.info != 0 && (s.key ^ dataWord(s.info, s.score)) == code; }

int depthOf(std::uint32_t info) { return static_cast<int>((info >> 9) & 127); }
int generationOf(std::uint32_t info) { return static_cast<int>((info >> 2) & GenerationMask); }

TransEntry* bucketOf(const TransTable& table, std::uint64_t code) {
  const std::uint32_t buckets = table.entryCount / BucketEntries;
  if (buckets == 0) return nullptr;
  const auto low = static_cast<std::uint32_t>(code);
  // The mask is a cheap modulo for powers of two: low 20 goes to bucket 4 of 8, and by the
  // remainder to bucket 2 of 6.
  const std::uint32_t index = (buckets & (buckets - 1)) == 0 ? low & (buckets - 1) : low % buckets;
  return &table.entries[static_cast<std::size_t>(index) * BucketEntries];
}

}  // namespace

// A mate score of 99985 at ply 4 is stored as 99989, ten plies from the node, and read back at ply
// 6 as 99983.
int scoreToTable(int score, int ply) {
  if (score > MateBoundScore) return score + ply;
  if (score < -MateBoundScore) return score - ply;
  return score;
}

int scoreFromTable(int score, int ply) {
  if (score > MateBoundScore) return score - ply;
  if (score < -MateBoundScore) return score + ply;
  return score;
}

bool probeShared(const TransTable& table, std::uint64_t code, int ply, TableHit& hit) {
  TransEntry* bucket = bucketOf(table, code);
  if (bucket == nullptr) return false;
  for (int i = 0; i < BucketEntries; ++i) {
    const Snapshot s = load(bucket[i]);
    if (!holds(s, code)) continue;
    hit.move = static_cast<Move>(s.info >> 16);
    hit.depth = depthOf(s.info);
    hit.bound = s.info & 3;
    hit.score = scoreFromTable(s.score >> 14, ply);
    hit.eval = static_cast<int>(static_cast<std::uint32_t>(s.score) & 0x3FFF) - 8192;
    return true;
  }
  return false;
}

void storeShared(TransTable& table, std::uint64_t code, int depth, int score, int eval, Move move, unsigned bound,
                 int ply, int generation) {
  TransEntry* bucket = bucketOf(table, code);
  if (bucket == nullptr) return;
  if (depth < 0) depth = 0;
  if (depth > MaxSharedDepth) depth = MaxSharedDepth;
  generation &= static_cast<int>(GenerationMask);
  TransEntry* target = nullptr;
  int worst = 1 << 30;
  for (int i = 0; i < BucketEntries; ++i) {
    const Snapshot s = load(bucket[i]);
    if (holds(s, code)) {
      // A much deeper result of this search for the same position stays.
      const bool current = generationOf(s.info) == generation;
      // At depth 5, a bound leaves a depth 8 entry of this generation alone but replaces one of
      // depth 7.
      if (bound != BoundExact && current && depthOf(s.info) > depth + 2) return;
      // A result without a move keeps the known one, which can still serve move ordering.
      if (move == NoMove) move = static_cast<Move>(s.info >> 16);
      target = &bucket[i];
      break;
    }
    // The mask keeps ages right when generations wrap: 2 after 126 is an age of 4.
    const int age = (generation - generationOf(s.info)) & static_cast<int>(GenerationMask);
    // Each generation of age costs eight plies, so a depth 20 entry two generations old counts as
    // 4 and goes before a current one of depth 5. Empty entries rank below all others.
    const int value = s.info == 0 ? -(1 << 29) : depthOf(s.info) - 8 * age;
    if (value < worst) {
      worst = value;
      target = &bucket[i];
    }
  }
  save(*target, code, packInfo(move, depth, generation, bound), packScore(scoreToTable(score, ply), eval));
}

void prefetchBucket(const TransTable* table, std::uint64_t code) {
  if (table == nullptr) return;
  if (TransEntry* bucket = bucketOf(*table, code)) __builtin_prefetch(bucket);
}
