// vendrake-datagen's records: packed positions read back as they were written, and a small
// real run whose file reads back to quiet positions of finished games, resumed by appending.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/position.h"
#include "support/random_walk.h"
#include "training_data.h"

namespace {

// The starts cover a full board, a middlegame with all castling rights, and an ending with Black
// to move where each side's pawn is one step from promoting. The count is passed by hand to
// walkRandomGames, so a start added here is not walked until that 3 changes too.
const char* const Starts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/1P4k1/8/8/8/8/1p4K1/8 b - - 0 1",
};

// Reads in batches of up to 1000 until a call yields nothing. A file that cannot be opened gives
// an empty vector, which the callers' size checks then report.
std::vector<TrainingPosition> readAll(const std::string& path) {
  std::vector<TrainingPosition> all;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return all;
  while (readPositions(f, all, 1000) > 0) {
  }
  std::fclose(f);
  return all;
}

std::string runDatagen(const std::string& arguments) {
  // Standard error is merged into the pipe, so a failed run shows its messages in the test's
  // output.
  const std::string command = std::string(DATAGEN_BINARY) + " " + arguments + " 2>&1";
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose returns the wait status, which is 0 only for a normal exit with code 0; a pipe that
  // never opened counts as -1.
  EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << output;
  return output;
}

}  // namespace

TEST(TrainingData, PackedPositionsReadBackAsTheyWere) {
  int seen = 0;
  walkRandomGames(Starts, 3, 60, [&](const Position& p) {
    const TrainingPosition t = packPosition(p);
    Position back;
    // Going back through FEN text checks packPosition and positionFen together. A failed ASSERT
    // leaves only this lambda call, so the walk itself goes on.
    ASSERT_EQ(setFromFen(back, positionFen(t).c_str()), 0) << positionFen(t);
    for (int colour = 0; colour < 2; ++colour)
      for (unsigned type = 0; type < 7; ++type) ASSERT_EQ(back.pieceBB[colour][type], p.pieceBB[colour][type]);
    EXPECT_EQ(back.side, p.side);
    ++seen;
  });
  // Keeps the test from passing on a walk that visited hardly any positions.
  EXPECT_GT(seen, 100);
}

TEST(TrainingData, SmallRunReadsBackAndResumesByAppending) {
  const std::string dir = testing::TempDir();
  const std::string pgn = dir + "datagen-openings.pgn", out = dir + "datagen-out.bin";
  std::ofstream(pgn) << "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n\n"
                        "[Event \"b\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 1/2-1/2\n";
  // Runs append to an existing output file, so one left by an earlier test run would spoil the
  // counts.
  std::remove(out.c_str());
  const std::string common = "--nodes 300 --book-plies 4-8 --random-plies 2 --seed 9 --openings " + pgn + " " + out;
  runDatagen("-j 2 -n 40 " + common);
  const std::vector<TrainingPosition> first = readAll(out);
  ASSERT_GE(first.size(), 40u);
  std::uint32_t lastGame = 0;
  for (const TrainingPosition& t : first) {
    Position p;
    ASSERT_EQ(setFromFen(p, positionFen(t).c_str()), 0) << positionText(t);
    EXPECT_EQ(inCheck(p, static_cast<int>(p.side)), 0) << positionText(t);
    EXPECT_LE(t.result, ResultWin);
    EXPECT_LT(std::abs(t.score), 20000);
    // Taking the maximum assumes no order of games within the file.
    lastGame = std::max(lastGame, t.game);
  }
  EXPECT_NE(positionText(first[0]).find(" | "), std::string::npos);

  // A record cut short by a kill is dropped, and the next run goes on with new games.
  std::ofstream(out, std::ios::binary | std::ios::app) << "cut";
  runDatagen("-j 2 -n 80 " + common);
  const std::vector<TrainingPosition> second = readAll(out);
  ASSERT_GE(second.size(), 80u);
  // The old records must be unchanged byte for byte.
  EXPECT_EQ(0, std::memcmp(second.data(), first.data(), first.size() * sizeof(TrainingPosition)));
  for (std::size_t i = first.size(); i < second.size(); ++i) EXPECT_GT(second[i].game, lastGame);
  // The last record comes from the resumed run, so finding its text shows that the file is still
  // aligned on whole records after the cut.
  EXPECT_NE(runDatagen("--text " + out).find(positionText(second.back())), std::string::npos);
  std::remove(out.c_str());
  std::remove(pgn.c_str());
}
