/*
 * Answers the xboard commands for protocol features, memory, tablebase path, options and variants.
 * A handler gets the raw line, cuts off its command word with argument() and prints an answer or
 * an "Error (...)" line. The commands that change a setting share one route: they look up the
 * option's descriptor, build an OptionValue and hand both to changeSetting, which stops the search
 * before the value is stored. A rejected line returns before that point.
 */
#include "shell/xboard_extensions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/command_line.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/options.h"
#include "shell/search_thread.h"
#include "shell/thinking.h"

namespace {

// The line without its end.
std::string text(const char* line) {
  std::string s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// After the words `skip` characters in, with blanks before it dropped.
std::string argument(const char* line, std::size_t skip) {
  std::string s = text(line);
  if (s.size() <= skip) return "";
  s.erase(0, skip);
  s.erase(0, s.find_first_not_of(" \t"));
  return s;
}

// A setting that changes a table or file: any ponder or analysis search stops for it,
// and an analysis goes on with the new setting.
void changeSetting(Engine& engine, const OptionDesc& desc, const OptionValue& value) {
  stopSearch(*engine.game);
  storeOption(&engine, inOut, desc, value);
  if (inOut.mode == ModeAnalyze) startAnalysis(*engine.game, inOut.depthLimit);
}

void error(const char* kind, const char* line) { std::printf("Error (%s): %s\n", kind, text(line).c_str()); }

}  // namespace

bool speaksExtendedXboard(const Engine& engine) { return engine.voice == Voice::StrongXboard; }

void protoverCommand(Engine&, char* line) {
  if (std::atoi(argument(line, 8).c_str()) < 2) return;
  std::printf(
      "feature ping=1 setboard=1 playother=0 san=0 usermove=0 time=1 draw=0 sigint=0 sigterm=0 reuse=1 analyze=1 "
      "colors=1 ics=0 name=0 pause=0 nps=0 memory=1 smp=1\n");
  std::printf("feature myname=\"%s\" variants=\"normal,fischerandom\" egt=\"nalimov\"\n", EngineName);
  const std::string options = xboardOptionFeatures(inOut);
  // One feature line goes out per option: a piece runs from one " option=" to the next, its
  // leading blank parting it from the word feature. For the last piece next is npos, and substr
  // takes the rest.
  for (std::size_t at = options.find(" option="); at != std::string::npos;) {
    const std::size_t next = options.find(" option=", at + 1);
    std::printf("feature%s\n", options.substr(at, next - at).c_str());
    at = next;
  }
  std::printf("feature done=1\n");
}

void pingCommand(Engine&, char* line) { std::printf("pong %s\n", argument(line, 4).c_str()); }

// The megabytes xboard gives all tables, the tablebase cache among them: the
// transposition table takes what the pawn table and the cache leave, within its range.
void memoryCommand(Engine& engine, char* line) {
  const OptionDesc& desc = descOf(OptionId::Hash);
  OptionValue value;
  char* end = nullptr;
  const std::string n = argument(line, 6);
  value.number = std::strtoll(n.c_str(), &end, 10);
  // strtoll stops at the first odd character, so "64x" leaves end at the x. An empty text needs
  // its own test, because end then points at the closing zero.
  if (n.empty() || *end) {
    error("bad memory size", line);
    return;
  }
  // With 256 asked, a pawn hash setting of 8 and a 32 MB cache in use this gives 256 - 16 - 32 =
  // 208. Too small a request goes negative and is raised to desc.min below.
  value.number -= 2LL * inOut.pawnHashMb + (engine.tables ? inOut.egtbCacheMb : 0);
  value.number = value.number < desc.min ? desc.min : (value.number > desc.max ? desc.max : value.number);
  if (value.number != static_cast<long long>(inOut.hashMb)) changeSetting(engine, desc, value);
}

void egtpathCommand(Engine& engine, char* line) {
  const std::string rest = argument(line, 7);
  // rfind at position 0 is a prefix test. The word must end there, so "nalimovx" is refused, while
  // a bare "nalimov" passes with an empty path.
  if (rest.rfind("nalimov", 0) != 0 || (rest.size() > 7 && rest[7] != ' ')) {
    error("unsupported tablebases", line);
    return;
  }
  OptionValue value;
  value.text = argument(rest.c_str(), 7);
  changeSetting(engine, descOf(OptionId::NalimovPath), value);
}

// option NAME=VALUE, or option NAME for a button.
void optionCommand(Engine& engine, char* line) {
  const std::string rest = argument(line, 6);
  const std::size_t equals = rest.find('=');
  // The first = parts name and value, so a value may hold more of them; without one, substr up to
  // npos keeps the whole text as the name.
  const std::string name = rest.substr(0, equals);
  const OptionDesc* desc = findOption(name);
  if (!desc || !desc->xboard) {
    error("unknown option", line);
    return;
  }
  OptionValue value;
  std::string why;
  const std::string given = equals == std::string::npos ? "" : rest.substr(equals + 1);
  if (!parseOptionValue(*desc, given, OptionOrigin::Xboard, inOut, value, why)) {
    error(why.c_str(), line);
    return;
  }
  changeSetting(engine, *desc, value);
}

void ignoredCommand(Engine&, char*) {}

void variantCommand(Engine& engine, char* line) {
  const std::string name = argument(line, 7);
  if (name != "normal" && name != "fischerandom") {
    error("unsupported variant", line);
    return;
  }
  engine.game->position.chess960 = name == "fischerandom";
  newGame(*engine.game, nullptr);
}

void unknownCommand(const char* line) { error("unknown command", line); }
