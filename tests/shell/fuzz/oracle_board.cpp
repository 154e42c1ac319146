/*
 * Keeps a chess position as 64 letters and works out moves, attacks and FEN text from it by plain
 * scanning. Moves are generated without regard to the mover's king, then each is played on a copy
 * of the board and kept only if that king is not attacked. The same routine that plays those trial
 * moves also plays the real ones, so rights, en-passant square and side to move change in one
 * place. Functions share no state beyond the board passed to them. Playing a move does not test
 * its legality, so callers must take moves from the legal list.
 */
#include "oracle_board.h"

#include <cctype>
#include <cstdlib>

namespace {

bool isWhite(char c) { return c >= 'A' && c <= 'Z'; }
bool isBlack(char c) { return c >= 'a' && c <= 'z'; }
bool own(char c, bool white) { return white ? isWhite(c) : isBlack(c); }
int fileOf(int s) { return s % 8; }
int rankOf(int s) { return s / 8; }
// Square 12 has file 4 and rank 1, which gives "e2".
std::string name(int s) { return std::string{static_cast<char>('a' + fileOf(s)), static_cast<char>('1' + rankOf(s))}; }

// Steps as file and rank offsets.
constexpr int Knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int King[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int Rook[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int Bishop[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// File and rank are checked separately, so a step off the side gives -1 instead of wrapping: one
// file right of h4 (31) is -1, not a5 (32).
int offset(int s, int df, int dr) {
  const int f = fileOf(s) + df, r = rankOf(s) + dr;
  return f < 0 || f > 7 || r < 0 || r > 7 ? -1 : r * 8 + f;
}

// Looks outward from the target square for a piece of the attacking side, which is what the last
// argument names. Whose turn it is plays no part.
bool attackedBy(const OracleBoard& b, int target, bool white) {
  // Pieces are named by their White letter and lowered for Black. The test for s >= 0 comes first
  // because offset may give -1.
  auto is = [&](int s, char piece) { return s >= 0 && b.square[s] == (white ? piece : std::tolower(piece)); };
  // Pawns capture forwards, so a White attacker stands one rank below the target and a Black one a
  // rank above.
  const int pawnRank = white ? -1 : 1;
  if (is(offset(target, -1, pawnRank), 'P') || is(offset(target, 1, pawnRank), 'P')) return true;
  for (auto& d : Knight)
    if (is(offset(target, d[0], d[1]), 'N')) return true;
  for (auto& d : King)
    if (is(offset(target, d[0], d[1]), 'K')) return true;
  auto slides = [&](const int (&dirs)[4][2], char a, char c) {
    for (auto& d : dirs)
      for (int s = offset(target, d[0], d[1]); s >= 0; s = offset(s, d[0], d[1])) {
        // Empty squares let the ray go on; the first piece met either attacks the target or blocks
        // everything behind it.
        if (b.square[s] == ' ') continue;
        if (is(s, a) || is(s, c)) return true;
        break;
      }
    return false;
  };
  return slides(Rook, 'R', 'Q') || slides(Bishop, 'B', 'Q');
}

int kingOf(const OracleBoard& b, bool white) {
  for (int s = 0; s < 64; ++s)
    if (b.square[s] == (white ? 'K' : 'k')) return s;
  return -1;
}

// Moves that leave the mover's own king attacked are included here and removed in legalMoves.
void pseudoMoves(const OracleBoard& b, std::vector<std::string>& out) {
  const bool w = b.whiteToMove;
  for (int from = 0; from < 64; ++from) {
    const char piece = b.square[from];
    if (!own(piece, w)) continue;
    auto add = [&](int to) { out.push_back(name(from) + name(to)); };
    auto target = [&](int to) { return to >= 0 && !own(b.square[to], w); };
    switch (std::toupper(piece)) {
      case 'P': {
        const int dir = w ? 1 : -1, start = w ? 1 : 6, last = w ? 7 : 0;
        auto pawnTo = [&](int to) {
          // A pawn reaching the last rank gives four moves, one for each promotion letter, and no
          // plain one.
          if (rankOf(to) == last)
            for (char p : {'q', 'r', 'b', 'n'}) out.push_back(name(from) + name(to) + p);
          else
            add(to);
        };
        const int one = offset(from, 0, dir);
        if (one >= 0 && b.square[one] == ' ') {
          pawnTo(one);
          const int two = offset(one, 0, dir);
          // The rank test must come before the board lookup: for a pawn one step from promotion,
          // two is -1, and only the start rank guarantees a valid square.
          if (rankOf(from) == start && b.square[two] == ' ') add(two);
        }
        for (int df : {-1, 1}) {
          const int to = offset(from, df, dir);
          // Besides guarding the index, this keeps an off-board -1 from matching an epTarget of
          // -1, which means no en-passant square.
          if (to < 0) continue;
          if ((b.square[to] != ' ' && !own(b.square[to], w)) || to == b.epTarget) pawnTo(to);
        }
        break;
      }
      case 'N':
        for (auto& d : Knight)
          if (target(offset(from, d[0], d[1]))) add(offset(from, d[0], d[1]));
        break;
      case 'K':
        for (auto& d : King)
          if (target(offset(from, d[0], d[1]))) add(offset(from, d[0], d[1]));
        break;
      default: {
        const char t = static_cast<char>(std::toupper(piece));
        auto slide = [&](const int (&dirs)[4][2]) {
          for (auto& d : dirs)
            for (int s = offset(from, d[0], d[1]); s >= 0; s = offset(s, d[0], d[1])) {
              if (own(b.square[s], w)) break;
              add(s);
              if (b.square[s] != ' ') break;
            }
        };
        if (t == 'R' || t == 'Q') slide(Rook);
        if (t == 'B' || t == 'Q') slide(Bishop);
      }
    }
  }
  // Castling: rights, empty squares between, king not in check and not passing an attacked square.
  const int home = w ? 4 : 60;
  if (b.square[home] != (w ? 'K' : 'k') || attackedBy(b, home, !w)) return;
  const char rook = w ? 'R' : 'r';
  // Only the square the king crosses is tested for attack here. Its landing square is covered by
  // legalMoves, which rejects the move if the king is attacked there.
  if (b.castle[w ? 0 : 2] && b.square[home + 3] == rook && b.square[home + 1] == ' ' && b.square[home + 2] == ' ' &&
      !attackedBy(b, home + 1, !w))
    out.push_back(name(home) + name(home + 2));
  // The square beside the rook must be empty but may be attacked, since the king never crosses it.
  if (b.castle[w ? 1 : 3] && b.square[home - 4] == rook && b.square[home - 1] == ' ' && b.square[home - 2] == ' ' &&
      b.square[home - 3] == ' ' && !attackedBy(b, home - 1, !w))
    out.push_back(name(home) + name(home - 2));
}

void apply(OracleBoard& b, const std::string& m, bool& irreversible, bool& castled) {
  const int from = (m[0] - 'a') + 8 * (m[1] - '1'), to = (m[2] - 'a') + 8 * (m[3] - '1');
  const char piece = b.square[from];
  const bool w = b.whiteToMove;
  // Must be read before the squares change. En passant lands on an empty square but still counts,
  // as a pawn move.
  irreversible = b.square[to] != ' ' || std::toupper(piece) == 'P';
  castled = std::toupper(piece) == 'K' && std::abs(to - from) == 2;
  // The captured pawn is not on the landing square: for e5d6 the target is 43 and the pawn is
  // removed from 35.
  if (std::toupper(piece) == 'P' && to == b.epTarget) b.square[to + (w ? -8 : 8)] = ' ';
  b.square[to] = m.size() > 4 ? static_cast<char>(w ? std::toupper(m[4]) : m[4]) : piece;
  b.square[from] = ' ';
  if (castled) {
    const bool shortSide = to > from;
    b.square[shortSide ? from + 1 : from - 1] = b.square[shortSide ? from + 3 : from - 4];
    b.square[shortSide ? from + 3 : from - 4] = ' ';
  }
  // The midpoint of a double step is the square jumped over: e2e4 gives (12 + 28) / 2 = 20, e3.
  // Any other move clears the old target.
  b.epTarget = std::toupper(piece) == 'P' && std::abs(to - from) == 16 ? (from + to) / 2 : -1;
  // Corners follow the order of the castle array: h1, a1, h8, a8. The destination counts too,
  // because capturing a rook at home ends that right.
  constexpr int corner[4] = {7, 0, 63, 56};
  for (int i = 0; i < 4; ++i)
    if (from == corner[i] || to == corner[i]) b.castle[i] = false;
  if (from == 4) b.castle[0] = b.castle[1] = false;
  if (from == 60) b.castle[2] = b.castle[3] = false;
  b.whiteToMove = !w;
}

// A pawn of the side to move stands beside the one that stepped twice.
bool epCapturable(const OracleBoard& b) {
  if (b.epTarget < 0) return false;
  // The side to move is the one that could capture, so the pawn that stepped twice belongs to the
  // other side: below the target when White is to move, above it for Black.
  const int pawn = b.epTarget + (b.whiteToMove ? -8 : 8);
  for (int df : {-1, 1}) {
    const int s = offset(pawn, df, 0);
    if (s >= 0 && b.square[s] == (b.whiteToMove ? 'P' : 'p')) return true;
  }
  return false;
}

}  // namespace

bool kingAttacked(const OracleBoard& b, bool white) {
  const int k = kingOf(b, white);
  // A board without that king counts as not attacked.
  return k >= 0 && attackedBy(b, k, !white);
}

std::vector<std::string> legalMoves(const OracleBoard& b) {
  std::vector<std::string> pseudo, legal;
  pseudoMoves(b, pseudo);
  for (const std::string& m : pseudo) {
    OracleBoard next = b;
    bool irreversible = false, castled = false;
    apply(next, m, irreversible, castled);
    // The side is taken from the board before the move, because apply has already passed the turn
    // in the copy.
    if (!kingAttacked(next, b.whiteToMove)) legal.push_back(m);
  }
  return legal;
}

bool play(OracleBoard& b, const std::string& move, bool& castled) {
  bool irreversible = false;
  apply(b, move, irreversible, castled);
  return irreversible;
}

bool setFen(OracleBoard& b, const std::string& text) {
  // Parsing fills a separate board, so a refused text leaves the caller's board as it was.
  OracleBoard n;
  for (char& c : n.square) c = ' ';
  std::size_t i = 0;
  int rank = 7, file = 0;
  for (; i < text.size() && text[i] != ' '; ++i) {
    const char c = text[i];
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else if (std::string("PNBRQKpnbrqk").find(c) != std::string::npos && rank >= 0 && file < 8) {
      n.square[rank * 8 + file++] = c;
    } else {
      return false;
    }
  }
  if (++i >= text.size()) return false;
  n.whiteToMove = text[i] == 'w';
  // Skips the side letter and the blank after it. Characters outside KQkq, such as "-", are
  // ignored.
  for (i += 2; i < text.size() && text[i] != ' '; ++i) {
    const std::size_t k = std::string("KQkq").find(text[i]);
    if (k != std::string::npos) n.castle[k] = true;
  }
  n.epTarget = -1;
  if (i + 2 < text.size() && text[i + 1] >= 'a' && text[i + 1] <= 'h')
    n.epTarget = (text[i + 1] - 'a') + 8 * (text[i + 2] - '1');
  b = n;
  return true;
}

std::string fen(const OracleBoard& b) {
  std::string out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = b.square[rank * 8 + file];
      if (c == ' ') {
        ++empty;
        continue;
      }
      // A run of empty squares is written before the piece that ends it, and again after the last
      // file for a run reaching the edge.
      if (empty) out += static_cast<char>('0' + empty);
      empty = 0;
      out += c;
    }
    if (empty) out += static_cast<char>('0' + empty);
    if (rank) out += '/';
  }
  out += b.whiteToMove ? " w " : " b ";
  std::string rights;
  for (int i = 0; i < 4; ++i)
    if (b.castle[i]) rights += "KQkq"[i];
  out += rights.empty() ? "-" : rights;
  out += ' ';
  out += epCapturable(b) ? name(b.epTarget) : std::string("-");
  return out;
}

std::string positionKey(const OracleBoard& b) {
  // Board, side and rights take a fixed 69 characters, so two keys can't match by their parts
  // shifting.
  std::string key(b.square, 64);
  key += b.whiteToMove ? 'w' : 'b';
  for (int i = 0; i < 4; ++i) key += b.castle[i] ? '1' : '0';
  if (epCapturable(b)) key += name(b.epTarget);
  return key;
}

std::vector<std::string> dumpRows(const OracleBoard& b) {
  std::vector<std::string> rows;
  for (int rank = 7; rank >= 0; --rank) {
    std::string row;
    for (int file = 0; file < 8; ++file) {
      row += b.square[rank * 8 + file];
      row += ' ';
    }
    rows.push_back(row);
  }
  return rows;
}
