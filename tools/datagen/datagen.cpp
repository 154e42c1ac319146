/*
 * Runs self-play in forked worker processes that append fixed-size position records to one shared
 * file, while the parent reaps them and prints progress; in text mode it prints such a file
 * instead. The network and openings are loaded and the file is cut to whole records before the
 * forks, so the workers inherit the same data and starting game number. After that the file is the
 * meeting point: its size tells the workers when to stop and the parent how far they have come.
 */
#include "datagen.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "egtb/tablebases.h"
#include "eval/nnue_evaluate.h"
#include "eval/pawn_table.h"
#include "search/trans_table.h"
#include "selfplay.h"
#include "training_data.h"

namespace {

// Defaults hold for whatever the command line leaves out. An empty textFile means self-play, which
// then needs both output and openings; an empty egtb leaves the tablebases unopened.
struct Options {
  std::string output;
  std::string openings;
  std::string egtb;
  std::string textFile;
  std::string net = "none";
  unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::uint64_t positions = 1000000;
  std::uint64_t seed = 1;
  unsigned hashMb = 16;
  SelfPlaySettings play;
};

void usage(std::FILE* stream) {
  std::fprintf(stream,
      "usage: vendrake-datagen [options] --openings GAMES.pgn OUTPUT\n"
      "       vendrake-datagen --text FILE\n"
      "Plays the strong search against itself and appends the quiet positions of each game,\n"
      "with the search's score and the game's result, to OUTPUT (resumed when it exists).\n"
      "  -j N              worker processes (default: every core)\n"
      "  -n N              stop once OUTPUT holds N positions (default 1000000)\n"
      "  --nodes N         nodes searched per move (default 5000)\n"
      "  --openings FILE   PGN games whose first plies open the games\n"
      "  --book-plies A-B  plies taken from a game, A to B (default 8-16)\n"
      "  --random-plies N  random legal plies after them (default 4)\n"
      "  --seed N          seed of the openings and random plies (default 1)\n"
      "  --egtb DIRS       tablebase directories for adjudication\n"
      "  --hash MB         transposition table of each worker (default 16)\n"
      "  --net FILE        evaluate with this net; builtin for the program's own, none\n"
      "                    (the default) for the hand-made evaluation\n"
      "  --text FILE       print FILE's positions as 'FEN | score | result' and exit\n");
}

// When this returns false, status is the process's exit code: 0 after help, 2 for a bad command
// line. An option that takes a value but stands last fails its `more` test and ends in the branch
// for arguments not understood.
bool parse(int argc, char** argv, Options& o, int& status) {
  status = 2;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    const bool more = a + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      status = 0;
      return false;
    } else if (arg == "-j" && more) {
      // atoi gives 0 for text that is no number, which max raises to 1. Zero workers must not get
      // through, because the count is also the step between a worker's game numbers.
      o.workers = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (arg == "-n" && more) {
      o.positions = std::strtoull(argv[++a], nullptr, 10);
    } else if (arg == "--nodes" && more) {
      o.play.nodes = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (arg == "--openings" && more) {
      o.openings = argv[++a];
    } else if (arg == "--book-plies" && more) {
      if (std::sscanf(argv[++a], "%d-%d", &o.play.bookPliesLow, &o.play.bookPliesHigh) != 2 ||
          o.play.bookPliesLow < 0 || o.play.bookPliesHigh < o.play.bookPliesLow) {
        std::fprintf(stderr, "vendrake-datagen: --book-plies takes A-B with 0 <= A <= B\n");
        return false;
      }
    } else if (arg == "--random-plies" && more) {
      o.play.randomPlies = std::max(0, std::atoi(argv[++a]));
    } else if (arg == "--seed" && more) {
      o.seed = std::strtoull(argv[++a], nullptr, 10);
    } else if (arg == "--egtb" && more) {
      o.egtb = argv[++a];
    } else if (arg == "--hash" && more) {
      o.hashMb = static_cast<unsigned>(std::clamp(std::atoi(argv[++a]), 4, 256));
    } else if (arg == "--net" && more) {
      o.net = argv[++a];
    } else if (arg == "--text" && more) {
      o.textFile = argv[++a];
    } else if (arg[0] != '-' && o.output.empty()) {
      o.output = arg;
    } else {
      std::fprintf(stderr, "vendrake-datagen: %s is not understood\n", arg.c_str());
      usage(stderr);
      return false;
    }
  }
  if (o.textFile.empty() && (o.output.empty() || o.openings.empty())) {
    usage(stderr);
    return false;
  }
  return true;
}

// Works in batches of 4096 records, so memory stays small however long the file is. The batch is
// cleared each round because readPositions appends to it.
int printText(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "vendrake-datagen: cannot open %s\n", path);
    return 1;
  }
  std::vector<TrainingPosition> batch;
  while (readPositions(f, batch, 4096) > 0) {
    for (const TrainingPosition& t : batch) std::printf("%s\n", positionText(t).c_str());
    batch.clear();
  }
  std::fclose(f);
  return 0;
}

// The file cut back to whole records, and the number after the highest game in it.
bool resumeFile(const char* path, std::uint32_t& nextGame) {
  nextGame = 0;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return true;
  std::vector<TrainingPosition> batch;
  std::uint64_t whole = 0;
  while (readPositions(f, batch, 65536) > 0) {
    // Records of game 41 as the highest give 42. An absent or empty file leaves 0, so numbering
    // starts there.
    for (const TrainingPosition& t : batch) nextGame = std::max(nextGame, t.game + 1);
    whole += batch.size();
    batch.clear();
  }
  std::fclose(f);
  // The new length comes from the records really read. A file of 100 bytes holds three whole
  // records and is cut to 96, so that the next append begins on a record boundary.
  return truncate(path, static_cast<off_t>(whole * sizeof(TrainingPosition))) == 0;
}

// Games worker, worker + workers, ... from `firstGame` on, each appended whole by one write.
[[noreturn]] void runWorker(const Options& o, const std::vector<Opening>& openings, unsigned worker,
                            std::uint32_t firstGame) {
  // O_APPEND makes each write land at the current end of the file, wherever other workers have
  // moved it meanwhile. A private file offset would let them overwrite one another.
  const int fd = open(o.output.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) _exit(1);
  // Allocated after the fork, so each worker fills tables of its own. playGame reaches them
  // through these globals, as it does the tablebases.
  transTable = new TransTable(o.hashMb, false);
  pawnTable = new PawnTable(2, false);
  if (!o.egtb.empty()) tablebases = new Tablebases(o.egtb.c_str(), 8, false);
  std::vector<TrainingPosition> positions;
  const pid_t parent = getppid();
  // With firstGame 10 and 4 workers, worker 1 plays 11, 15, 19 and so on, and no two workers meet
  // on a number. The size is checked between games and not within one, so the file may end
  // somewhat above the wanted count.
  for (std::uint32_t game = firstGame + worker;; game += o.workers) {
    // A worker whose parent was ended stops after its game instead of playing on unseen.
    if (countPositions(o.output.c_str()) >= o.positions || getppid() != parent) break;
    positions.clear();
    playGame(o.play, openings, o.seed, game, positions);
    // A dropped game leaves no positions and writes nothing. A short write ends the worker with a
    // failure code that the parent counts.
    const std::size_t bytes = positions.size() * sizeof(TrainingPosition);
    if (bytes && write(fd, positions.data(), bytes) != static_cast<ssize_t>(bytes)) _exit(1);
  }
  close(fd);
  // _exit skips the exit handlers and stdio buffers that the child inherited from the parent.
  _exit(0);
}

// Hours are not wrapped into days: 3725 seconds give 1:02:05. Fractions of a second are dropped.
std::string clockText(double seconds) {
  const long s = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

int datagenMain(int argc, char** argv) {
  Options o;
  int status = 0;
  if (!parse(argc, argv, o, status)) return status;
  if (!o.textFile.empty()) return printText(o.textFile.c_str());

  std::string message;
  useNetwork(evaluator, chooseNetwork(o.net == "builtin" ? "" : o.net.c_str(), message));
  if (!message.empty()) {
    std::fprintf(stderr, "vendrake-datagen: %s\n", message.c_str());
    return 1;
  }
  // Reads as many plies as the longest book line can use; each game later plays a prefix of its
  // opening.
  const std::vector<Opening> openings = readOpenings(o.openings.c_str(), o.play.bookPliesHigh);
  if (openings.empty()) {
    std::fprintf(stderr, "vendrake-datagen: no games read from %s\n", o.openings.c_str());
    return 1;
  }
  std::uint32_t firstGame = 0;
  // Must come before the forks: cutting the file while a worker appends could remove fresh games,
  // and the workers need one common first number.
  if (!resumeFile(o.output.c_str(), firstGame)) {
    std::fprintf(stderr, "vendrake-datagen: cannot cut %s back to whole records\n", o.output.c_str());
    return 1;
  }
  const std::uint64_t start = countPositions(o.output.c_str());
  std::printf("vendrake-datagen: %zu openings, %u workers, %u nodes a move, %s evaluation, seed %llu; %s holds %llu "
              "positions, games from %u on\n",
              openings.size(), o.workers, o.play.nodes, usesNetwork(evaluator) ? "network" : "hand-made",
              static_cast<unsigned long long>(o.seed), o.output.c_str(),
              static_cast<unsigned long long>(start), firstGame);
  // Flushed before forking so that the children do not inherit a copy of the buffered line.
  std::fflush(stdout);

  std::vector<pid_t> workers;
  for (unsigned w = 0; w < o.workers; ++w) {
    const pid_t pid = fork();
    // The child never comes back from this call, so the rest of the loop runs in the parent alone.
    if (pid == 0) runWorker(o, openings, w, firstGame);
    if (pid > 0) workers.push_back(pid);
  }
  const auto began = std::chrono::steady_clock::now();
  int failed = 0;
  for (std::size_t running = workers.size(); running > 0;) {
    // Up to 50 waits of 100 ms put about five seconds between progress lines. WNOHANG returns 0
    // while no child has ended, and a reaped child is followed by another look without sleeping.
    for (int i = 0; i < 50 && running > 0; ++i) {
      int code = 0;
      const pid_t done = waitpid(-1, &code, WNOHANG);
      if (done > 0) {
        --running;
        // A worker counts as failed when a signal ended it or its exit code was not 0.
        failed += !(WIFEXITED(code) && WEXITSTATUS(code) == 0);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    const std::uint64_t now = countPositions(o.output.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The rate covers this run alone. From 200000 to 260000 positions in 60 seconds is 1000/s, and
    // with a target of 1000000 the remaining 740000 take 740 seconds, shown as 0:12:20.
    const double rate = static_cast<double>(now - start) / std::max(seconds, 1e-3);
    // The comparison comes first because the subtraction is unsigned and would wrap once the
    // workers pass the target.
    const double left = now >= o.positions ? 0 : static_cast<double>(o.positions - now) / std::max(rate, 1e-3);
    std::printf("%llu positions, %.0f/s, %s elapsed, about %s left\n", static_cast<unsigned long long>(now), rate,
                clockText(seconds).c_str(), rate > 0 ? clockText(left).c_str() : "?");
    std::fflush(stdout);
  }
  if (failed) std::fprintf(stderr, "vendrake-datagen: %d workers failed\n", failed);
  return failed ? 1 : 0;
}
