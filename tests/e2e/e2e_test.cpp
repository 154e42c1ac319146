// Runs the cases of e2e_cases.h against the programs named by the environment:
// VENDRAKE_E2E_ENGINE and VENDRAKE_E2E_TBGEN (default: this build's), with
// VENDRAKE_E2E_RUNNER in front of them (`wine` for the Windows build).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_cases.h"
#include "support/engine_process.h"

namespace {

// An empty variable counts as unset, so setting VENDRAKE_E2E_ENGINE to nothing still gives the
// built binary.
std::string fromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

struct Target {
  std::string engine = fromEnvironment("VENDRAKE_E2E_ENGINE", VENDRAKE_BINARY);
  std::string generator = fromEnvironment("VENDRAKE_E2E_TBGEN", TBGEN_BINARY);
  std::string runner = fromEnvironment("VENDRAKE_E2E_RUNNER", "");
  // The engine's file name alone decides this, and the paths and files given to the generator
  // follow it too.
  bool windows() const { return engine.size() > 4 && engine.compare(engine.size() - 4, 4, ".exe") == 0; }
};

// {/} is the path separator of the target and {dir} the case's directory as the target names it.
std::string expand(std::string text, const std::string& dir, bool windows) {
  std::string native = dir;
  if (windows) {
    for (char& c : native)
      if (c == '/') c = '\\';
    native = "Z:" + native;  // wine's drive for the Unix root
  }
  // Each search resumes after the inserted value, so replacements are not scanned again for the
  // same token. For a directory /tmp/x on Windows, "{dir}{/}tb" first becomes "{dir}\tb" and then
  // "Z:\tmp\x\tb".
  for (auto [token, value] : {std::pair<std::string, std::string>{"{/}", windows ? "\\" : "/"}, {"{dir}", native}}) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
      text.replace(at, token.size(), value);
  }
  return text;
}

// {n}: blanks and then a number (a time); {*}: anything.
bool matches(const char* pattern, const char* text) {
  // The pattern must cover the whole line; leftover text is a mismatch.
  if (*pattern == 0) return *text == 0;
  if (std::strncmp(pattern, "{*}", 3) == 0) {
    // Tries each rest of the text, the empty one included, so {*} may stand for nothing and a
    // pattern may go on after it.
    for (const char* t = text;; ++t) {
      if (matches(pattern + 3, t)) return true;
      if (*t == 0) return false;
    }
  }
  if (std::strncmp(pattern, "{n}", 3) == 0) {
    const char* t = text;
    while (*t == ' ') ++t;
    // The number takes as many digits and dots as it can and gives none back, so a digit or dot
    // right after {n} in a pattern can't match. At least one is required: "time={n} sec" takes
    // "time=0.01 sec" but not "time= sec".
    const char* digits = t;
    while ((*t >= '0' && *t <= '9') || *t == '.') ++t;
    return t != digits && matches(pattern + 3, t);
  }
  // The pattern is not at its end here, so an ended text differs from it and the recursion never
  // steps past the terminator.
  return *pattern == *text && matches(pattern + 1, text + 1);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Empty text gives no lines, so a step that expects nothing reads nothing, while "\n\n" inside
  // an expectation demands an empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string withoutCr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Reads the lines `expect` describes; a line "..." skips output up to the line after it,
// or to the end when it is the last.
void expectOutput(EngineProcess& process, const std::vector<std::string>& expect, const std::string& where) {
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < expect.size(); ++i) {
    const bool skip = expect[i] == "...";
    // Returns without reading; whatever output is left is the caller's to ignore.
    if (skip && i + 1 == expect.size()) return;
    const std::string& wanted = skip ? expect[++i] : expect[i];
    for (;;) {
      std::string line = withoutCr(process.readLine(60000));
      seen.push_back(line);
      if (matches(wanted.c_str(), line.c_str())) break;
      // Without "..." the first different line fails; after it, only the end of output or a
      // timeout does.
      if (!skip || line == "<eof>" || line == "<timeout>") {
        std::string got;
        for (const std::string& s : seen) got += s + "\n";
        // FAIL leaves only this function, so the caller has to test for the failure itself.
        FAIL() << where << ": expected line \"" << wanted << "\", the output was\n" << got;
      }
    }
  }
}

class EndToEnd : public ::testing::TestWithParam<E2eCase> {};

TEST_P(EndToEnd, Case) {
  const E2eCase& c = GetParam();
  const Target target;
  const std::string dir = makeScratchDir();
  int runNumber = 0;
  // All runs of a case share one directory, which is how a later run finds the book or tables an
  // earlier one made.
  for (const E2eRun& run : c.runs) {
    for (const E2eFile& f : run.files) {
      const std::string path = dir + "/" + f.path;
      // A path such as books/.keep thereby also creates the directory a program writes into.
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      writeFile(path, expand(f.content, dir, target.windows()));
    }
    const std::string where = std::string(c.name) + ", run " + std::to_string(++runNumber) + " in " + dir;
    std::vector<std::string> command;
    if (!target.runner.empty()) command.push_back(target.runner);
    command.push_back(run.program == E2eProgram::Engine ? target.engine : target.generator);
    for (const char* a : run.arguments) command.push_back(expand(a, dir, target.windows()));
    const std::string errorFile = dir + "/stderr-" + std::to_string(runNumber) + ".txt";
    EngineProcess process(command, dir, errorFile);
    for (const E2eStep& step : run.steps) {
      if (step.interrupt) {
        process.signal(SIGINT);
        usleep(300000);  // wine hands the console interrupt to a thread of its own
      }
      if (step.send) process.send(expand(step.send, dir, target.windows()));
      expectOutput(process, linesOf(expand(step.expect ? step.expect : "", dir, target.windows())), where);
      // Returning here skips the removal below, so the directory named in the message stays for
      // inspection.
      if (HasFatalFailure()) return;
    }
    process.closeInput();
    EXPECT_EQ(process.wait(60000), run.exitCode) << where;
    // The text must end in the dots themselves, without a newline after them, to leave the output
    // open. A run without steps is not open: with --bogus, standard output must stay empty.
    const bool openEnd = !run.steps.empty() && run.steps.back().expect &&
                         std::string(run.steps.back().expect).ends_with("...");
    if (!openEnd) {
      EXPECT_EQ(process.readAll(5000), "") << where << ": output after the expected lines";
    }
    if (run.errorHas) {
      EXPECT_NE(readFile(errorFile).find(run.errorHas), std::string::npos) << where << "\n" << readFile(errorFile);
    }
  }
  std::filesystem::remove_all(dir);
}

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique.
std::string caseName(const ::testing::TestParamInfo<E2eCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(e2eCases()), caseName);

}  // namespace
