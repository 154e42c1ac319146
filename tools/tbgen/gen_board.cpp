/*
 * Supplies the board work for building endgame tables: legality, moves forwards and backwards,
 * table slots and a compact code for positions. Boards are short lists of men, and squares run
 * from a1 = 0 to h8 = 63, eight to a rank. genChildren and genParents build candidate boards and
 * keep those that genLegal accepts. The order of the men matters: genBoardOfClass fixes it, and
 * genEncode and genDecode rely on it because the code stores squares without saying which man each
 * belongs to.
 */
#include "gen_board.h"

#include <algorithm>

#include "egtb/class_table.h"

// Takes file and rank apart, since a step off the h-file would still give a valid square number on
// the next rank.
static bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

static constexpr int KingSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
static constexpr int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
static constexpr int RookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
static constexpr int BishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Visits a slider's squares ray by ray (a queen's rook rays first); a ray ends where visit returns false.
template <class Visit>
static void walkSlider(int type, int f, int r, Visit visit) {
  // A rook or queen starts with the rook directions, and only a queen gets a second pass with the
  // bishop's.
  const int (*dirs)[2] = type == GenBishop ? BishopDirs : RookDirs;
  for (int pass = 0; pass < (type == GenQueen ? 2 : 1); ++pass) {
    if (pass == 1) dirs = BishopDirs;
    for (int d = 0; d < 4; ++d)
      for (int ff = f + dirs[d][0], rr = r + dirs[d][1]; onBoard(ff, rr); ff += dirs[d][0], rr += dirs[d][1])
        if (!visit(ff + 8 * rr)) break;
  }
}

// Works out the class of every combination of ten counts from 0 to 3 once, so that a later lookup
// is a single array read. Ten counts of two bits make 2^20 keys.
GenClassMap::GenClassMap() : number_(1 << 20, 0) {
  EgtbMaterialIndex index;
  for (int c = 1; c <= EgtbClassCount; ++c) tbSetClassIndex(index, EgtbClasses[c]);
  for (std::uint32_t key = 0; key < number_.size(); ++key) {
    int counts[10];
    // The counts are White's pawn, knight, bishop, rook and queen, then Black's. A white rook
    // against a black pawn sets count 3 and count 5, giving key 64 + 1024 = 1088.
    for (int i = 0; i < 10; ++i) counts[i] = static_cast<int>((key >> (2 * i)) & 3);
    number_[key] = static_cast<std::int16_t>(tbLookupClass(index, counts));
  }
}

int GenClassMap::lookup(const int counts[10]) const {
  std::uint32_t key = 0;
  for (int i = 0; i < 10; ++i) {
    // A count of 4 would spill into the next two-bit field and name another class, so it is
    // answered with 0, for no class.
    if (counts[i] < 0 || counts[i] > 3) return 0;
    key |= static_cast<std::uint32_t>(counts[i]) << (2 * i);
  }
  return number_[key];
}

// Puts the white king at 0, the black king at 1, then White's other men and Black's, each by
// rising type. Squares, side to move and en passant are not set here.
GenBoard genBoardOfClass(int classNumber) {
  GenBoard b;
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  b.colour[0] = 0;
  b.type[0] = GenKing;
  b.colour[1] = 1;
  b.type[1] = GenKing;
  b.men = 2;
  for (int colour = 0; colour < 2; ++colour) {
    for (int type = 0; type < 5; ++type) {
      for (int i = 0; i < counts[colour * 5 + type] && b.men < GenMaxMen; ++i) {
        b.colour[b.men] = colour;
        b.type[b.men] = type;
        ++b.men;
      }
    }
  }
  return b;
}

static int manAt(const GenBoard& b, int square) {
  for (int i = 0; i < b.men; ++i) {
    if (b.square[i] == square) return i;
  }
  return -1;
}

// Searches by type and colour, so it does not depend on the kings' places in the list. Returns -1
// when that king is absent.
int genKingSquare(const GenBoard& b, int colour) {
  for (int i = 0; i < b.men; ++i) {
    if (b.type[i] == GenKing && b.colour[i] == colour) return b.square[i];
  }
  return -1;
}

// Whether a slider on `from` reaches `to` along a clear line of the given kind.
static bool slides(const GenBoard& b, int from, int to, bool diagonal) {
  int df = (to & 7) - (from & 7), dr = (to >> 3) - (from >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  // A diagonal needs equal, nonzero distances; a straight line needs exactly one of them to be
  // zero. A square therefore never reaches itself.
  if (diagonal ? (adf != adr || adf == 0) : ((df == 0) == (dr == 0))) return false;
  int step = ((df > 0) - (df < 0)) + 8 * ((dr > 0) - (dr < 0));
  // From a1 to d4 the step is 9 and squares 9 and 18 must be empty. The end squares are not
  // tested, so the target may hold a man.
  for (int s = from + step; s != to; s += step) {
    if (manAt(b, s) >= 0) return false;
  }
  return true;
}

bool genAttacked(const GenBoard& b, int square, int byColour) {
  for (int i = 0; i < b.men; ++i) {
    if (b.colour[i] != byColour) continue;
    int from = b.square[i];
    int df = (square & 7) - (from & 7), dr = (square >> 3) - (from >> 3);
    int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (b.type[i]) {
      case GenPawn:
        // Pawns attack towards their own direction of play: a white pawn on e4 attacks d5 and f5,
        // both one rank up.
        if (adf == 1 && dr == (byColour == 0 ? 1 : -1)) return true;
        break;
      case GenKnight:
        if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) return true;
        break;
      case GenKing:
        if (adf <= 1 && adr <= 1 && (adf | adr)) return true;
        break;
      case GenBishop:
        if (slides(b, from, square, true)) return true;
        break;
      case GenRook:
        if (slides(b, from, square, false)) return true;
        break;
      // The queen is what remains, and attacks along either kind of line.
      default:
        if (slides(b, from, square, true) || slides(b, from, square, false)) return true;
    }
  }
  return false;
}

// Squares are checked first: in range, no pawn on the first or last rank, no two men on one
// square. Then the kings must exist and not touch, and the side that has just moved must not have
// left its king attacked.
bool genLegal(const GenBoard& b) {
  for (int i = 0; i < b.men; ++i) {
    if (b.square[i] < 0 || b.square[i] > 63) return false;
    if (b.type[i] == GenPawn && (b.square[i] < 8 || b.square[i] > 55)) return false;
    for (int j = 0; j < i; ++j) {
      if (b.square[i] == b.square[j]) return false;
    }
  }
  int wk = genKingSquare(b, 0), bk = genKingSquare(b, 1);
  if (wk < 0 || bk < 0) return false;
  int df = (wk & 7) - (bk & 7), dr = (wk >> 3) - (bk >> 3);
  if (df >= -1 && df <= 1 && dr >= -1 && dr <= 1) return false;
  return !genAttacked(b, b.side == 0 ? bk : wk, b.side);
}

// Returns the slot as constructed when the men have no class. Otherwise it gives the class, the
// side as the table sees it and the index within the table.
GenSlot genSlotOf(const GenBoard& b, const GenClassMap& classes, bool foldSymmetric) {
  GenSlot slot;
  int counts[10] = {};
  EgtbPieceList lists[2];  // only the slots of the men present are read
  for (int i = 0; i < b.men; ++i) {
    if (b.type[i] == GenKing) {
      lists[b.colour[i]].squares[EgtbKingSlot] = b.square[i];
      continue;
    }
    int& n = counts[b.colour[i] * 5 + b.type[i]];
    if (n >= 3) return slot;
    // Each type owns three neighbouring places in the list, so a fourth man of one type would run
    // into the next type's places; the test above stops that.
    lists[b.colour[i]].squares[b.type[i] * 3 + n] = b.square[i];
    ++n;
  }
  int number = classes.lookup(counts);
  if (number == 0) return slot;
  // A negative number means the class is stored with colours exchanged. Black's list then goes
  // first and the side to move is swapped, while the index function is told of the flip.
  int flip = number < 0 ? 1 : 0;
  slot.classNumber = number < 0 ? -number : number;
  slot.side = flip ? 1 - b.side : b.side;
  const EgtbClass& row = EgtbClasses[slot.classNumber];
  slot.index = row.indexFn[slot.side](lists[flip], lists[1 - flip], b.ep, flip);
  // Folding comes after the index is computed, because the index function is chosen by the real
  // side.
  if (foldSymmetric && (row.flags & EgtbSymmetric)) slot.side = 0;
  return slot;
}

// Bit 0 mirrors the files, bit 1 the ranks, and bit 2 then swaps file and rank. Symmetry 5 takes
// b1 to g1 and then to a7.
static int transform(int square, int symmetry) {
  int f = square & 7, r = square >> 3;
  if (symmetry & 1) f = 7 - f;
  if (symmetry & 2) r = 7 - r;
  if (symmetry & 4) std::swap(f, r);
  return r * 8 + f;
}

// Without pawns and with both kings on one long diagonal, a reflection can leave the kings in
// place and move the other men. Taking the smallest index of the eight images gives them all the
// same slot. Pawns rule this out, as their direction would change.
GenSlot genCanonicalSlotOf(const GenBoard& b, const GenClassMap& classes, bool foldSymmetric) {
  GenSlot slot = genSlotOf(b, classes, foldSymmetric);
  bool pawnless = true;
  for (int i = 0; i < b.men; ++i) pawnless &= b.type[i] != GenPawn;
  int wk = genKingSquare(b, 0), bk = genKingSquare(b, 1);
  bool mainDiagonal = (wk & 7) == (wk >> 3) && (bk & 7) == (bk >> 3);
  bool antiDiagonal = (wk & 7) + (wk >> 3) == 7 && (bk & 7) + (bk >> 3) == 7;
  if (!pawnless || !(mainDiagonal || antiDiagonal)) return slot;
  for (int symmetry = 1; symmetry < 8; ++symmetry) {
    GenBoard image = b;
    for (int i = 0; i < b.men; ++i) image.square[i] = transform(b.square[i], symmetry);
    GenSlot other = genSlotOf(image, classes, foldSymmetric);
    if (other.index < slot.index) slot = other;
  }
  return slot;
}

// Builds the child in out[n] and counts it only if legal, so an illegal one is overwritten by the
// next. The array thus needs room for one board beyond the last child kept.
static void addChild(const GenBoard& b, int man, int to, int promotion, int captured, GenChild* out, int& n) {
  GenChild& child = out[n];
  GenBoard& c = child.board;
  c = b;
  c.square[man] = to;
  c.ep = EgtbNoEnPassant;
  child.converts = captured >= 0 || promotion >= 0;
  // Promotion is applied before the captured man is removed, because the removal shifts later men
  // down and `man` may no longer point at the mover.
  if (promotion >= 0) c.type[man] = promotion;
  if (captured >= 0) {
    for (int i = captured; i + 1 < c.men; ++i) {
      c.colour[i] = c.colour[i + 1];
      c.type[i] = c.type[i + 1];
      c.square[i] = c.square[i + 1];
    }
    --c.men;
  }
  c.side = 1 - b.side;
  if (!genLegal(c)) return;
  // A double step gives the en passant square when an enemy pawn stands beside the pawn.
  int from = b.square[man];
  // The new board is searched for a pawn that could take. After e2-e4, squares 12 to 28, a black
  // pawn on d4 or f4 sets en passant to 20, which is e3.
  if (b.type[man] == GenPawn && (to - from == 16 || from - to == 16)) {
    for (int i = 0; i < c.men; ++i) {
      if (c.type[i] == GenPawn && c.colour[i] == c.side && (c.square[i] >> 3) == (to >> 3) &&
          ((c.square[i] & 7) - (to & 7) == 1 || (c.square[i] & 7) - (to & 7) == -1)) {
        c.ep = (from + to) / 2;
      }
    }
  }
  ++n;
}

// Writes the legal moves' boards to `out` and returns their number. Zero means mate or stalemate,
// which the caller can tell apart with genAttacked.
int genChildren(const GenBoard& b, GenChild* out) {
  int n = 0;
  int us = b.side;
  for (int man = 0; man < b.men; ++man) {
    if (b.colour[man] != us) continue;
    int from = b.square[man], f = from & 7, r = from >> 3;
    int type = b.type[man];
    // The return value steers walkSlider: an empty square lets the ray go on, a capture is added
    // and ends it, and an own man or a king ends it with nothing added.
    auto target = [&](int to, int promotion) {
      int victim = manAt(b, to);
      if (victim >= 0 && (b.colour[victim] == us || b.type[victim] == GenKing)) return false;
      addChild(b, man, to, promotion, victim, out, n);
      return victim < 0;
    };
    if (type == GenKing || type == GenKnight) {
      const int (*steps)[2] = type == GenKing ? KingSteps : KnightSteps;
      for (int d = 0; d < 8; ++d) {
        if (onBoard(f + steps[d][0], r + steps[d][1])) target(from + steps[d][0] + 8 * steps[d][1], -1);
      }
    } else if (type == GenPawn) {
      int dir = us == 0 ? 8 : -8;
      int last = us == 0 ? 7 : 0;
      // Stays on the board because a legal board has no pawn on the last rank.
      int to = from + dir;
      bool promotes = (to >> 3) == last;
      if (manAt(b, to) < 0) {
        if (promotes) {
          for (int p = GenQueen; p >= GenKnight; --p) addChild(b, man, to, p, -1, out, n);
        } else {
          addChild(b, man, to, -1, -1, out, n);
          // Reached only when the square in front is empty, so a double step cannot jump over a
          // man.
          if (r == (us == 0 ? 1 : 6) && manAt(b, to + dir) < 0) addChild(b, man, to + dir, -1, -1, out, n);
        }
      }
      for (int side = -1; side <= 1; side += 2) {
        if (!onBoard(f + side, r)) continue;
        int cap = to + side;
        int victim = manAt(b, cap);
        if (victim >= 0 && b.colour[victim] != us && b.type[victim] != GenKing) {
          if (promotes) {
            for (int p = GenQueen; p >= GenKnight; --p) addChild(b, man, cap, p, victim, out, n);
          } else {
            addChild(b, man, cap, -1, victim, out, n);
          }
        } else if (cap == b.ep && victim < 0) {
          // The pawn taken en passant stands behind the target square: for White's e5xd6 the
          // target is 43 and the victim is on 35.
          int taken = manAt(b, cap - dir);
          if (taken >= 0 && b.type[taken] == GenPawn && b.colour[taken] != us) addChild(b, man, cap, -1, taken, out, n);
        }
      }
    } else {
      walkSlider(type, f, r, [&](int square) { return target(square, -1); });
    }
  }
  return n;
}

// Whether a pawn of `colour` stands directly beside `square` on its rank.
static bool pawnBeside(const GenBoard& b, int square, int colour) {
  for (int i = 0; i < b.men; ++i) {
    if (b.type[i] != GenPawn || b.colour[i] != colour || (b.square[i] >> 3) != (square >> 3)) continue;
    int df = (b.square[i] & 7) - (square & 7);
    if (df == 1 || df == -1) return true;
  }
  return false;
}

// Lists copies of `b` in which an enemy pawn could just have made a double step. A white pawn on
// e4 qualifies when e3 and e2 are empty and a black pawn stands on d4 or f4. The plain board is
// not among them.
int genEnPassantVariants(const GenBoard& b, GenBoard* out) {
  int n = 0;
  int them = 1 - b.side;
  for (int i = 0; i < b.men; ++i) {
    if (b.type[i] != GenPawn || b.colour[i] != them) continue;
    int x = b.square[i];
    if ((x >> 3) != (them == 0 ? 3 : 4)) continue;
    int passed = them == 0 ? x - 8 : x + 8, origin = them == 0 ? x - 16 : x + 16;
    if (manAt(b, passed) >= 0 || manAt(b, origin) >= 0 || !pawnBeside(b, x, b.side)) continue;
    out[n] = b;
    out[n].ep = passed;
    ++n;
  }
  return n;
}

// Takes back moves that neither captured nor promoted: men keep their number and type and return
// to empty squares. Each legal parent is also listed with its possible en passant squares, since
// those are separate positions.
int genParents(const GenBoard& b, GenBoard* out) {
  int n = 0;
  int mover = 1 - b.side;
  auto add = [&](int man, int from) {
    GenBoard p = b;
    p.square[man] = from;
    p.side = mover;
    p.ep = EgtbNoEnPassant;
    if (!genLegal(p)) return;
    out[n++] = p;
    n += genEnPassantVariants(p, out + n);
  };
  if (b.ep != EgtbNoEnPassant) {
    // The last move was the double step past the en passant square.
    int pawnSquare = mover == 0 ? b.ep + 8 : b.ep - 8;
    int man = manAt(b, pawnSquare);
    // With en passant on e3 the pawn stands on e4 and can only have come from e2, so there is no
    // other parent move to look for.
    if (man >= 0 && b.type[man] == GenPawn && b.colour[man] == mover) add(man, mover == 0 ? b.ep - 8 : b.ep + 8);
    return n;
  }
  for (int man = 0; man < b.men; ++man) {
    if (b.colour[man] != mover) continue;
    int to = b.square[man], f = to & 7, r = to >> 3;
    int type = b.type[man];
    if (type == GenKing || type == GenKnight) {
      const int (*steps)[2] = type == GenKing ? KingSteps : KnightSteps;
      for (int d = 0; d < 8; ++d) {
        int from = to + steps[d][0] + 8 * steps[d][1];
        if (onBoard(f + steps[d][0], r + steps[d][1]) && manAt(b, from) < 0) add(man, from);
      }
    } else if (type == GenPawn) {
      int dir = mover == 0 ? 8 : -8;
      int from = to - dir;
      // Keeps a retreating pawn off the first and last ranks, where no pawn can have stood.
      if (from < 8 || from > 55 || manAt(b, from) >= 0) continue;
      add(man, from);
      // A double step beside an enemy pawn would have left an en passant square.
      if (r == (mover == 0 ? 3 : 4) && manAt(b, from - dir) < 0 && !pawnBeside(b, to, b.side)) add(man, from - dir);
    } else {
      walkSlider(type, f, r, [&](int square) {
        // The ray ends at the first man, as the slider cannot have passed through it.
        if (manAt(b, square) >= 0) return false;
        add(man, square);
        return true;
      });
    }
  }
  return n;
}

// Squares from man 0 (most significant) to man 4, then two bits of en passant.
std::uint32_t genEncode(const GenBoard& b) {
  std::uint32_t code = 0;
  // Five squares of six bits and two more bits fill 32 exactly. Absent men are stored as 0, so the
  // number of men must be known from elsewhere.
  for (int i = 0; i < 5; ++i) code = (code << 6) | static_cast<std::uint32_t>(i < b.men ? b.square[i] : 0);
  std::uint32_t which = 0;
  if (b.ep != EgtbNoEnPassant) {
    int pawnSquare = b.side == 0 ? b.ep - 8 : b.ep + 8;
    for (int i = 0, k = 0; i < b.men; ++i) {
      if (b.type[i] != GenPawn || b.colour[i] == b.side) continue;
      // En passant is stored as the ordinal of the enemy pawn that made the double step, with 0
      // for none. Beside two kings at most three men remain, so two bits are enough.
      ++k;
      if (b.square[i] == pawnSquare) which = static_cast<std::uint32_t>(k);
    }
  }
  return (code << 2) | which;
}

// Expects the men's number, types and colours and the side to move to be set already, in the order
// used for encoding. With men on 0 and 60 the second square lies at bit 20, where 2 + 6 * 3 finds
// it.
void genDecode(std::uint32_t code, GenBoard& b) {
  for (int i = 0; i < b.men && i < 5; ++i) b.square[i] = static_cast<int>((code >> (2 + 6 * (4 - i))) & 63);
  b.ep = EgtbNoEnPassant;
  int which = static_cast<int>(code & 3);
  for (int i = 0, k = 0; i < b.men && which; ++i) {
    if (b.type[i] != GenPawn || b.colour[i] == b.side) continue;
    // Counts enemy pawns in the same order as genEncode, then takes the square behind the chosen
    // one.
    if (++k == which) b.ep = b.side == 0 ? b.square[i] + 8 : b.square[i] - 8;
  }
}

// Gives placement, side, a dash for castling and the en passant square, without move counters. En
// passant square 20 becomes e3.
std::string genFen(const GenBoard& b) {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int man = manAt(b, rank * 8 + file);
      if (man < 0) {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      char letter = "pnbrqk"[b.type[man]];
      fen += b.colour[man] == 0 ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  fen += b.side == 0 ? " w - " : " b - ";
  if (b.ep == EgtbNoEnPassant) {
    fen += '-';
  } else {
    fen += static_cast<char>('a' + (b.ep & 7));
    fen += static_cast<char>('1' + (b.ep >> 3));
  }
  return fen;
}
