// A book built from thousands of generated games agrees with a model of the tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/book_build.h"
#include "book_files.h"
#include "generated_games.h"

namespace {

// The tree as insertion builds it, without the file.
struct ModelNode {
  std::vector<Move> moves;
  std::vector<int> children;  // -1: none
};

struct Model {
  std::vector<ModelNode> nodes{1};
  void insert(const std::vector<Move>& line, int depth) {
    int node = 0;
    for (int i = 0; i < depth && i < static_cast<int>(line.size()); ++i) {
      std::size_t j = 0;
      while (j < nodes[node].moves.size() && nodes[node].moves[j] != line[i]) ++j;
      if (j == nodes[node].moves.size()) {
        if (j == 8) return;
        nodes[node].moves.push_back(line[i]);
        nodes[node].children.push_back(-1);
      }
      if (nodes[node].children[j] < 0 && i + 1 < depth && i + 1 < static_cast<int>(line.size())) {
        nodes[node].children[j] = static_cast<int>(nodes.size());
        nodes.emplace_back();
      }
      node = nodes[node].children[j];
      if (node < 0) return;
    }
  }
  int lines() const {
    int n = 0;
    for (const ModelNode& node : nodes)
      for (int c : node.children) n += c < 0;
    return n;
  }
};

TEST(BookLargeBuild, SlowThousandsOfGamesMatchTheModel) {
  constexpr int Games = 3000;
  constexpr int Depth = 16;
  const Generated generated = generateGames(Games, 40, 7);
  Model model;
  for (const auto& game : generated.games) model.insert(game, Depth);

  TempDir dir;
  writeBytes(dir.file("many.pgn"), generated.pgn);
  Book b;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(makeBook(b, dir.file("many.pgn").c_str(), dir.file("many.bin").c_str(), Depth), 0);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Games processed 2990 (errors=0)\nGames processed 3000 (errors=0)\n"), std::string::npos);
  EXPECT_EQ(output.find("Error"), std::string::npos);
  EXPECT_EQ(readBytes(dir.file("many.bin")).size(), 97 * model.nodes.size());

  ::testing::internal::CaptureStdout();
  ASSERT_EQ(checkBook(b), 0);
  const std::string check = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(check.find("\nerrors=0 of lines=" + std::to_string(model.lines()) + "\n"), std::string::npos);
  int full = 0;
  for (const ModelNode& node : model.nodes) full += node.moves.size() == 8;
  EXPECT_GT(full, 0) << "the games should fill some nodes";
}

}  // namespace
