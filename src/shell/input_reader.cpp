#include "shell/input_reader.h"

#include "shell/game.h"
#include "shell/in_out.h"

namespace {

void deliver(Game& game, std::string& line) {
  {
    std::lock_guard<std::mutex> lock(game.searchMutex);
    game.pendingLines.push_back(std::move(line));
  }
  game.searchEnded.notify_all();
  line.clear();
}

// quit, then nothing but blanks: interfaces and users leave a blank behind.
bool isQuitLine(const std::string& line) {
  if (line.rfind("quit", 0) != 0) return false;
  const std::size_t end = line.find_first_not_of(" \t", 4);
  return end != std::string::npos && line.compare(end, std::string::npos, "\n") == 0;
}

}  // namespace

void readInput(Game& game, std::FILE* in) {
  std::string line;
  bool overlong = false;
  for (int c; (c = std::getc(in)) != EOF;) {
    if (overlong) {
      if (c == '\n') {
        deliver(game, line);
        overlong = false;
      }
      continue;
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') {
      // Interfaces on Windows and pipes through other tools end lines with CR LF.
      if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
      // The program ends on this line; a reader left blocked on input could not be joined.
      const bool quit = isQuitLine(line);
      if (quit) line = "quit\n";
      deliver(game, line);
      if (quit) break;
    } else if (line.size() >= LongestLine) {
      overlong = true;
      line.clear();
    }
  }
  if (overlong || !line.empty()) deliver(game, line);  // the last line may lack its end
  {
    std::lock_guard<std::mutex> lock(game.searchMutex);
    game.inputEnded = true;
  }
  game.searchEnded.notify_all();
}

bool nextLine(Game& game, std::string& line) {
  std::unique_lock<std::mutex> lock(game.searchMutex);
  game.searchEnded.wait(lock, [&game] { return !game.pendingLines.empty() || game.inputEnded; });
  if (game.pendingLines.empty()) return false;
  line = std::move(game.pendingLines.front());
  game.pendingLines.pop_front();
  return true;
}

bool fitsLineBuffer(const std::string& line) {
  // The buffer holds the text, its line end and the closing zero.
  const std::size_t text = line.size() - (!line.empty() && line.back() == '\n');
  return !line.empty() && text < PathSize - 1;
}

void reportOverlongLine() { std::printf("Error (line too long): discarded\n"); }
