/*
 * Drives the real engine as a separate process, feeds it a script step by step and matches what it
 * prints against one regular expression. Text read by the @until steps and the rest read after the
 * last step are joined in order, so unexpected output anywhere fails the match. dumpAfter takes
 * its expected board from an engine run of its own.
 */
#include "protocol_session.h"

#include <unistd.h>

#include <chrono>
#include <regex>

#include "support/engine_process.h"

std::string lit(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// The group makes the count apply to the whole pattern and not just to its last character.
std::string repeated(const std::string& pattern, int times) {
  std::string out;
  out.append("(?:").append(pattern).append("){").append(std::to_string(times)).append("}");
  return out;
}

std::string dumpAfter(const std::vector<std::string>& lines) {
  EngineProcess e("HASH_SIZE 4\nPAWN_HASH_SIZE 1\n");
  e.readUntil("feature done=1");
  for (const std::string& l : lines) e.sendLine(l);
  e.sendLine("print");
  std::string dump;
  for (const std::string& l : e.readUntil(">> bmaterial")) dump += l + "\n";
  e.sendLine("quit");
  return lit(dump);
}

std::string runSession(const Session& s) {
  // The clock starts before the launch, so start-up time counts towards maxMs too.
  const auto start = std::chrono::steady_clock::now();
  EngineProcess e(s.ini, s.files, s.args);
  if (s.args.empty()) e.readUntil(s.startUp);
  std::string out;
  for (const std::string& step : s.steps) {
    if (step.rfind("@until ", 0) == 0) {
      for (const std::string& l : e.readUntil(step.substr(7))) out += l + "\n";
    } else if (step.rfind("@sleep ", 0) == 0) {
      usleep(static_cast<useconds_t>(std::stoi(step.substr(7)) * 1000));
    } else if (step == "@close") {
      e.closeInput();
    } else {
      e.sendLine(step);
    }
  }
  out += e.readAll(s.maxMs);
  const int status = e.wait(1000);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::string fault;
  if (status != 0) fault += "exit status " + std::to_string(status) + "\n";
  if (ms > s.maxMs) fault += "took " + std::to_string(ms) + " ms\n";
  if (!std::regex_match(out, std::regex(s.expected))) fault += "output differs\n";
  if (!fault.empty()) fault += "--- output:\n" + out + "--- expected:\n" + s.expected + "\n";
  return fault;
}
