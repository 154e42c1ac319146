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
      const bool quit = line == "quit\n";
      deliver(game, line);
      if (quit) break;
    } else if (line.size() >= PathSize - 1 && !(line.size() == PathSize - 1 && c == '\r')) {
      // Too long for the line buffer, unless the last character is the CR that the LF drops.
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

void reportOverlongLine() { std::printf("Error (line too long): discarded\n"); }
