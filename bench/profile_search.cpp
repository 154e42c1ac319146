// Time and nodes to a fixed depth over the 65 profile positions, for a
// Vendrake binary (with extra vendrake.ini lines) or a peer engine, each driven
// through its own protocol (xboard or UCI), one warm process per engine.
//
//   profile_search [--depth N] --vendrake BINARY [--config LINES] [--name NAME]
//   profile_search [--depth N] --peer NAME
//   profile_search --peers              the known peers and their default depths
//
// A position's time runs from the command that starts the search to the move it
// ends with: start-up, handshake and the set-up of each position are not in it.
// Its nodes are the largest count the engine printed while it searched (engines
// that print a line only when the best move changes show fewer than they searched).
// Each run ends with "RESULT <name> <nodes> <ms> <nps> <positions> <processor ms>".

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/test_positions.h"

namespace {

constexpr int DefaultDepth = 8;
// A peer that says nothing for this long on one position is given up.
constexpr int PeerTimeoutMs = 120000;

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

long long cpuMs(const rusage& u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// Processor time well above the elapsed time would mean more than one thread searched.
void printResult(const std::string& name, unsigned long long nodes, long long ms, int positions, long long cpu) {
  const long long nps = ms > 0 ? static_cast<long long>(nodes * 1000.0 / ms) : 0;
  std::printf("%s: %d positions, %llu nodes, %.2f s, %lld nodes/s, processor time %.2f s\n", name.c_str(), positions,
              nodes, ms / 1000.0, nps, cpu / 1000.0);
  std::printf("RESULT %s %llu %lld %lld %d %lld\n", name.c_str(), nodes, ms, nps, positions, cpu);
}

// ---- peers -----------------------------------------------------------------

struct Peer {
  const char* name;
  const char* argv[6];  // ends with a null pointer
  bool uci;
  bool setboard;         // otherwise the position is entered in edit mode
  const char* prelude;   // sent once after the protocol handshake
  const char* depthCommand;
  const char* ini;       // Vendrake's vendrake.ini, written to its working directory
  // Sent after the set-up of a position, answered once it is done, so that clearing
  // tables is not timed (UCI engines answer isready).
  const char* sync;
  const char* syncReply;
};

// Books off and pondering off where the engine has them; one thread; 32 MB of
// hash where the protocol sets it.
constexpr Peer Peers[] = {
    // fairymax needs a clock set, or it may think it has no time at all.
    {"fairymax", {"/usr/games/fairymax"}, false, false, "", "level 1 1000 0\ntime 6000000\notim 6000000\nsd %d",
     nullptr, "ping 1\n", "pong 1"},
    {"phalanx", {"/usr/games/phalanx", "-l-", "-b-", "-p-"}, false, true, "", "depth %d", nullptr, "ping 1\n", "pong 1"},
    {"sjeng", {"/usr/games/sjeng"}, false, true, "easy\n", "sd %d", nullptr, "ping 1\n", "pong 1"},
    {"hoichess", {"/usr/games/hoichess"}, false, true, "book close\neasy\ncores 1\n", "sd %d", nullptr, "ping 1\n",
     "pong 1"},
    {"gnuchess", {"/usr/games/gnuchess", "--uci"}, true, true, "", "go depth %d", nullptr, "", ""},
    {"toga2", {"/usr/games/toga2"}, true, true, "", "go depth %d", nullptr, "", ""},
    {"glaurung", {"/usr/games/glaurung"}, true, true, "", "go depth %d", nullptr, "", ""},
};

// The clock is set so large that only the depth ends the search.
constexpr const char* VendrakeDepthCommand = "level 0 10000 0\ntime 99999999\nsd %d";

const Peer* findPeer(const char* name) {
  for (const Peer& p : Peers)
    if (std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

// Six FEN fields, whatever the list omits.
std::string fullFen(const char* fen) {
  std::vector<std::string> fields;
  std::string f;
  for (const char* c = fen;; ++c) {
    if (*c == ' ' || *c == 0) {
      if (!f.empty()) fields.push_back(f);
      f.clear();
      if (*c == 0) break;
    } else
      f += *c;
  }
  const char* defaults[6] = {"8/8/8/8/8/8/8/8", "w", "-", "-", "0", "1"};
  for (std::size_t i = fields.size(); i < 6; ++i) fields.push_back(defaults[i]);
  std::string out = fields[0];
  for (int i = 1; i < 6; ++i) out += " " + fields[i];
  return out;
}

// Edit-mode lines for engines without setboard; a dummy move first hands the move to Black.
std::string editCommands(const std::string& fen) {
  std::string white, black;
  int rank = 7, file = 0;
  std::size_t i = 0;
  for (; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      const bool isWhite = c >= 'A' && c <= 'Z';
      std::string& list = isWhite ? white : black;
      list += static_cast<char>(isWhite ? c : c - 'a' + 'A');
      list += static_cast<char>('a' + file);
      list += static_cast<char>('1' + rank);
      list += '\n';
      ++file;
    }
  }
  const bool blackToMove = i + 1 < fen.size() && fen[i + 1] == 'b';
  return std::string(blackToMove ? "a2a3\n" : "") + "edit\n#\n" + white + "c\n" + black + ".\n";
}

class Engine {
 public:
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string buffer;
  rusage usage{};  // of the engine process, once it has ended
  // PROFILE_SEARCH_TRACE=1 copies the conversation to standard error.
  bool trace = std::getenv("PROFILE_SEARCH_TRACE") != nullptr;

  bool start(const Peer& peer, const std::string& dir) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      dup2(fromChild[1], 2);
      close(toChild[1]);
      close(fromChild[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execv(peer.argv[0], const_cast<char* const*>(peer.argv));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
    return true;
  }

  bool send(const std::string& text) {
    if (trace) std::fprintf(stderr, "> %s", text.c_str());
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(in, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // One line without its end; false on time-out or end of output.
  bool readLine(std::string& line, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      const std::size_t end = buffer.find('\n');
      if (end != std::string::npos) {
        line = buffer.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        buffer.erase(0, end + 1);
        if (trace) std::fprintf(stderr, "< %s\n", line.c_str());
        return true;
      }
      const long long left = timeoutMs - msSince(start);
      if (left <= 0) return false;
      pollfd pfd{out, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(out, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Reads until a line starting with `prefix`.
  bool waitFor(const char* prefix, int timeoutMs) {
    std::string line;
    const Clock::time_point start = Clock::now();
    while (readLine(line, static_cast<int>(timeoutMs - msSince(start))))
      if (line.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
  }

  void stop(bool polite) {
    if (pid <= 0) return;
    if (polite) send("quit\n");
    close(in);
    for (int i = 0; i < 20; ++i) {
      if (wait4(pid, nullptr, WNOHANG, &usage) == pid) {
        pid = -1;
        break;
      }
      usleep(50000);
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      wait4(pid, nullptr, 0, &usage);
      pid = -1;
    }
    close(out);
  }
};

unsigned long long numberAfter(const std::string& line, const char* key) {
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return 0;
  return std::strtoull(line.c_str() + at + std::strlen(key), nullptr, 10);
}

// Nodes on a thinking line: "ply score time nodes pv" (xboard), "... nodes N ..." (UCI),
// "nodes=N" in a closing whisper. Counts are cumulative, so the largest is the search's.
unsigned long long nodesOnLine(const std::string& line, bool uci) {
  if (uci) return line.compare(0, 5, "info ") == 0 ? numberAfter(line, " nodes ") : 0;
  unsigned long long whispered = numberAfter(line, "nodes=");
  if (whispered) return whispered;
  long long v[4];
  char tail;
  if (std::sscanf(line.c_str(), " %lld %lld %lld %lld%c", &v[0], &v[1], &v[2], &v[3], &tail) == 5 && v[3] > 0)
    return static_cast<unsigned long long>(v[3]);
  return 0;
}

bool handshake(Engine& e, const Peer& peer) {
  if (peer.uci) {
    if (!e.send("uci\n") || !e.waitFor("uciok", 10000)) return false;
    e.send(
        "setoption name Hash value 32\nsetoption name Threads value 1\n"
        "setoption name Ponder value false\nsetoption name OwnBook value false\n");
    e.send(std::string(peer.prelude) + "isready\n");
    return e.waitFor("readyok", 10000);
  }
  if (!e.send("xboard\nprotover 2\n")) return false;
  std::string line;
  // Engines that know no protover 2 say nothing; a short wait then suffices.
  const Clock::time_point start = Clock::now();
  while (e.readLine(line, static_cast<int>(2000 - msSince(start))))
    if (line.find("done=1") != std::string::npos) break;
  return e.send(peer.prelude) && waitpid(e.pid, nullptr, WNOHANG) == 0;
}

int searchPeer(const Peer& peer, int depth) {
  if (access(peer.argv[0], X_OK) != 0) {
    std::printf("%s: not installed (%s)\n", peer.name, peer.argv[0]);
    return 2;
  }
  char dirTemplate[] = "/tmp/profile_search.XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  const std::string dir = dirTemplate;
  if (peer.ini) std::ofstream(dir + "/vendrake.ini") << peer.ini;
  Engine e;
  int rc = 0;
  unsigned long long total = 0;
  long long totalMs = 0;
  int searched = 0;
  char limit[128];
  std::snprintf(limit, sizeof limit, peer.depthCommand, depth);
  if (!e.start(peer, dir) || !handshake(e, peer)) {
    std::printf("%s: no answer to the protocol handshake\n", peer.name);
    rc = 1;
  }
  for (int k = 0; rc == 0 && k < ProfilePositionCount; ++k) {
    const std::string fen = fullFen(ProfilePositions[k]);
    if (peer.uci) {
      e.send("ucinewgame\nposition fen " + fen + "\nisready\n");
      if (!e.waitFor("readyok", 10000)) rc = 1;
    } else {
      e.send("new\nforce\n" + (peer.setboard ? "setboard " + fen + "\n" : editCommands(fen)) + limit + "\npost\n" +
             peer.sync);
      if (!e.waitFor(peer.syncReply, 10000)) rc = 1;
    }
    const Clock::time_point start = Clock::now();
    e.send(peer.uci ? std::string(limit) + "\n" : std::string("go\n"));
    unsigned long long nodes = 0;
    std::string line;
    bool done = false;
    while (rc == 0 && e.readLine(line, PeerTimeoutMs)) {
      if (line.compare(0, peer.uci ? 9 : 5, peer.uci ? "bestmove " : "move ") == 0) {
        done = true;
        break;
      }
      const unsigned long long n = nodesOnLine(line, peer.uci);
      if (n > nodes) nodes = n;
    }
    const long long ms = msSince(start);
    if (!done) {
      std::printf("%s: no move on position %d\n", peer.name, k);
      rc = 1;
      break;
    }
    std::printf("position %2d: %10llu nodes %7lld ms\n", k, nodes, ms);
    std::fflush(stdout);
    total += nodes;
    totalMs += ms;
    ++searched;
  }
  e.stop(rc == 0);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (rc != 0) return rc;
  printResult(std::string(peer.name) + "-d" + std::to_string(depth), total, totalMs, searched, cpuMs(e.usage));
  return 0;
}

void usage() {
  std::printf(
      "Use: profile_search [--depth N] --vendrake BINARY [--config LINES] [--name NAME]\n"
      "     profile_search [--depth N] --peer NAME\n"
      "     profile_search --peers\n");
}

// vendrake.ini: 32 MB of hash as the peers get, then the given lines (';' separates lines).
std::string iniText(const std::string& config) {
  std::string text = "HASH_SIZE 32\n";
  for (char c : config) text += c == ';' ? '\n' : c;
  return text + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  int depth = DefaultDepth;
  const char* peerName = nullptr;
  const char* vendrake = nullptr;
  const char* name = "vendrake";
  std::string config;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--peers") == 0) {
      for (const Peer& p : Peers) std::printf("%s %s\n", p.name, p.argv[0]);
      return 0;
    } else if (std::strcmp(argv[i], "--depth") == 0 && hasValue) {
      depth = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--peer") == 0 && hasValue) {
      peerName = argv[++i];
    } else if (std::strcmp(argv[i], "--vendrake") == 0 && hasValue) {
      vendrake = argv[++i];
    } else if (std::strcmp(argv[i], "--config") == 0 && hasValue) {
      config = argv[++i];
    } else if (std::strcmp(argv[i], "--name") == 0 && hasValue) {
      name = argv[++i];
    } else {
      usage();
      return 1;
    }
  }
  if (depth < 1 || depth > 60 || (peerName == nullptr) == (vendrake == nullptr)) {
    usage();
    return 1;
  }
  if (peerName) {
    const Peer* peer = findPeer(peerName);
    if (!peer) {
      std::printf("unknown peer %s\n", peerName);
      return 1;
    }
    return searchPeer(*peer, depth);
  }
  const std::string ini = iniText(config);
  // The engine runs in a directory of its own, where a relative path would not lead.
  const std::string binary = std::filesystem::absolute(vendrake).string();
  const Peer ours = {name, {binary.c_str()}, false, true, "", VendrakeDepthCommand, ini.c_str(), "eval\n", "eval="};
  return searchPeer(ours, depth);
}
