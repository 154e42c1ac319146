// A book built from thousands of generated games agrees with a model of the tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/book_build.h"
#include "book_files.h"
#include "generated_games.h"

namespace {

// The tree as insertion builds it, without the file: nodes in the order they are appended.
struct Model {
  // Starts with one empty node, the root. The node at index i stands for the record at file offset
  // 97 * i, which ties child offsets to indexes.
  std::vector<std::vector<RawEntry>> nodes{1};

  // A weight rises only from below 250 and falls only from above 5. With steps of 3 or 1 it stays
  // within 0 to 252 and fits a byte: 249 becomes 252 and stops, 6 becomes 3 and stops.
  static int step(int weight, int delta) {
    if (delta > 0) return weight < 250 ? weight + delta : weight;
    return weight > 5 ? weight + delta : weight;
  }
  void insert(const std::vector<Move>& line, int result, int depth) {
    const int white = result == 1 ? 3 : result == -1 ? -3 : -1;
    const int black = result == 1 ? -3 : result == -1 ? 3 : 1;
    std::size_t node = 0;
    for (int i = 0; i < depth && i < static_cast<int>(line.size()); ++i) {
      std::size_t j = 0;
      while (j < nodes[node].size() && nodes[node][j].move != line[i]) ++j;
      if (j == nodes[node].size()) {
        // A ninth move does not fit: the rest of the line is dropped, while weights already
        // changed on the way here stay changed.
        if (j == 8) return;
        nodes[node].push_back({line[i], -1, 0, 0});
      }
      RawEntry& entry = nodes[node][j];
      entry.white = step(entry.white, white);
      entry.black = step(entry.black, black);
      // A child is made only when another ply will be stored in it, so the last stored move of a
      // new line keeps child -1.
      if (entry.child < 0 && i + 1 < depth && i + 1 < static_cast<int>(line.size())) {
        entry.child = static_cast<std::int32_t>(97 * nodes.size());
        nodes.emplace_back();  // `entry` is not used after this
      }
      if (nodes[node][j].child < 0) return;
      node = static_cast<std::size_t>(nodes[node][j].child / 97);
    }
  }
  std::string bytes() const {
    std::string out;
    for (const auto& node : nodes) out += rawNode(node);
    return out;
  }
  // An entry without a child ends a line, so this count can be held against the number of lines
  // checkBook prints.
  int lines() const {
    int n = 0;
    for (const auto& node : nodes)
      for (const RawEntry& entry : node) n += entry.child < 0;
    return n;
  }
};

TEST(BookLargeBuild, SlowThousandsOfGamesMatchTheModel) {
  constexpr int Games = 3000;
  constexpr int Depth = 16;
  const Generated generated = generateGames(Games, 40, 7);
  Model model;
  for (std::size_t g = 0; g < generated.games.size(); ++g) model.insert(generated.games[g], generated.results[g], Depth);

  TempDir dir;
  writeBytes(dir.file("many.pgn"), generated.pgn);
  Book b;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(makeBook(b, dir.file("many.pgn").c_str(), dir.file("many.bin").c_str(), Depth), 0);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Games processed 2990 (errors=0)\nGames processed 3000 (errors=0)\n"), std::string::npos);
  EXPECT_EQ(output.find("Error"), std::string::npos);
  const std::string bytes = readBytes(dir.file("many.bin"));
  EXPECT_EQ(bytes.size(), 97 * model.nodes.size());
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from dumping both binary strings into
  // the log.
  EXPECT_TRUE(bytes == model.bytes()) << "the built file differs from the model";

  ::testing::internal::CaptureStdout();
  ASSERT_EQ(checkBook(b), 0);
  const std::string check = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(check.find("\nerrors=0 of lines=" + std::to_string(model.lines()) + "\n"), std::string::npos);
  // Without a node of eight entries, the model's branch for a full node could not have been
  // reached.
  int full = 0;
  for (const auto& node : model.nodes) full += node.size() == 8;
  EXPECT_GT(full, 0) << "the games should fill some nodes";
}

}  // namespace
