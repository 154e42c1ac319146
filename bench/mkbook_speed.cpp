// Book building speed: games per second of makeBook over PGN files of random
// legal games, and the peak resident memory of each build, which must not
// grow with the file.
//
//   mkbook_speed [--depth D] [N ...]     default: depth 20, N = 10000 40000
//
// Every file is written and every book built by a fresh process of this
// program, so each peak belongs to one build alone.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "book/book_build.h"

extern char** environ;

namespace {

constexpr int MaxGamePlies = 100;

struct Legal {
  Move move;
  char text[8];
};

// The moves of the side to move with their coordinate texts; only the legal
// ones unless `all`.
int listMoves(Position& p, Legal* out, bool all) {
  Move list[MaxMoves];
  const int mover = static_cast<int>(p.side);
  const int n = generateMoves(p, list, inCheck(p, mover));
  int count = 0;
  for (int i = 0; i < n; ++i) {
    UndoRecord r{};
    r.move = list[i];
    makeMove(p, r);
    const bool ok = all || !inCheck(p, mover);
    unmakeMove(p, r);
    if (!ok) continue;
    out[count].move = list[i];
    std::memset(out[count].text, 0, sizeof out[count].text);
    moveToText(p, list[i], out[count].text);
    ++count;
  }
  return count;
}

// Short algebraic notation, disambiguated by file, then rank, then both. The
// reader takes the first pseudo-legal piece that fits, so a pinned rival
// counts as one too.
std::string san(Position& p, const Legal& m) {
  Legal rivals[MaxMoves];
  const int mover = static_cast<int>(p.side), opp = mover ^ 1;
  std::string s;
  if (m.move == CastleShort) s = "O-O";
  else if (m.move == CastleLong) s = "O-O-O";
  else {
    const unsigned type = p.slotType[mover][moveSlot(m.move)] & 31;
    const int before = std::popcount(p.pieceBB[opp][0]);
    UndoRecord r{};
    r.move = m.move;
    makeMove(p, r);
    const bool capture = std::popcount(p.pieceBB[opp][0]) < before;
    unmakeMove(p, r);
    if (type == Pawn) {
      if (capture) s = std::string(1, m.text[0]) + "x";
    } else {
      s = pieceLetter(type);
      bool clash = false, sameFile = false, sameRank = false;
      const int n = listMoves(p, rivals, true);
      for (int i = 0; i < n; ++i) {
        const Legal& o = rivals[i];
        if (o.move == m.move || o.move == CastleShort || o.move == CastleLong) continue;
        if (std::strncmp(o.text + 2, m.text + 2, 2) != 0) continue;
        if ((p.slotType[mover][moveSlot(o.move)] & 31) != type) continue;
        clash = true;
        sameFile |= o.text[0] == m.text[0];
        sameRank |= o.text[1] == m.text[1];
      }
      if (clash && (!sameFile || sameRank)) s += m.text[0];
      if (clash && sameFile) s += m.text[1];
      if (capture) s += 'x';
    }
    s.append(m.text + 2, 2);
    if (m.text[4]) s += std::string("=") + static_cast<char>(m.text[4] - 'a' + 'A');
  }
  UndoRecord r{};
  r.move = m.move;
  makeMove(p, r);
  if (inCheck(p, opp)) {
    s += listMoves(p, rivals, false) ? '+' : '#';
  }
  unmakeMove(p, r);
  return s;
}

// Random legal games with the seven-tag roster, moves wrapped near 80 columns.
int writeGames(const char* path, int count) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) return 1;
  std::mt19937 random(12345);
  const char* results[3] = {"1-0", "0-1", "1/2-1/2"};
  Legal legal[MaxMoves];
  for (int g = 0; g < count; ++g) {
    Position p;
    setFromFen(p, StartFen);
    const char* result = results[random() % 3];
    std::fprintf(f,
                 "[Event \"Random game\"]\n[Site \"?\"]\n[Date \"2026.12.22\"]\n[Round \"%d\"]\n"
                 "[White \"Random %d\"]\n[Black \"Random %d\"]\n[Result \"%s\"]\n\n",
                 g + 1, 2 * g, 2 * g + 1, result);
    std::string line;
    const int plies = 40 + static_cast<int>(random() % (MaxGamePlies - 39));
    for (int ply = 0; ply < plies; ++ply) {
      const int n = listMoves(p, legal, false);
      if (n == 0) break;
      // Few choices near the root, so that lines share book nodes as real games do.
      const int width = ply < 6 ? std::min(n, 4) : n;
      const int k = static_cast<int>(random() % width);
      std::string token = ply % 2 == 0 ? std::to_string(ply / 2 + 1) + ". " : "";
      token += san(p, legal[k]);
      if (line.size() + token.size() + 1 > 79) {
        std::fprintf(f, "%s\n", line.c_str());
        line.clear();
      }
      line += (line.empty() ? "" : " ") + token;
      UndoRecord r{};
      r.move = legal[k].move;
      makeMove(p, r);
    }
    std::fprintf(f, "%s %s\n\n", line.c_str(), result);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Builds the book with the build's own messages in a file, then prints
// "BUILD <games> <errors> <ms> <peak KB>" on the real output.
int build(const char* pgn, const char* bookPath, int depth, const char* messages) {
  std::fflush(stdout);
  if (!std::freopen(messages, "w", stdout)) return 1;
  Book b;
  const auto start = std::chrono::steady_clock::now();
  const int rc = makeBook(b, pgn, bookPath, depth);
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  close(b);
  std::fflush(stdout);
  int games = -1, errors = -1;
  if (std::FILE* f = std::fopen(messages, "r")) {
    char text[256];
    while (std::fgets(text, sizeof text, f)) std::sscanf(text, "Games processed %d (errors=%d)", &games, &errors);
    std::fclose(f);
  }
  std::fprintf(stderr, "BUILD %d %d %lld %ld\n", games, errors, ms, peakKb());
  return rc == 0 ? 0 : 1;
}

// Runs this program again with `args`; its standard error is returned in `out`.
int runSelf(const std::vector<std::string>& args, const std::string& errFile, std::string& out) {
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  out.clear();
  if (std::FILE* f = std::fopen(errFile.c_str(), "r")) {
    char text[256];
    while (std::fgets(text, sizeof text, f)) out += text;
    std::fclose(f);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return writeGames(argv[2], std::atoi(argv[3]));
  if (argc == 6 && std::strcmp(argv[1], "--build") == 0) return build(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  int depth = 20;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) depth = std::atoi(argv[++i]);
    else if (std::atoi(argv[i]) > 0) counts.push_back(std::atoi(argv[i]));
    else {
      std::printf("Use: mkbook_speed [--depth D] [games ...]\n");
      return 1;
    }
  }
  if (counts.empty()) counts = {10000, 40000};
  char dirTemplate[] = "/tmp/mkbook_speed.XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  const std::string dir = dirTemplate;
  const std::string err = dir + "/stderr";
  int rc = 0;
  std::printf("%8s %10s %10s %10s %12s %12s\n", "games", "PGN MB", "book MB", "seconds", "games/s", "peak RSS KB");
  for (int n : counts) {
    const std::string pgn = dir + "/games.pgn", bookPath = dir + "/games.bin";
    std::string out;
    if (runSelf({"--write", pgn, std::to_string(n)}, err, out) != 0) {
      std::printf("could not write %s\n", pgn.c_str());
      rc = 1;
      break;
    }
    if (runSelf({"--build", pgn, bookPath, std::to_string(depth), dir + "/messages"}, err, out) != 0) {
      std::printf("build failed: %s\n", out.c_str());
      rc = 1;
      break;
    }
    int games = 0, errors = 0;
    long long ms = 0;
    long kb = 0;
    const std::size_t at = out.find("BUILD ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "BUILD %d %d %lld %ld", &games, &errors, &ms, &kb) != 4) {
      std::printf("no result from the build\n");
      rc = 1;
      break;
    }
    std::error_code ec;
    const double pgnMb = static_cast<double>(std::filesystem::file_size(pgn, ec)) / 1e6;
    const double bookMb = static_cast<double>(std::filesystem::file_size(bookPath, ec)) / 1e6;
    const double perSecond = ms > 0 ? games * 1000.0 / static_cast<double>(ms) : 0;
    std::printf("%8d %10.1f %10.1f %10.2f %12.0f %12ld%s\n", games, pgnMb, bookMb, ms / 1000.0, perSecond, kb,
                errors ? "  (reader errors!)" : "");
    std::printf("RESULT mkbook %d %lld %.0f %ld\n", games, ms, perSecond, kb);
    std::fflush(stdout);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return rc;
}
