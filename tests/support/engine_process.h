#pragma once
// Runs the real engine binary in a scratch directory and talks to it over pipes.

#include <string>
#include <vector>

class EngineProcess {
 public:
  // `ini` is written to vendrake.ini unless it is null; extra files may be put in `dir` first.
  // `args` go on the engine's command line.
  explicit EngineProcess(const char* ini, const std::vector<std::pair<std::string, std::string>>& files = {},
                         const std::vector<std::string>& args = {});
  // Runs `command` (a program and its arguments) in `workDir`, which stays when the
  // process ends; standard error goes to `errorFile` unless it is empty.
  EngineProcess(const std::vector<std::string>& command, const std::string& workDir, const std::string& errorFile = "");
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  void send(const std::string& text);  // written as is
  void sendLine(const std::string& line) { send(line + "\n"); }
  void closeInput();
  // One line without its end; "<timeout>" or "<eof>" when none comes.
  std::string readLine(int timeoutMs = 20000);
  // Lines up to and including the first that starts with `prefix`.
  std::vector<std::string> readUntil(const std::string& prefix, int timeoutMs = 20000);
  // Everything printed until the process exits (or the time-out passes).
  std::string readAll(int timeoutMs = 20000);
  // Exit status, or -1 when the process is still running after the time-out.
  int wait(int timeoutMs = 20000);
  void signal(int sig);

  std::string dir;

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool eof_ = false;
  int status_ = -2;
  bool ownsDir_ = true;
  void start(const std::vector<std::string>& command, const std::string& errorFile);
  bool fill(int timeoutMs);
};

std::string makeScratchDir();
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
