// Commands that only set protocol fields, dispatched in-process, and the game-end texts.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "board/position.h"
#include "shell/dispatcher.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/protocol_state.h"

namespace {

// A pointer to member lets one table check different fields of inOut. A null field means there is
// nothing to check.
struct Check {
  int InOut::*field;
  int value;
};

// A command line and up to two fields to look at once it has been dispatched.
struct FieldCase {
  const char* line;
  Check first;
  Check second;
};

// One script: each line is dispatched in turn and sees the fields the lines before it left.
TEST(Dispatcher, CommandsSetTheirFields) {
  constexpr Check None{nullptr, 0};
  // The rows can't be reordered freely, since many expect a value left by an earlier one.
  // depthLimit holds one more than the depth asked for, so sd 10 gives 11. time counts hundredths
  // of a second and st seconds: time 6000 is 60000 ms and st 30 is 30000 ms. Products that don't
  // fit are held at the ends of int, as with st -3000000. A missing or unreadable number leaves
  // its field alone, so level 0 1:00 x keeps the increment of 500. setboard clears the result and
  // the ratings but keeps the engine's colour and the mode.
  const FieldCase script[] = {
      {"sd 10", {&InOut::depthLimit, 11}, None},
      {"sd 0", {&InOut::depthLimit, 1}, None},
      {"sd -5", {&InOut::depthLimit, 1}, None},
      {"sd 64", {&InOut::depthLimit, 65}, None},
      {"sd 65", {&InOut::depthLimit, 64}, None},
      {"sd", {&InOut::depthLimit, 64}, None},  // no number: unchanged
      {"sd x", {&InOut::depthLimit, 64}, None},
      {"sd5", {&InOut::depthLimit, 64}, None},
      {"SD 5", {&InOut::depthLimit, 64}, None},
      {"time 6000", {&InOut::timeMs, 60000}, None},
      {"time", {&InOut::timeMs, 60000}, None},
      {"time x", {&InOut::timeMs, 60000}, None},
      {"st 30", {&InOut::timeMs, 30000}, None},
      {"st", {&InOut::timeMs, 30000}, None},
      {"stop", {&InOut::timeMs, 30000}, None},  // not st
      {"otime 100", {&InOut::timeMs, 30000}, None},
      {"st 0.05", {&InOut::timeMs, 50}, {&InOut::moveTimeMs, 50}},  // interfaces send fractions
      {"st 2.5", {&InOut::timeMs, 2500}, {&InOut::moveTimeMs, 2500}},
      {"time 2147483647", {&InOut::timeMs, INT_MAX}, None},
      {"st -3000000", {&InOut::timeMs, INT_MIN}, None},
      {"level 40 5 0", {&InOut::movesPerControl, 40}, {&InOut::incrementMs, 0}},
      {"level 0 2:30 12", {&InOut::movesPerControl, 0}, {&InOut::incrementMs, 12000}},
      {"level 0 1:00 0.5", {&InOut::movesPerControl, 0}, {&InOut::incrementMs, 500}},
      {"level 0 1:00 x", {&InOut::movesPerControl, 0}, {&InOut::incrementMs, 500}},
      {"level 1 1 9999999", {&InOut::movesPerControl, 1}, {&InOut::incrementMs, INT_MAX}},
      {"level", {&InOut::movesPerControl, 1}, {&InOut::incrementMs, INT_MAX}},
      {"rating 2400 2600", {&InOut::ownRating, 2400}, {&InOut::oppRating, 2600}},
      {"rating 2500", {&InOut::ownRating, 2500}, {&InOut::oppRating, 2600}},
      {"hard", {&InOut::ponder, 1}, None},
      {"hard now", {&InOut::ponder, 1}, None},
      {"easy", {&InOut::ponder, 0}, None},
      {"white", {&InOut::engineColour, White}, None},
      {"black now", {&InOut::engineColour, White}, None},  // exact match only
      {"black", {&InOut::engineColour, Black}, None},
      {"forced", {&InOut::mode, ModeForce}, {&InOut::engineColour, NoColour}},
      {"?", {&InOut::mode, ModeForce}, {&InOut::engineColour, NoColour}},  // only a search cares
      {"force", {&InOut::mode, ModeForce}, None},
      {"exit", {&InOut::mode, ModePlay}, None},
      {"result 1-0", {&InOut::result, 1}, None},
      {"result 0-1 {Black mates}", {&InOut::result, -1}, None},
      {"result 1/2-1/2 {Draw}", {&InOut::result, 0}, None},
      {"result *", {&InOut::result, 2}, None},
      {"result 1-0", {&InOut::result, 1}, None},
      {"white", {&InOut::engineColour, White}, None},
      {"setboard 4k3/8/8/8/8/8/8/4K3 b - -", {&InOut::result, 2}, {&InOut::engineColour, White}},
      {"rating 2400 2600", {&InOut::ownRating, 2400}, None},
      {"setboard 4k3/8/8/8/8/8/8/4K3 w - -", {&InOut::ownRating, -1}, {&InOut::oppRating, -1}},
      {"force", {&InOut::mode, ModeForce}, None},
      {"setboard 4k3/8/8/8/8/8/8/4K3 w - -", {&InOut::mode, ModeForce}, None},  // the mode stays
      {"new", {&InOut::engineColour, Black}, {&InOut::mode, ModePlay}},
  };
  // The protocol fields are global, so the script starts from a reset, and another at the end
  // keeps its values from later tests.
  resetProtocolState();
  inOut.bookLearning = 0;  // results here must not reach any book
  auto engine = std::make_unique<Engine>();
  Game* game = engine->game.get();
  char line[4096];
  for (const FieldCase& c : script) {
    // Each command is copied afresh into a writable buffer and ends with a newline, so nothing
    // done to the buffer for one line reaches the next.
    std::snprintf(line, sizeof line, "%s\n", c.line);
    dispatchCommand(*engine, line);
    for (const Check& check : {c.first, c.second})
      if (check.field) {
        // The dot in check.field binds tighter than the .* operator, so no parentheses are needed.
        EXPECT_EQ(inOut.*check.field, check.value) << c.line;
      }
  }
  // The setboard lines had replaced the position, so this comparison fails if new leaves it alone.
  EXPECT_EQ(game->position.code, Position().code);  // new went back to the initial position
  // nopost comes first, so that post has to change the field from 0 to 1 to pass.
  std::snprintf(line, sizeof line, "nopost\n");
  dispatchCommand(*engine, line);
  EXPECT_EQ(inOut.post, 0);
  std::snprintf(line, sizeof line, "post\n");
  dispatchCommand(*engine, line);
  EXPECT_EQ(inOut.post, 1);
  resetProtocolState();
}

// Draws share one closing line, and mates and resignations share another. A code without a text,
// such as 4, prints nothing, just like a game that goes on.
TEST(Dispatcher, GameEndTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {GameIllegal, "Illegal move:e2e5\n\n"},
      {GameOn, ""},
      {GameRepetition, "1/2-1/2 { triple repeat }\ngame is a draw\n"},
      {GameStalemate, "1/2-1/2 { stalemate }\ngame is a draw\n"},
      {GameFiftyMoves, "1/2-1/2 { 50 moves rule }\ngame is a draw\n"},
      {4, ""},
      {GameBlackMated, "1-0 { black checkmated }\ncomputer mates\n"},
      {GameWhiteMated, "0-1 { white checkmated }\ncomputer mates\n"},
      {GameWhiteResigns, "0-1 { white resigns }\ncomputer mates\n"},
      {GameBlackResigns, "1-0 { black resigns }\ncomputer mates\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    // The move is passed with its newline, and one more is printed after it, which is why the
    // illegal-move text ends in two. The other codes ignore the move.
    printResult(c.code, "e2e5\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.code;
  }
}

}  // namespace
