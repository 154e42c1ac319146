/*
 * Packs a table's bytes block by block: repeats become matches at a small set of distances shared
 * by the whole file, and literals and matches get one prefix code. tbWriteCompressed chooses the
 * distances, then parses the blocks in three passes: to count symbols, to drop blocks that gain
 * nothing and recount, and to write the bodies with the refitted code. The header goes in front
 * and carries block lengths, distances and code. Tasks write to their own slots and are joined in
 * block order, so the output does not depend on how they are scheduled.
 */
#include "egtb/writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>

#include "egtb/compressed.h"

namespace {

constexpr int MinMatch = 3;
constexpr int MaxCodeLength = 16;
constexpr int MaxRunCodeLength = 15;

// Writes bits, highest first, into the caller's vector. Up to seven bits wait in pending_, so
// align must be called before other bytes are appended to that vector.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) {
      pending_ = static_cast<std::uint8_t>((pending_ << 1) | ((value >> b) & 1));
      if (++count_ == 8) flush();
    }
  }
  // Pads the last byte with zero bits.
  void align() {
    if (count_) {
      pending_ = static_cast<std::uint8_t>(pending_ << (8 - count_));
      flush();
    }
  }

 private:
  void flush() {
    out_.push_back(pending_);
    pending_ = 0;
    count_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::uint8_t pending_ = 0;
  int count_ = 0;
};

// Prefix code lengths for `freq`, none above `limit`: Huffman, with the
// frequencies flattened until the longest code fits.
std::vector<std::uint32_t> codeLengths(std::vector<std::uint64_t> freq, int limit) {
  const int n = static_cast<int>(freq.size());
  std::vector<std::uint32_t> lengths(n, 0);
  int used = 0;
  for (int s = 0; s < n; ++s) used += freq[s] != 0;
  if (used == 0) return lengths;
  // A lone symbol would be the root of its tree with depth 0, which reads as unused, so it gets
  // length 1.
  if (used == 1) {
    for (int s = 0; s < n; ++s)
      if (freq[s]) lengths[s] = 1;
    return lengths;
  }
  for (;;) {
    // Nodes 0..n-1 are symbols; parents follow.
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<std::uint64_t, int>;
    // Equal frequencies are ordered by node number, so the same input gives the same tree.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (int s = 0; s < n; ++s)
      if (freq[s]) heap.push({freq[s], s});
    int next = n;
    while (heap.size() > 1) {
      Item a = heap.top();
      heap.pop();
      Item b = heap.top();
      heap.pop();
      parent[a.second] = parent[b.second] = next;
      heap.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (int s = 0; s < n; ++s) {
      if (!freq[s]) continue;
      int depth = 0;
      for (int p = parent[s]; p != -1; p = parent[p]) ++depth;
      lengths[s] = static_cast<std::uint32_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= limit) return lengths;
    // Halving narrows the spread and the low bit keeps used symbols above 0: 1000 becomes 501,
    // while 3 and 2 become 1. If repeated far enough, this leaves frequencies of 1 and a balanced
    // tree, ten levels for 1024 symbols, so the loop ends.
    for (auto& f : freq)
      if (f) f = (f >> 1) | 1;
  }
}

// Canonical codes for `lengths`, assigned as the reader expects.
struct Encoder {
  // Must be declared before codes, whose size is taken from it. A length of 0 marks a symbol
  // without a code.
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint32_t> codes;
  bool silent = false;  // zero or one symbol: nothing is written

  explicit Encoder(std::vector<std::uint32_t> l) : lengths(std::move(l)), codes(lengths.size(), 0) {
    int used = 0;
    std::uint32_t perLength[33] = {};
    for (auto len : lengths)
      if (len) ++perLength[len], ++used;
    silent = used <= 1;
    std::uint32_t next[33] = {};
    std::uint32_t c = 0;
    for (int len = 1; len <= 32; ++len) {
      // The first code of a length follows the last one of the length before, with a zero bit
      // added. Lengths 2, 1, 2 give next[1] = 0 and next[2] = 2, so the symbols get 10, 0 and 11.
      c = (c + perLength[len - 1]) << 1;
      next[len] = c;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s]) codes[s] = next[lengths[s]]++;
  }
  void put(BitWriter& w, unsigned symbol) const {
    if (!silent) w.put(codes[symbol], static_cast<int>(lengths[symbol]));
  }
  std::uint64_t cost(unsigned symbol) const { return silent ? 0 : lengths[symbol]; }
};

// Symbols 0 to 255 are literal bytes; above them each distance slot has 32 symbols for match
// lengths. extra follows the symbol uncoded, in extraBits bits.
struct Token {
  std::uint16_t symbol;
  std::uint8_t extraBits;
  std::uint32_t extra;
};

Token literal(std::uint8_t byte) { return {byte, 0, 0}; }

Token match(int slot, std::uint32_t length) {
  if (length <= 15) return {static_cast<std::uint16_t>(256 + slot * 32 + length - 1), 0, 0};
  // Longer matches share symbols by powers of two. Length 20 lies between 4 + 14 and 8 + 14, so k
  // = 2, the offset in the slot is 16, and extra is 20 - 14 - 4 = 2 in two bits. Even length 8192
  // gives k = 12 and offset 26, inside the slot's 32.
  int k = 1;
  while ((1u << (k + 1)) + 14 <= length) ++k;
  return {static_cast<std::uint16_t>(256 + slot * 32 + 14 + k), static_cast<std::uint8_t>(k),
          length - 14 - (1u << k)};
}

std::uint32_t matchLength(const std::uint8_t* block, std::uint32_t at, std::uint32_t distance, std::uint32_t end) {
  // The source may overlap the bytes being matched: at distance 1 a run of equal bytes matches to
  // its end. The caller must ensure that distance does not exceed at.
  std::uint32_t n = 0;
  while (at + n < end && block[at + n] == block[at + n - distance]) ++n;
  return n;
}

// Blocks handed to one task.
constexpr std::size_t BlocksPerTask = 256;

// run must not return before its tasks are done, as callers use the results at once. Tasks may
// overlap or come in any order, so they must write to separate slots.
void runTasks(const TbRunTasks& run, std::size_t count, const std::function<void(std::size_t)>& task) {
  if (run) {
    run(count, task);
  } else {
    for (std::size_t k = 0; k < count; ++k) task(k);
  }
}

// Bytes covered by the longest nearby match at each parse step of the blocks
// from `first` to `last`, per distance, found through hash chains of three-byte prefixes.
void coverDistances(const std::uint8_t* data, std::size_t size, std::uint32_t blockSize, std::size_t first,
                    std::size_t last, std::vector<std::uint64_t>& covered) {
  constexpr std::uint32_t HashSize = 1 << 14, ChainDepth = 24;
  // prev needs no clearing between blocks, because a position is filled in when inserted, before a
  // chain can reach it. head is reset, which keeps matches inside one block.
  std::vector<std::int32_t> head(HashSize), prev(blockSize);
  for (std::size_t b = first; b < last; ++b) {
    const std::size_t start = b * blockSize;
    const std::uint8_t* block = data + start;
    const std::uint32_t len = static_cast<std::uint32_t>(std::min<std::size_t>(blockSize, size - start));
    std::fill(head.begin(), head.end(), -1);
    auto hash = [&](std::uint32_t i) {
      return ((block[i] * 2654435761u) ^ (block[i + 1] * 40503u) ^ block[i + 2] * 97u) & (HashSize - 1);
    };
    std::uint32_t inserted = 0;
    auto insertUpTo = [&](std::uint32_t end) {
      for (; inserted < end && inserted + 2 < len; ++inserted) {
        std::uint32_t h = hash(inserted);
        prev[inserted] = head[h];
        head[h] = static_cast<std::int32_t>(inserted);
      }
    };
    for (std::uint32_t i = 0; i < len;) {
      // Inserts the positions below i, including those the last match skipped, so distances are at
      // least 1.
      insertUpTo(i);
      std::uint32_t best = 0, bestDistance = 0;
      if (i + 2 < len) {
        std::int32_t candidate = head[hash(i)];
        for (std::uint32_t depth = 0; candidate >= 0 && depth < ChainDepth; ++depth) {
          std::uint32_t d = i - static_cast<std::uint32_t>(candidate);
          std::uint32_t n = matchLength(block, i, d, len);
          // Chains run from the newest position back, so on equal length the nearest distance
          // stays.
          if (n > best) best = n, bestDistance = d;
          candidate = prev[candidate];
        }
      }
      if (best >= MinMatch) {
        covered[bestDistance] += best;
        i += best;
      } else {
        ++i;
      }
    }
  }
}

// Distances worth a slot: those that the most bytes of nearby matches use.
void chooseDistances(const std::uint8_t* data, std::size_t size, std::uint32_t blockSize,
                     std::int32_t (&distances)[TbDistanceCount], const TbRunTasks& run) {
  const std::size_t blockCount = (size + blockSize - 1) / blockSize;
  const std::size_t tasks = (blockCount + BlocksPerTask - 1) / BlocksPerTask;
  std::vector<std::vector<std::uint64_t>> parts(tasks);
  runTasks(run, tasks, [&](std::size_t k) {
    parts[k].assign(blockSize, 0);
    coverDistances(data, size, blockSize, k * BlocksPerTask, std::min(blockCount, (k + 1) * BlocksPerTask), parts[k]);
  });
  std::vector<std::uint64_t> covered(blockSize, 0);
  for (const auto& part : parts)
    for (std::uint32_t d = 0; d < blockSize; ++d) covered[d] += part[d];
  std::vector<std::uint32_t> order;
  for (std::uint32_t d = 1; d < blockSize; ++d)
    if (covered[d]) order.push_back(d);
  // Distances enter in ascending order and the sort is stable, so of two with equal cover the
  // smaller comes first.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return covered[a] > covered[b]; });
  int slot = 0;
  for (; slot < TbDistanceCount && slot < static_cast<int>(order.size()); ++slot)
    distances[slot] = static_cast<std::int32_t>(order[slot]);
  // Unused slots get small distances not chosen yet (or 0 when blocks are tiny).
  for (std::uint32_t d = 1; slot < TbDistanceCount; ++d) {
    if (d >= blockSize) {
      // A distance of 0 marks an empty slot, which parseBlock skips.
      distances[slot++] = 0;
      continue;
    }
    if (std::find(distances, distances + slot, static_cast<std::int32_t>(d)) == distances + slot)
      distances[slot++] = static_cast<std::int32_t>(d);
  }
}

// Greedy parse of one block with the file's distances.
void parseBlock(const std::uint8_t* block, std::uint32_t len, const std::int32_t (&distances)[TbDistanceCount],
                std::vector<Token>& tokens) {
  tokens.clear();
  // The first MinMatch bytes at `at`, read as one word where the block allows.
  auto prefix = [&](std::uint32_t at) {
    if (at + 4 <= len) {
      std::uint32_t word;
      std::memcpy(&word, block + at, 4);
      // On a little-endian machine the mask leaves the first three bytes, the value the bytewise
      // form below builds. Both must agree, since a position near the block's end is compared with
      // earlier ones read as words.
      return word & 0xFFFFFF;
    }
    return std::uint32_t{block[at]} | std::uint32_t{block[at + 1]} << 8 | std::uint32_t{block[at + 2]} << 16;
  };
  static_assert(MinMatch == 3);
  for (std::uint32_t i = 0; i < len;) {
    std::uint32_t best = 0;
    int bestSlot = 0;
    // Only matches of MinMatch bytes count: test those first.
    const std::uint32_t here = i + MinMatch <= len ? prefix(i) : 0;
    for (int slot = 0; slot < TbDistanceCount && i + MinMatch <= len; ++slot) {
      std::uint32_t d = static_cast<std::uint32_t>(distances[slot]);
      if (d == 0 || d > i || prefix(i - d) != here) continue;
      std::uint32_t n = matchLength(block, i, d, len);
      if (n > best) best = n, bestSlot = slot;
    }
    if (best >= MinMatch) {
      tokens.push_back(match(bestSlot, best));
      i += best;
    } else {
      tokens.push_back(literal(block[i]));
      ++i;
    }
  }
}

std::uint64_t tokenBits(const Encoder& encoder, const std::vector<Token>& tokens) {
  std::uint64_t bits = 0;
  for (const Token& t : tokens) bits += encoder.cost(t.symbol) + t.extraBits;
  return bits;
}

// The 1024 code lengths as a two-level run coding.
void writeCodeLengths(BitWriter& w, const std::vector<std::uint32_t>& lengths) {
  // A file without a code, as when its blocks are all stored, takes a single 1 bit here.
  if (std::all_of(lengths.begin(), lengths.end(), [](std::uint32_t l) { return l == 0; })) {
    w.put(1, 1);
    return;
  }
  w.put(0, 1);
  // d is a code length, plus 32 when it repeats; e codes the repeat count, with a remainder x in k
  // plain bits.
  struct Step {
    unsigned d, e, k;
    std::uint32_t x;
    bool run;
  };
  std::vector<Step> steps;
  for (std::size_t i = 0; i < lengths.size();) {
    std::size_t j = i;
    while (j < lengths.size() && lengths[j] == lengths[i]) ++j;
    std::uint32_t run = static_cast<std::uint32_t>(j - i);
    if (run == 1) {
      steps.push_back({lengths[i], 0, 0, 0, false});
    } else if (run <= 33) {
      steps.push_back({32 + lengths[i], run - 2, 0, 0, true});
    } else {
      // Runs of 2 to 33 take e from 0 to 31. A run of 40 is 7 over 33, so k = 2, e = 34 and x = 7
      // - 4 = 3.
      unsigned k = 0;
      while ((2u << k) <= run - 33) ++k;
      steps.push_back({32 + lengths[i], 32 + k, k, run - 33 - (1u << k), true});
    }
    i = j;
  }
  std::vector<std::uint64_t> dFreq(TbRunSymbols, 0), eFreq(TbRunSymbols, 0);
  for (const Step& s : steps) {
    ++dFreq[s.d];
    if (s.run) ++eFreq[s.e];
  }
  Encoder values(codeLengths(dFreq, MaxRunCodeLength)), runs(codeLengths(eFreq, MaxRunCodeLength));

  std::vector<std::uint32_t> runLengths(values.lengths);
  runLengths.insert(runLengths.end(), runs.lengths.begin(), runs.lengths.end());
  std::uint32_t longest = *std::max_element(runLengths.begin(), runLengths.end());
  int width = 1;
  while ((1u << width) <= longest) ++width;
  w.put(0, 1);
  w.put(static_cast<std::uint32_t>(width), 5);
  for (std::size_t i = 0; i < runLengths.size();) {
    w.put(runLengths[i], width);
    ++i;
    if (runLengths[i - 1] == 0) {
      // A zero length is followed by a 4-bit count of further zeros, so 20 zeros go out as 0, 15,
      // 0, 3.
      std::uint32_t zeros = 0;
      while (zeros < 15 && i < runLengths.size() && runLengths[i] == 0) ++zeros, ++i;
      w.put(zeros, 4);
    }
  }
  for (const Step& s : steps) {
    values.put(w, s.d);
    if (!s.run) continue;
    runs.put(w, s.e);
    w.put(s.x, static_cast<int>(s.k));
  }
}

}  // namespace

bool tbWriteHeader(const TbHeaderFields& fields, std::vector<std::uint8_t>& out) {
  out.clear();
  const int c = fields.blockSizeLog;
  const std::size_t blockCount = fields.packedLengths.size();
  if (c < 0 || c > TbMaxBlockSizeLog || fields.codeLengths.size() != TbSymbols) return false;
  out.assign(TbBannerText, TbBannerText + sizeof(TbBannerText) - 1);
  const std::uint8_t tail[6] = {'\r', '\n', 0, 0, 0, 0};
  out.insert(out.end(), tail, tail + 6);
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(0);  // the header size, known at the end
  out.push_back(0);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(TbDistanceCount);
  put32(static_cast<std::uint32_t>(blockCount));
  out.insert(out.end(), TbFixedBytes, TbFixedBytes + 4);
  out.insert(out.end(), 8 * blockCount, 0);
  {
    BitWriter w(out);
    const std::uint32_t mask = (1u << c) - 1;  // 2^c is written as 0
    for (std::uint32_t length : fields.packedLengths) w.put(length & mask, c);
    w.put(fields.lastBlockLength & mask, c);
    for (std::int32_t d : fields.distances) w.put(static_cast<std::uint32_t>(d), c);
    w.align();
    writeCodeLengths(w, fields.codeLengths);
    w.align();
  }
  const std::size_t headerSize = out.size() + 4;
  if (headerSize > 0x7FFFFFFF) return false;
  // The size field sits at byte 64, behind banner and tail, so changing the length of either moves
  // it. It must be filled in before the checksum, which covers the bytes ahead of itself.
  for (int i = 0; i < 4; ++i) out[64 + i] = static_cast<std::uint8_t>(headerSize >> (24 - 8 * i));
  put32(tbChecksum(out.data(), out.size()));
  return true;
}

bool tbWriteCompressed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, int blockSizeLog,
                       const TbRunTasks& run) {
  out.clear();
  if (!data || size == 0 || blockSizeLog < 1 || blockSizeLog > 13) return false;
  const std::uint32_t blockSize = 1u << blockSizeLog;
  const std::size_t blockCount = (size + blockSize - 1) / blockSize;
  if (blockCount > 0x0FFFFFFF) return false;

  std::int32_t distances[TbDistanceCount];
  chooseDistances(data, size, blockSize, distances, run);
  auto blockLength = [&](std::size_t b) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(blockSize, size - b * blockSize));
  };
  // Blocks are parsed again in each pass rather than kept, so memory stays
  // near the size of the table and the file. Each task takes a stretch of
  // blocks; counts are summed and bytes joined in block order.
  const std::size_t tasks = (blockCount + BlocksPerTask - 1) / BlocksPerTask;
  // f may run for several tasks at once, so it must write to entries of its own task or block.
  // Parsing depends just on the data and the distances, so the passes see the same tokens.
  auto eachBlock = [&](const std::function<void(std::size_t task, std::size_t b, std::vector<Token>& tokens)>& f) {
    runTasks(run, tasks, [&](std::size_t k) {
      std::vector<Token> tokens;
      for (std::size_t b = k * BlocksPerTask; b < std::min(blockCount, (k + 1) * BlocksPerTask); ++b) {
        parseBlock(data + b * blockSize, blockLength(b), distances, tokens);
        f(k, b, tokens);
      }
    });
  };
  std::vector<std::vector<std::uint64_t>> counts(tasks, std::vector<std::uint64_t>(TbSymbols, 0));
  auto count = [&](std::size_t k, const std::vector<Token>& tokens) {
    for (const Token& t : tokens) ++counts[k][t.symbol];
  };
  auto summed = [&] {
    std::vector<std::uint64_t> freq(TbSymbols, 0);
    for (auto& part : counts) {
      for (int s = 0; s < TbSymbols; ++s) freq[s] += part[s];
      std::fill(part.begin(), part.end(), 0);
    }
    return freq;
  };
  auto pays = [&](const Encoder& encoder, const std::vector<Token>& tokens, std::size_t b) {
    // Packing must save at least one byte, so a packed length differs from the raw one. In a block
    // of 8192, 65528 bits take 8191 bytes and pay; one bit more takes 8192, and the block is
    // stored.
    return std::max<std::uint64_t>(1, (tokenBits(encoder, tokens) + 7) / 8) < blockLength(b);
  };

  // Blocks that do not pay are stored and leave the code, which is then
  // refitted to the rest; a block stored once stays stored, since the
  // refitted code may lack its symbols.
  eachBlock([&](std::size_t k, std::size_t, std::vector<Token>& tokens) { count(k, tokens); });
  // The element type is char because tasks write neighbouring entries at once; a vector of bool
  // would pack those into shared storage.
  std::vector<char> stored(blockCount, 0);
  {
    Encoder first(codeLengths(summed(), MaxCodeLength));
    eachBlock([&](std::size_t k, std::size_t b, std::vector<Token>& tokens) {
      stored[b] = !pays(first, tokens, b);
      if (!stored[b]) count(k, tokens);
    });
  }
  const std::vector<std::uint32_t> lengths = codeLengths(summed(), MaxCodeLength);
  Encoder encoder(lengths);
  std::vector<std::vector<std::uint8_t>> bodies(tasks);
  std::vector<std::uint32_t> packedLengths(blockCount);
  eachBlock([&](std::size_t k, std::size_t b, std::vector<Token>& tokens) {
    const std::uint8_t* block = data + b * blockSize;
    std::vector<std::uint8_t>& body = bodies[k];
    const std::size_t start = body.size();
    // A block may cost more under the refitted code than under the first, so it is tested again.
    // The code is not fitted a third time and may keep symbols that no packed block uses.
    if (!stored[b]) stored[b] = !pays(encoder, tokens, b);
    if (stored[b]) {
      body.insert(body.end(), block, block + blockLength(b));
    } else {
      BitWriter w(body);
      for (const Token& t : tokens) {
        encoder.put(w, t.symbol);
        w.put(t.extra, t.extraBits);
      }
      w.align();
      // A code of one symbol writes no bits, yet the body needs a byte: a length of 0 in the
      // header stands for a full block.
      if (body.size() == start) body.push_back(0);
    }
    packedLengths[b] = static_cast<std::uint32_t>(body.size() - start);
  });

  TbHeaderFields fields;
  fields.blockSizeLog = blockSizeLog;
  fields.packedLengths = std::move(packedLengths);
  fields.lastBlockLength = blockLength(blockCount - 1);
  std::copy(distances, distances + TbDistanceCount, fields.distances);
  fields.codeLengths = lengths;
  if (!tbWriteHeader(fields, out)) return false;
  std::size_t total = out.size();
  for (const auto& body : bodies) total += body.size();
  if (total > 0x7FFFFFFF) {
    out.clear();
    return false;
  }
  out.reserve(total);
  for (auto& body : bodies) {
    out.insert(out.end(), body.begin(), body.end());
    // Swapping with an empty vector frees the memory, which clear would keep, so the bodies shrink
    // away as the output grows.
    std::vector<std::uint8_t>().swap(body);
  }
  return true;
}

bool tbWriteCompressedFile(const char* path, const std::uint8_t* data, std::size_t size, int blockSizeLog,
                           const TbRunTasks& run) {
  std::vector<std::uint8_t> bytes;
  // Compressing comes before fopen, so rejected input leaves an existing file as it was.
  if (!tbWriteCompressed(data, size, bytes, blockSizeLog, run)) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed after a short write too. Its result counts
  // because buffered bytes may fail to reach the disk at that point.
  return std::fclose(f) == 0 && ok;
}
