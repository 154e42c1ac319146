/*
 * Starts a program with its standard input and output on pipes and lets a test talk to it line by
 * line. Both constructors end in start, which forks and keeps the parent's pipe ends; output then
 * collects in buffer_ through fill, from which the reading methods take lines or the remainder.
 * Exit is tracked by status_, where -2 means not yet collected. The destructor closes the input,
 * waits, kills if it must, and removes a scratch directory the object owns.
 */
#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef VENDRAKE_BINARY
// Without a path from the build, the bare name is looked up in PATH by execvp.
#define VENDRAKE_BINARY "vendrake"
#endif

std::string makeScratchDir() {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char tmpl[] = "/tmp/vendrake-test-XXXXXX";
  const char* d = mkdtemp(tmpl);
  // The fallback /tmp does not match the prefix that the destructor demands, so it is not deleted.
  return d ? d : "/tmp";
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

EngineProcess::EngineProcess(const char* ini, const std::vector<std::pair<std::string, std::string>>& files,
                             const std::vector<std::string>& args) {
  dir = makeScratchDir();
  if (ini) writeFile(dir + "/vendrake.ini", ini);
  // The files must be in place before start, as the engine may read them at once.
  for (const auto& f : files) writeFile(dir + "/" + f.first, f.second);
  std::vector<std::string> command{VENDRAKE_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  start(command, "");
}

EngineProcess::EngineProcess(const std::vector<std::string>& command, const std::string& workDir,
                             const std::string& errorFile)
    : dir(workDir), ownsDir_(false) {
  start(command, errorFile);
}

void EngineProcess::start(const std::vector<std::string>& command, const std::string& errorFile) {
  std::vector<char*> argv;
  // The pointers refer to the strings in `command`, which outlive the fork and the exec.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int toChild[2], fromChild[2];
  if (command.empty() || pipe(toChild) != 0 || pipe(fromChild) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    if (!errorFile.empty()) {
      // Opened before chdir, so a relative path counts from the test's directory and not from
      // `dir`.
      int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    // The engine also reads the user's vendrake.ini: a test sees only its own.
    setenv("XDG_CONFIG_HOME", "/nonexistent/vendrake-tests", 0);
    execvp(argv[0], argv.data());
    // _exit skips the buffers and exit handlers copied from the test process.
    _exit(127);
  }
  // The parent must give up its copy of the child's ends: with the write end still open here, the
  // output would never reach its end.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  ::signal(SIGPIPE, SIG_IGN);
}

EngineProcess::~EngineProcess() {
  // End of input asks the engine to stop by itself; only after five seconds is it killed.
  if (in_ >= 0) close(in_);
  if (pid_ > 0 && status_ == -2) {
    if (wait(5000) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (out_ >= 0) close(out_);
  std::string cmd = "rm -rf '" + dir + "'";
  if (ownsDir_ && dir.rfind("/tmp/vendrake-test-", 0) == 0) (void)std::system(cmd.c_str());
}

void EngineProcess::send(const std::string& text) {
  if (in_ >= 0) (void)!write(in_, text.data(), text.size());
}

void EngineProcess::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool EngineProcess::fill(int timeoutMs) {
  if (eof_) return false;
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char chunk[4096];
  ssize_t n = read(out_, chunk, sizeof chunk);
  // A read error is treated like the end of output.
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::string EngineProcess::readLine(int timeoutMs) {
  // One deadline covers the whole line, however many pieces it arrives in.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return "<timeout>";
    if (!fill(left)) return eof_ ? "<eof>" : "<timeout>";
  }
}

// The time-out applies to each line anew, so the whole call can take longer. On failure the last
// element is "<timeout>" or "<eof>".
std::vector<std::string> EngineProcess::readUntil(const std::string& prefix, int timeoutMs) {
  std::vector<std::string> lines;
  for (;;) {
    std::string l = readLine(timeoutMs);
    lines.push_back(l);
    if (l.rfind(prefix, 0) == 0 || l == "<timeout>" || l == "<eof>") return lines;
  }
}

std::string EngineProcess::readAll(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!eof_) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0 || !fill(left)) break;
  }
  std::string all = buffer_;
  buffer_.clear();
  return all;
}

int EngineProcess::wait(int timeoutMs) {
  // A process can be collected only once, so later calls return the stored status.
  if (status_ != -2) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // Death by a signal is reported as in a shell: SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    usleep(5000);
  }
}

void EngineProcess::signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}
