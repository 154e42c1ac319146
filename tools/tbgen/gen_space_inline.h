#pragma once
// Inline part of gen_space.h: the square tables and the loops over
// positions, moves and moves taken back, written for speed.

#include <algorithm>
#include <bit>

namespace gen_space {

constexpr std::uint64_t bit(int square) { return std::uint64_t{1} << square; }
constexpr bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Symmetry s of the board: bit 0 mirrors the files, bit 1 the ranks, bit 2
// then swaps file and rank (the a1-h8 reflection).
constexpr int transform(int square, int s) {
  int f = square & 7, r = square >> 3;
  if (s & 1) f = 7 - f;
  if (s & 2) r = 7 - r;
  if (s & 4) std::swap(f, r);
  return r * 8 + f;
}

constexpr int Steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

struct Tables {
  std::uint64_t king[64] = {};
  std::uint64_t knight[64] = {};
  std::uint64_t pawn[2][64] = {};  // squares a pawn of that colour attacks
  std::uint64_t between[64][64] = {};
  unsigned char line[64][64] = {};  // 1 on one rank or file, 2 on one diagonal
  // Ray of each direction of Steps from a square, nearest first, ended by -1.
  signed char ray[64][8][8] = {};
  unsigned char image[8][64] = {};
  unsigned char kingSymmetry[64] = {};  // takes the square into the a1-d1-d4 triangle
  signed char triangle[64] = {};        // number in the triangle, -1 outside
  unsigned char triangleSquare[10] = {};
};

constexpr Tables makeTables() {
  Tables t;
  for (int s = 0; s < 64; ++s) {
    const int f = s & 7, r = s >> 3;
    for (int d = 0; d < 8; ++d) {
      if (onBoard(f + Steps[d][0], r + Steps[d][1])) t.king[s] |= bit(s + Steps[d][0] + 8 * Steps[d][1]);
      if (onBoard(f + KnightSteps[d][0], r + KnightSteps[d][1]))
        t.knight[s] |= bit(s + KnightSteps[d][0] + 8 * KnightSteps[d][1]);
      int n = 0;
      for (int ff = f + Steps[d][0], rr = r + Steps[d][1]; onBoard(ff, rr); ff += Steps[d][0], rr += Steps[d][1]) {
        t.ray[s][d][n++] = static_cast<signed char>(rr * 8 + ff);
        std::uint64_t between = 0;
        for (int bf = f + Steps[d][0], br = r + Steps[d][1]; bf != ff || br != rr; bf += Steps[d][0], br += Steps[d][1])
          between |= bit(br * 8 + bf);
        t.between[s][rr * 8 + ff] = between;
        t.line[s][rr * 8 + ff] = d < 4 ? 1 : 2;
      }
      t.ray[s][d][n] = -1;
    }
    for (int c = 0; c < 2; ++c) {
      const int rr = r + (c == 0 ? 1 : -1);
      for (int df = -1; df <= 1; df += 2)
        if (onBoard(f + df, rr)) t.pawn[c][s] |= bit(rr * 8 + f + df);
    }
    for (int sym = 0; sym < 8; ++sym) t.image[sym][s] = static_cast<unsigned char>(transform(s, sym));
    int sym = (f >= 4 ? 1 : 0) | (r >= 4 ? 2 : 0);
    const int q = transform(s, sym);
    if ((q >> 3) > (q & 7)) sym |= 4;
    t.kingSymmetry[s] = static_cast<unsigned char>(sym);
    t.triangle[s] = -1;
  }
  int n = 0;
  for (int s = 0; s < 64; ++s) {
    if ((s & 7) <= 3 && (s >> 3) <= (s & 7)) {
      t.triangle[s] = static_cast<signed char>(n);
      t.triangleSquare[n++] = static_cast<unsigned char>(s);
    }
  }
  return t;
}

inline constexpr Tables tables = makeTables();

constexpr bool onDiagonal(int s) { return (s & 7) == (s >> 3); }

inline bool attackedBy(const GenSpace& space, const int* sq, std::uint64_t occ, int target, int colour, int skip) {
  for (int m = 0; m < space.men; ++m) {
    if (m == skip || space.colour[m] != colour) continue;
    const int from = sq[m];
    switch (space.type[m]) {
      case GenPawn:
        if (tables.pawn[colour][from] & bit(target)) return true;
        break;
      case GenKnight:
        if (tables.knight[from] & bit(target)) return true;
        break;
      case GenKing:
        if (tables.king[from] & bit(target)) return true;
        break;
      default: {
        const int line = tables.line[from][target];
        const bool reaches = space.type[m] == GenQueen ? line != 0 : line == (space.type[m] == GenRook ? 1 : 2);
        if (reaches && !(tables.between[from][target] & occ)) return true;
      }
    }
  }
  return false;
}

inline std::uint64_t occupancy(const GenSpace& space, const int* sq) {
  std::uint64_t occ = 0;
  for (int m = 0; m < space.men; ++m) occ |= bit(sq[m]);
  return occ;
}

inline int manAt(const GenSpace& space, const int* sq, int square) {
  for (int m = 0; m < space.men; ++m)
    if (sq[m] == square) return m;
  return -1;
}

// Whether a pawn of `colour` (other than man `skip`) stands beside `square` on its rank.
inline bool pawnBeside(const GenSpace& space, const int* sq, int square, int colour, int skip = -1) {
  for (int m = 2; m < space.men; ++m) {
    if (m == skip || space.type[m] != GenPawn || space.colour[m] != colour) continue;
    const int df = (sq[m] & 7) - (square & 7);
    if ((sq[m] >> 3) == (square >> 3) && (df == 1 || df == -1)) return true;
  }
  return false;
}

// Square passed over by the double step of man `m` (a pawn on its fourth rank).
inline int passedSquare(const GenSpace& space, const int* sq, int m) { return sq[m] + (space.colour[m] == 0 ? -8 : 8); }

// The digit of man m on square s (a pawn that has just made its double step numbered on rank 1 or 8).
inline int codeOf(const GenSpace& space, int m, int s, bool doubleStepped) {
  if (space.type[m] != GenPawn) return s;
  if (doubleStepped) return space.colour[m] == 0 ? s - 24 : s + 24;
  return space.epClass ? s : s - 8;
}

// Whether `attacker` of `type` and `colour` on `from` attacks `target` over `occ`.
inline bool attacks(int type, int colour, int from, int target, std::uint64_t occ) {
  switch (type) {
    case GenPawn:
      return tables.pawn[colour][from] & bit(target);
    case GenKnight:
      return tables.knight[from] & bit(target);
    case GenKing:
      return tables.king[from] & bit(target);
    default: {
      const int line = tables.line[from][target];
      const bool reaches = type == GenQueen ? line != 0 : line == (type == GenRook ? 1 : 2);
      return reaches && !(tables.between[from][target] & occ);
    }
  }
}

// Of the men of `colour`'s king: whether any man of the other side attacks
// it, and, as bits by man, the men of `blockers` colour that alone stand
// between it and a slider of the other side (pinned ones, or ones whose move
// uncovers an attack).
struct Lines {
  bool attacked = false;
  unsigned sole = 0;
};
inline Lines linesTo(const GenSpace& space, const int* sq, std::uint64_t occ, int colour, int blockers) {
  Lines out;
  const int king = sq[colour];
  for (int e = 0; e < space.men; ++e) {
    if (space.colour[e] == colour) continue;
    const int type = space.type[e];
    out.attacked |= attacks(type, 1 - colour, sq[e], king, occ);
    if (type < GenBishop || type > GenQueen) continue;
    const int line = tables.line[sq[e]][king];
    if (!(type == GenQueen ? line != 0 : line == (type == GenRook ? 1 : 2))) continue;
    const std::uint64_t between = tables.between[sq[e]][king] & occ;
    if (!between || (between & (between - 1))) continue;
    const int b = manAt(space, sq, std::countr_zero(between));
    if (space.colour[b] == blockers) out.sole |= 1u << b;
  }
  return out;
}

// The number of squares already in a frame: kings first, then the men's digits, like men sorted.
inline std::uint32_t compose(const GenSpace& space, const int* sq, int epMan) {
  std::uint32_t n = space.pawnless ? static_cast<std::uint32_t>(tables.triangle[sq[0]]) * 64 + sq[1]
                                   : static_cast<std::uint32_t>(((sq[0] >> 3) << 2) | (sq[0] & 7)) * 64 + sq[1];
  int code[GenSpaceMen];
  for (int m = 2; m < space.men; ++m) code[m] = codeOf(space, m, sq[m], m == epMan);
  for (int m = 2; m < space.men; m = space.groupEnd[m]) {
    const int end = space.groupEnd[m];
    if (end - m >= 2) {
      if (code[m + 1] < code[m]) std::swap(code[m], code[m + 1]);
      if (end - m == 3) {
        if (code[m + 2] < code[m + 1]) std::swap(code[m + 1], code[m + 2]);
        if (code[m + 1] < code[m]) std::swap(code[m], code[m + 1]);
      }
    }
  }
  for (int m = 2; m < space.men; ++m) n = n * static_cast<std::uint32_t>(space.radix[m]) + static_cast<std::uint32_t>(code[m]);
  return n;
}

}  // namespace gen_space

inline std::uint32_t genSpaceIndex(const GenSpace& space, const GenPos& pos) {
  using namespace gen_space;
  int sq[GenSpaceMen];
  if (!space.pawnless) {
    const int mirror = (pos.sq[0] & 7) >= 4 ? 7 : 0;
    for (int m = 0; m < GenSpaceMen; ++m) sq[m] = pos.sq[m] ^ mirror;
    return compose(space, sq, pos.epMan);
  }
  const unsigned char* image = tables.image[tables.kingSymmetry[pos.sq[0]]];
  for (int m = 0; m < GenSpaceMen; ++m) sq[m] = image[pos.sq[m] & 63];
  if (onDiagonal(sq[0])) {
    const int bf = sq[1] & 7, br = sq[1] >> 3;
    if (br >= bf) {
      int reflected[GenSpaceMen];
      for (int m = 0; m < GenSpaceMen; ++m) reflected[m] = tables.image[4][sq[m] & 63];
      if (br > bf) return compose(space, reflected, -1);
      return std::min(compose(space, sq, -1), compose(space, reflected, -1));
    }
  }
  return compose(space, sq, -1);
}

inline std::uint32_t genSpaceIndexAfter(const GenSpace& space, std::uint32_t n, const GenPos& pos, int m,
                                        const GenPos& next) {
  using namespace gen_space;
  if (m < 2 || (pos.epMan >= 0 && pos.epMan != m) || (next.epMan >= 0 && next.epMan != m) ||
      (space.pawnless && onDiagonal(pos.sq[0]) && onDiagonal(pos.sq[1])))
    return genSpaceIndex(space, next);
  const int after = codeOf(space, m, next.sq[m], next.epMan == m);
  if (m > space.groupStart[m] && codeOf(space, m - 1, pos.sq[m - 1], false) >= after) return genSpaceIndex(space, next);
  if (m + 1 < space.groupEnd[m] && codeOf(space, m + 1, pos.sq[m + 1], false) <= after) return genSpaceIndex(space, next);
  const int before = codeOf(space, m, pos.sq[m], pos.epMan == m);
  return n + static_cast<std::uint32_t>(after - before) * space.stride[m];
}

namespace gen_space {

// Whether the men's digits (kings placed) make a legal position in its own
// orientation, which they are then written into.
inline bool placeMen(const GenSpace& space, const int* code, std::uint32_t n, bool kingsDiagonal, GenPos& pos) {
  const int them = 1 - pos.side;
  std::uint64_t occ = bit(pos.sq[0]) | bit(pos.sq[1]);
  pos.epMan = -1;
  for (int m = 2; m < space.men; ++m) {
    int s = code[m];
    if (space.type[m] == GenPawn) {
      if (!space.epClass) {
        s += 8;
      } else if (s < 8 || s > 55) {
        // A pawn of the side not to move that has just made its double step.
        const bool white = space.colour[m] == 0;
        if (pos.epMan >= 0 || space.colour[m] != them || (white ? s >= 8 : s <= 55)) return false;
        s = white ? s + 24 : s - 24;
        pos.epMan = m;
      }
    }
    if (occ & bit(s)) return false;
    occ |= bit(s);
    pos.sq[m] = s;
  }
  if (pos.epMan >= 0) {
    const int x = pos.sq[pos.epMan], passed = passedSquare(space, pos.sq, pos.epMan);
    if ((occ & bit(passed)) || (occ & bit(2 * passed - x)) || !pawnBeside(space, pos.sq, x, pos.side)) return false;
  }
  if (attackedBy(space, pos.sq, occ, pos.sq[them], pos.side, -1)) return false;
  if (kingsDiagonal) {
    int reflected[GenSpaceMen];
    for (int m = 0; m < GenSpaceMen; ++m) reflected[m] = tables.image[4][pos.sq[m] & 63];
    return compose(space, reflected, -1) >= n;
  }
  return true;
}

}  // namespace gen_space

template <class Visit>
void genSpaceForEach(const GenSpace& space, int side, std::uint32_t begin, std::uint32_t end, Visit&& visit) {
  using namespace gen_space;
  const std::uint32_t block = space.stride[1];
  const int men = space.men;
  GenPos pos;
  pos.side = side;
  for (std::uint32_t n = begin; n < end;) {
    const std::uint32_t kings = n / block;
    const std::uint32_t blockEnd = std::min<std::uint64_t>(end, std::uint64_t{kings + 1} * block);
    const int wk = space.pawnless ? tables.triangleSquare[kings >> 6] : static_cast<int>(((kings >> 8) << 3) | ((kings >> 6) & 3));
    const int bk = static_cast<int>(kings & 63);
    const bool apart = !(tables.king[wk] & bit(bk)) && wk != bk;
    const bool kingsDiagonal = space.pawnless && onDiagonal(wk) && onDiagonal(bk);
    if (!apart || (space.pawnless && onDiagonal(wk) && (bk >> 3) > (bk & 7))) {
      n = blockEnd;
      continue;
    }
    pos.sq[0] = wk;
    pos.sq[1] = bk;
    // The men's digits, counted up from n.
    int code[GenSpaceMen] = {};
    std::uint32_t rest = n - kings * block;
    for (int m = men - 1; m >= 2; --m) {
      code[m] = static_cast<int>(rest % static_cast<std::uint32_t>(space.radix[m]));
      rest /= static_cast<std::uint32_t>(space.radix[m]);
    }
    const std::uint32_t base = kings * block;
    while (n < blockEnd) {
      // Like men out of ascending order: on at once to the next number that has them in order.
      int late = 0;
      for (int m = 3; m < men && !late; ++m)
        if (space.groupStart[m] != m && code[m - 1] >= code[m]) late = m;
      bool step = true;
      if (late) {
        const bool fits = code[late - 1] + 1 < space.radix[late];
        for (int m = late; m < men; ++m) code[m] = fits ? 0 : space.radix[m] - 1;
        if (fits) code[late] = code[late - 1] + 1;
        n = base;
        for (int m = 2; m < men; ++m) n += static_cast<std::uint32_t>(code[m]) * space.stride[m];
        step = !fits;
      } else if (placeMen(space, code, n, kingsDiagonal, pos)) {
        visit(n, static_cast<const GenPos&>(pos));
      }
      if (!step) continue;
      ++n;
      for (int m = men - 1; m >= 2; --m) {
        if (++code[m] < space.radix[m]) break;
        code[m] = 0;
      }
    }
  }
}

template <class Visit>
void genSpaceChildren(const GenSpace& space, const GenPos& pos, Visit&& visit) {
  using namespace gen_space;
  const int us = pos.side, them = 1 - us;
  std::uint64_t occ = 0, own = 0;
  for (int m = 0; m < space.men; ++m) {
    occ |= bit(pos.sq[m]);
    if (space.colour[m] == us) own |= bit(pos.sq[m]);
  }
  const int kingMan = us;  // man 0 the White king, man 1 the Black king
  // Unless in check, only the king, a pinned man and an en passant capture can leave the king attacked.
  const Lines lines = linesTo(space, pos.sq, occ, us, us);
  const unsigned careful = lines.attacked ? ~0u : lines.sole | 1u << kingMan;
  GenPos child = pos;
  child.side = them;
  child.epMan = -1;
  auto tryMove = [&](int m, int to, int captured, int promotion, bool doubleStep) {
    const int from = pos.sq[m];
    child.sq[m] = to;
    bool legal = true;
    if ((careful >> m & 1) || (captured >= 0 && pos.sq[captured] != to)) {
      std::uint64_t after = (occ & ~bit(from)) | bit(to);
      if (captured >= 0) after = (after & ~bit(pos.sq[captured])) | bit(to);
      const int king = m == kingMan ? to : pos.sq[kingMan];
      legal = !attackedBy(space, child.sq, after, king, them, captured);
    }
    if (legal) {
      if (doubleStep && pawnBeside(space, child.sq, to, them)) child.epMan = m;
      const GenMove move{m, to, captured, promotion, captured >= 0 || promotion != 0};
      visit(move, static_cast<const GenPos&>(child));
      child.epMan = -1;
    }
    child.sq[m] = from;
  };
  auto enemyAt = [&](int to) {
    // A man of the other side there that may be taken (never the king), or -1.
    const int v = manAt(space, pos.sq, to);
    return space.type[v] == GenKing ? -2 : v;
  };
  for (int m = 0; m < space.men; ++m) {
    if (space.colour[m] != us) continue;
    const int from = pos.sq[m];
    const int type = space.type[m];
    if (type == GenKing || type == GenKnight) {
      std::uint64_t targets = (type == GenKing ? tables.king[from] : tables.knight[from]) & ~own;
      while (targets) {
        const int to = std::countr_zero(targets);
        targets &= targets - 1;
        const int victim = (occ & bit(to)) ? enemyAt(to) : -1;
        if (victim != -2) tryMove(m, to, victim, 0, false);
      }
    } else if (type == GenPawn) {
      const int dir = us == 0 ? 8 : -8;
      const int to = from + dir;
      const bool promotes = (to >> 3) == (us == 0 ? 7 : 0);
      if (!(occ & bit(to))) {
        if (promotes) {
          for (int p = GenQueen; p >= GenKnight; --p) tryMove(m, to, -1, p, false);
        } else {
          tryMove(m, to, -1, 0, false);
          if ((from >> 3) == (us == 0 ? 1 : 6) && !(occ & bit(to + dir))) tryMove(m, to + dir, -1, 0, true);
        }
      }
      for (int df = -1; df <= 1; df += 2) {
        if (!onBoard((from & 7) + df, from >> 3)) continue;
        const int cap = to + df;
        if (occ & bit(cap)) {
          if (own & bit(cap)) continue;
          const int victim = enemyAt(cap);
          if (victim == -2) continue;
          if (promotes) {
            for (int p = GenQueen; p >= GenKnight; --p) tryMove(m, cap, victim, p, false);
          } else {
            tryMove(m, cap, victim, 0, false);
          }
        } else if (pos.epMan >= 0 && cap == passedSquare(space, pos.sq, pos.epMan)) {
          tryMove(m, cap, pos.epMan, 0, false);
        }
      }
    } else {
      const int first = type == GenBishop ? 4 : 0, last = type == GenRook ? 4 : 8;
      for (int d = first; d < last; ++d) {
        for (const signed char* r = tables.ray[from][d]; *r >= 0; ++r) {
          const int to = *r;
          if (occ & bit(to)) {
            if (!(own & bit(to))) {
              const int victim = enemyAt(to);
              if (victim != -2) tryMove(m, to, victim, 0, false);
            }
            break;
          }
          tryMove(m, to, -1, 0, false);
        }
      }
    }
  }
}

template <class Visit>
void genSpaceParents(const GenSpace& space, const GenPos& pos, Visit&& visit) {
  using namespace gen_space;
  const int mover = 1 - pos.side;
  const std::uint64_t occ = occupancy(space, pos.sq);
  GenPos parent = pos;
  parent.side = mover;
  parent.epMan = -1;
  const int stillKing = pos.side;  // the king of the side not to move in the parent
  // Unless that king is attacked already, a man taken back (not the king)
  // attacks it only from its square before, or by uncovering a line it alone blocks.
  const Lines lines = linesTo(space, pos.sq, occ, stillKing, mover);
  const unsigned careful = lines.attacked ? ~0u : lines.sole | 1u << mover;
  auto add = [&](int m, int from) {
    const int to = pos.sq[m];
    parent.sq[m] = from;
    const std::uint64_t before = (occ & ~bit(to)) | bit(from);
    const bool apart = space.type[m] != GenKing || !(tables.king[parent.sq[0]] & bit(parent.sq[1]));
    const bool attacked = (careful >> m & 1)
                              ? attackedBy(space, parent.sq, before, parent.sq[stillKing], mover, -1)
                              : attacks(space.type[m], mover, from, parent.sq[stillKing], before);
    if (apart && !attacked) {
      visit(static_cast<const GenPos&>(parent));
      if (space.epClass) {
        // Forms in which the other side's pawn has just made its double step.
        for (int k = 2; k < space.men; ++k) {
          if (space.type[k] != GenPawn || space.colour[k] != pos.side) continue;
          const int x = parent.sq[k];
          if ((x >> 3) != (pos.side == 0 ? 3 : 4)) continue;
          const int passed = passedSquare(space, parent.sq, k);
          if ((before & bit(passed)) || (before & bit(2 * passed - x)) || !pawnBeside(space, parent.sq, x, mover)) continue;
          parent.epMan = k;
          visit(static_cast<const GenPos&>(parent));
          parent.epMan = -1;
        }
      }
    }
    parent.sq[m] = to;
  };
  if (pos.epMan >= 0) {
    // The last move was the double step.
    const int m = pos.epMan;
    add(m, pos.sq[m] + (mover == 0 ? -16 : 16));
    return;
  }
  for (int m = 0; m < space.men; ++m) {
    if (space.colour[m] != mover) continue;
    const int to = pos.sq[m];
    const int type = space.type[m];
    if (type == GenKing || type == GenKnight) {
      std::uint64_t froms = (type == GenKing ? tables.king[to] : tables.knight[to]) & ~occ;
      while (froms) {
        const int from = std::countr_zero(froms);
        froms &= froms - 1;
        add(m, from);
      }
    } else if (type == GenPawn) {
      const int dir = mover == 0 ? 8 : -8;
      const int from = to - dir;
      if (from < 8 || from > 55 || (occ & bit(from))) continue;
      add(m, from);
      // A double step beside an enemy pawn would have left an en passant square.
      if ((to >> 3) == (mover == 0 ? 3 : 4) && !(occ & bit(from - dir)) && !pawnBeside(space, pos.sq, to, pos.side))
        add(m, from - dir);
    } else {
      const int first = type == GenBishop ? 4 : 0, last = type == GenRook ? 4 : 8;
      for (int d = first; d < last; ++d) {
        for (const signed char* r = tables.ray[to][d]; *r >= 0 && !(occ & bit(*r)); ++r) add(m, *r);
      }
    }
  }
}
