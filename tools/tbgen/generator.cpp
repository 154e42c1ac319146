#include "generator.h"

#include <algorithm>
#include <cstdio>

#include "egtb/class_table.h"

constexpr std::uint32_t NoRep = 0xFFFFFFFFu;
constexpr std::int16_t Unresolved = -32768;

static std::uint64_t keyOf(const GenSlot& slot) { return (std::uint64_t(slot.side) << 32) | slot.index; }

// Whether the class's own counts are held with the sides exchanged (kpkp).
static int flippedClass(int classNumber, const GenTableStore& store) {
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  return store.classes.lookup(counts) < 0 ? 1 : 0;
}

std::vector<int> genDependencies(int classNumber) {
  EgtbMaterialIndex index;
  for (int c = 1; c <= EgtbClassCount; ++c) tbSetClassIndex(index, EgtbClasses[c]);
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  std::vector<int> out;
  auto add = [&](const int* changed) {
    int total = 0;
    for (int i = 0; i < 10; ++i) total += changed[i];
    if (total == 0) return;
    int c = tbLookupClass(index, changed);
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

// Every legal placement of the class, numbered: rep[t][index] holds the code of
// the first position found for each number of table side t.
static bool enumerate(int classNumber, const GenTableStore& store, std::vector<std::uint32_t> rep[2],
                      std::string& error) {
  GenBoard board = genBoardOfClass(classNumber);
  for (int t = 0; t < 2; ++t) rep[t].assign(EgtbClasses[classNumber].expectedSize[t], NoRep);
  bool ok = true;
  auto visit = [&](GenBoard& b) {
    GenBoard variants[5];
    for (int side = 0; side < 2; ++side) {
      b.side = side;
      b.ep = EgtbNoEnPassant;
      if (!genLegal(b)) continue;
      variants[0] = b;
      int n = 1 + genEnPassantVariants(b, variants + 1);
      for (int v = 0; v < n; ++v) {
        GenSlot slot = genSlotOf(variants[v], store.classes, false);
        if (slot.classNumber != classNumber || slot.index >= rep[slot.side].size()) {
          error = std::string(EgtbClasses[classNumber].name) + ": a position numbers outside its table";
          ok = false;
          return;
        }
        std::uint32_t& r = rep[slot.side][slot.index];
        if (r == NoRep) r = genEncode(variants[v]);
      }
    }
  };
  // Squares man by man; like men in ascending order.
  auto place = [&](auto& self, int man) -> void {
    if (!ok) return;
    if (man >= board.men || man >= GenMaxMen) {
      visit(board);
      return;
    }
    int low = board.type[man] == GenPawn ? 8 : 0, high = board.type[man] == GenPawn ? 55 : 63;
    if (man > 0 && board.type[man - 1] == board.type[man] && board.colour[man - 1] == board.colour[man]) {
      low = std::max(low, board.square[man - 1] + 1);
    }
    for (int s = low; s <= high; ++s) {
      bool taken = false;
      for (int i = 0; i < man; ++i) taken |= board.square[i] == s;
      if (taken) continue;
      board.square[man] = s;
      self(self, man + 1);
    }
  };
  place(place, 0);
  return ok;
}

static GenBoard boardOfRep(const GenBoard& men, std::uint32_t code, int side) {
  GenBoard b = men;
  b.side = side;
  genDecode(code, b);
  return b;
}

static void collectStats(GenResult& result, int t, const std::vector<std::uint32_t>& rep, const GenBoard& men,
                         int side) {
  GenTableStats& s = result.stats[t];
  for (size_t i = 0; i < rep.size(); ++i) {
    if (rep[i] == NoRep) continue;
    int v = genValueOfByte(result.table[t][i]);
    ++s.legal;
    if (v == 0) {
      ++s.draws;
    } else if (v > 0) {
      ++s.wins;
      if (genMoves(v) > s.longestWin) {
        s.longestWin = genMoves(v);
        s.longestWinBoard = boardOfRep(men, rep[i], side);
      }
    } else {
      ++s.losses;
      if (genMoves(v) > s.longestLoss || s.longestLossBoard.men == 0) {
        s.longestLoss = genMoves(v);
        s.longestLossBoard = boardOfRep(men, rep[i], side);
      }
    }
  }
}

GenResult genGenerateClass(int classNumber, const GenTableStore& store) {
  GenResult result;
  const EgtbClass& row = EgtbClasses[classNumber];
  for (int dependency : genDependencies(classNumber)) {
    if (!store.has(dependency)) {
      result.error = std::string(row.name) + " needs " + EgtbClasses[dependency].name;
      return result;
    }
  }
  std::vector<std::uint32_t> rep[2];
  if (!enumerate(classNumber, store, rep, result.error)) return result;
  int flipped = flippedClass(classNumber, store);
  GenBoard men = genBoardOfClass(classNumber);

  // Per number: the value, the best conversion as a byte (127: none), and the
  // count of open successors inside the class (NotCanonical for a number
  // whose position another number stands for).
  constexpr std::uint8_t NotCanonical = 255;
  constexpr std::int8_t NoConversion = GenImpossibleByte;
  std::vector<std::int16_t> value[2];
  std::vector<std::int8_t> conversion[2];
  std::vector<std::uint8_t> count[2];
  std::vector<std::vector<std::uint64_t>> bucket(260);
  auto schedule = [&](int level, std::uint64_t key) {
    if (level >= static_cast<int>(bucket.size())) bucket.resize(level + 1);
    bucket[level].push_back(key);
  };
  auto levelOf = [](int v) { return genIsWin(v) ? 2 * genMoves(v) - 1 : 2 * genMoves(v); };

  // Terminal positions, conversions and the count of distinct successors inside the class.
  GenChild children[256];
  std::uint64_t keys[512];
  for (int t = 0; t < 2; ++t) {
    size_t size = rep[t].size();
    value[t].assign(size, Unresolved);
    conversion[t].assign(size, NoConversion);
    count[t].assign(size, 0);
    for (size_t i = 0; i < size; ++i) {
      if (rep[t][i] == NoRep) continue;
      GenBoard b = boardOfRep(men, rep[t][i], t ^ flipped);
      GenSlot canon = genCanonicalSlotOf(b, store.classes, false);
      if (keyOf(canon) != ((std::uint64_t(t) << 32) | i)) {
        count[t][i] = NotCanonical;
        continue;
      }
      int n = genChildren(b, children);
      std::uint64_t key = keyOf(canon);
      if (n == 0) {
        bool inCheck = genAttacked(b, genKingSquare(b, b.side), 1 - b.side);
        if (inCheck) {
          schedule(0, key);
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
          if (v == GenUnknown) {
            result.error = std::string(row.name) + ": a conversion reaches a table that is not there";
            return result;
          }
          best = std::max(best, genBackUp(v));
        } else {
          GenSlot slot = genCanonicalSlotOf(children[c].board, store.classes, false);
          keys[inside++] = keyOf(slot);
        }
      }
      std::sort(keys, keys + inside);
      count[t][i] = static_cast<std::uint8_t>(std::unique(keys, keys + inside) - keys);
      if (best != Unresolved && !genByteOf(best, conversion[t][i])) {
        result.error = std::string(row.name) + ": a distance beyond one byte";
        return result;
      }
      if (best != Unresolved && genIsWin(best)) {
        schedule(levelOf(best), key);
      } else if (count[t][i] == 0) {
        if (best == 0) {
          value[t][i] = 0;
        } else {
          schedule(levelOf(best), key);
        }
      }
    }
  }

  // Level by level in plies: a loss at level L makes its parents wins at
  // L + 1; a parent whose last open successor became a win at L is lost at
  // L + 1, or later when a conversion loses more slowly.
  GenBoard parents[512];
  std::vector<std::uint64_t> fresh;
  for (size_t level = 0; level < bucket.size(); ++level) {
    fresh.clear();
    int v = level % 2 ? genWinIn(static_cast<int>(level + 1) / 2) : genLossIn(static_cast<int>(level) / 2);
    for (std::uint64_t key : bucket[level]) {
      int t = static_cast<int>(key >> 32);
      std::uint32_t i = static_cast<std::uint32_t>(key);
      if (value[t][i] != Unresolved) continue;
      value[t][i] = static_cast<std::int16_t>(v);
      fresh.push_back(key);
    }
    std::vector<std::uint64_t>().swap(bucket[level]);
    for (std::uint64_t key : fresh) {
      int t = static_cast<int>(key >> 32);
      std::uint32_t i = static_cast<std::uint32_t>(key);
      GenBoard b = boardOfRep(men, rep[t][i], t ^ flipped);
      int n = genParents(b, parents);
      int distinct = 0;
      for (int p = 0; p < n; ++p) {
        GenSlot slot = genCanonicalSlotOf(parents[p], store.classes, false);
        if (slot.classNumber != classNumber) continue;
        keys[distinct++] = keyOf(slot);
      }
      std::sort(keys, keys + distinct);
      distinct = static_cast<int>(std::unique(keys, keys + distinct) - keys);
      for (int p = 0; p < distinct; ++p) {
        int pt = static_cast<int>(keys[p] >> 32);
        std::uint32_t pi = static_cast<std::uint32_t>(keys[p]);
        if (value[pt][pi] != Unresolved || count[pt][pi] == NotCanonical) continue;
        if (level % 2 == 0) {
          schedule(static_cast<int>(level) + 1, keys[p]);
        } else if (count[pt][pi] > 0 && --count[pt][pi] == 0) {
          int best = conversion[pt][pi] == NoConversion ? Unresolved : genValueOfByte(conversion[pt][pi]);
          if (best == Unresolved) {
            schedule(static_cast<int>(level) + 1, keys[p]);
          } else if (genIsLoss(best)) {
            schedule(std::max(static_cast<int>(level) + 1, levelOf(best)), keys[p]);
          }
        }
      }
    }
  }

  // Bytes: open positions are draws; other numbers of a position take the value of its canonical number.
  for (int t = 0; t < 2; ++t) {
    result.table[t].assign(rep[t].size(), GenImpossibleByte);
    for (size_t i = 0; i < rep[t].size(); ++i) {
      if (rep[t][i] == NoRep) continue;
      int v = value[t][i];
      if (count[t][i] == NotCanonical) {
        GenBoard b = boardOfRep(men, rep[t][i], t ^ flipped);
        GenSlot canon = genCanonicalSlotOf(b, store.classes, false);
        v = value[canon.side][canon.index];
      }
      if (v == Unresolved) v = 0;
      if (genLongLoss(classNumber, t, static_cast<std::uint32_t>(i)) && v == genLossIn(127)) {
        result.table[t][i] = -127;  // read as a loss in 127 moves whatever the byte
      } else if (!genByteOf(v, result.table[t][i])) {
        result.error = std::string(row.name) + ": a distance beyond one byte";
        return result;
      }
    }
    collectStats(result, t, rep[t], men, t ^ flipped);
  }
  result.ok = true;
  return result;
}

GenResult genVerifyClass(int classNumber, const GenTableStore& store) {
  GenResult result;
  const EgtbClass& row = EgtbClasses[classNumber];
  if (!store.has(classNumber)) {
    result.error = std::string(row.name) + ": no table to check";
    return result;
  }
  std::vector<std::uint32_t> rep[2];
  if (!enumerate(classNumber, store, rep, result.error)) return result;
  int flipped = flippedClass(classNumber, store);
  GenBoard men = genBoardOfClass(classNumber);
  int sides = (row.flags & EgtbSymmetric) ? 1 : 2;
  GenChild children[256];
  for (int t = 0; t < sides; ++t) {
    const std::vector<std::int8_t>& stored = store.table[classNumber][t];
    result.table[t] = stored;
    for (size_t i = 0; i < rep[t].size(); ++i) {
      char where[96];
      std::snprintf(where, sizeof where, "%s table %d number %zu", row.name, t, i);
      if (rep[t][i] == NoRep) {
        if (stored[i] != GenImpossibleByte) {
          result.error = std::string(where) + ": no legal position but a value";
          return result;
        }
        continue;
      }
      GenBoard b = boardOfRep(men, rep[t][i], t ^ flipped);
      int n = genChildren(b, children);
      int expected;
      if (n == 0) {
        expected = genAttacked(b, genKingSquare(b, b.side), 1 - b.side) ? genLossIn(0) : 0;
      } else {
        expected = -32768;
        for (int c = 0; c < n; ++c) {
          int v = store.probe(children[c].board);
          if (v == GenUnknown) {
            result.error = std::string(where) + ": a successor has no value";
            return result;
          }
          expected = std::max(expected, genBackUp(v));
        }
      }
      if (genValueOfByte(stored[i]) != expected) {
        result.error = std::string(where) + ": stored " + std::to_string(stored[i]) + ", successors give " +
                       std::to_string(expected);
        return result;
      }
    }
    collectStats(result, t, rep[t], men, t ^ flipped);
  }
  result.ok = true;
  return result;
}
