// The network evaluation: file checks, integer against floating-point inference, and
// accumulators kept by make and unmake against a full refresh.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"
#include "eval/nnue_evaluate.h"
#include "eval/nnue_kernels.h"

namespace {

// Weights of the size a trained net has, within the trainer's clip of the output weights.
std::unique_ptr<Network> randomNetwork(unsigned seed) {
  auto net = std::make_unique<Network>();
  std::mt19937 rng(seed);
  // Feature weights lie in -90..90, biases in -40..160 and output weights in -127..127, so the
  // casts to 16 bits lose nothing.
  std::uniform_int_distribution<int> feature(-90, 90), bias(-40, 160), output(-127, 127);
  for (auto& w : net->featureWeights) w = static_cast<std::int16_t>(feature(rng));
  for (auto& b : net->featureBias) b = static_cast<std::int16_t>(bias(rng));
  for (auto& w : net->outputWeights) w = static_cast<std::int16_t>(output(rng));
  net->outputBias = 12345;
  NetHeader& h = net->header;
  // The whole header is reset first, so a field not set below keeps its default value. The reset
  // has to come before the assignments or it would wipe them.
  h = NetHeader{};
  h.inputs = NnueInputs;
  h.hidden = NnueHidden;
  h.outputs = 1;
  h.activation = NnueScrelu;
  h.qa = NnueQa;
  h.qb = NnueQb;
  h.scale = NnueScale;
  // The seed goes into the header so that a test can tell which network came back from a file.
  h.seed = seed;
  return net;
}

// The start position; a middlegame with all castling rights; pawns one step from promotion with en
// passant open on c6; bare kings; and pawns whose double steps land beside an enemy pawn. Overflow
// tests use the first two by index.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/1P4P1/8/2pP4/5pP1/8/1p4p1/R3K2R w KQkq c6 0 1",
    "8/2k5/8/8/8/8/5K2/8 b - - 0 1",
    "4k3/8/8/8/1p1p1p1p/8/P1P1P1P1/4K3 w - - 0 1",
};

// EXPECT is used because the ASSERT macros need a function returning void. A bad FEN is therefore
// reported, but the position is still returned.
Position positionFrom(const char* fen) {
  Position p;
  EXPECT_EQ(setFromFen(p, fen), 0) << fen;
  return p;
}

std::string tempPath(const char* name) { return testing::TempDir() + name; }

void writeFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // caller opens the path for reading.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(NnueFile, WrittenNetReadsBackWeightForWeight) {
  auto net = randomNetwork(1);
  const std::string bytes = networkBytes(*net);
  ASSERT_EQ(bytes.size(), NetFileBytes);
  Network back;
  std::string error;
  ASSERT_EQ(readNetwork(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), back, error), NetLoad::Ok)
      << error;
  EXPECT_EQ(0, std::memcmp(back.featureWeights, net->featureWeights, sizeof back.featureWeights));
  EXPECT_EQ(0, std::memcmp(back.outputWeights, net->outputWeights, sizeof back.outputWeights));
  EXPECT_EQ(back.outputBias, net->outputBias);
  EXPECT_EQ(back.header.seed, 1u);
}

TEST(NnueFile, BuiltInNetLoads) {
  // This must hold first: with a null built-in net, the pointer comparisons below could pass on
  // two nulls.
  ASSERT_NE(builtinNetwork(), nullptr);
  std::string message;
  EXPECT_EQ(chooseNetwork("", message).get(), builtinNetwork());
  EXPECT_EQ(chooseNetwork("BuiltIn", message).get(), builtinNetwork());
  EXPECT_EQ(message, "");
  EXPECT_EQ(chooseNetwork("None", message), nullptr);
  EXPECT_EQ(message, "");
}

// Each kind of bad file gets its own words, and the built-in net plays instead.
TEST(NnueFile, BadFilesAreRefusedWithTheirReason) {
  const std::string good = networkBytes(*randomNetwork(2));
  std::string flipped = good;
  // One bit changes beyond the header. Length and header stay valid, so only the checksum can give
  // the file away.
  flipped[sizeof(NetHeader) + 1000] ^= 0x40;
  std::string otherMagic = good;
  otherMagic[0] = 'X';
  std::string narrow = good;
  NetHeader h;
  // Only the hidden size changes, while the file keeps its full length. The expected words name
  // the shape, so the shape has to be reported ahead of the length mismatch this header also
  // implies.
  std::memcpy(&h, narrow.data(), sizeof h);
  h.hidden = 128;
  std::memcpy(narrow.data(), &h, sizeof h);
  struct Case {
    const char* name;
    std::string bytes;
    const char* words;
  } cases[] = {
      {"short-header.nnue", good.substr(0, 100), "is too short for a net file (100 bytes)"},
      {"short-weights.nnue", good.substr(0, good.size() - 7), "bytes where its shape needs"},
      {"long.nnue", good + "x", "bytes where its shape needs"},
      {"flipped.nnue", flipped, "is damaged: its weights do not match the checksum"},
      {"magic.nnue", otherMagic, "is not a Vendrake net file"},
      {"narrow.nnue", narrow, "has the shape 768-128x2-1"},
  };
  // EXPECT rather than ASSERT lets the loop go on after a failure, so the temporary file is still
  // removed and the remaining cases still run.
  for (const Case& c : cases) {
    const std::string path = tempPath(c.name);
    writeFile(path, c.bytes);
    std::string message;
    const auto chosen = chooseNetwork(path.c_str(), message);
    EXPECT_EQ(chosen.get(), builtinNetwork()) << c.name;
    EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find("the built-in net is used"), std::string::npos) << message;
    std::remove(path.c_str());
  }
  std::string message;
  chooseNetwork(tempPath("no-such.nnue").c_str(), message);
  EXPECT_NE(message.find("no-such.nnue cannot be opened: the built-in net is used"), std::string::npos) << message;

  const std::string path = tempPath("good.nnue");
  writeFile(path, good);
  // The message still holds the text of the failed load above, so the empty message expected below
  // shows that a successful load clears it.
  const auto loaded = chooseNetwork(path.c_str(), message);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->header.seed, 2u);
  EXPECT_EQ(message, "");
  std::remove(path.c_str());
}

TEST(NnueInference, IntegerScoreIsTheFloatScoreWithinRounding) {
  auto net = randomNetwork(3);
  Evaluation e;
  // The deleter does nothing because the unique_ptr keeps ownership; a normal one would free the
  // network twice. The network is declared before the evaluation and so outlives it.
  useNetwork(e, std::shared_ptr<const Network>(net.get(), [](const Network*) {}));
  for (const char* fen : Fens) {
    Position p = positionFrom(fen);
    networkStart(e, p);
    const int score = networkEvaluate(e, p);
    const double reference = networkReference(*net, p);
    // The bound is absolute, in score units: against a reference of 37.4, scores from 36 to 39
    // pass, while 35 (off by 2.4) and 40 (off by 2.6) fail.
    EXPECT_LE(std::abs(score - reference), 2.0) << fen << ": " << score << " against " << reference;
  }
  // The built-in net too, whose weights are trained ones.
  if (builtinNetwork()) {
    // Accumulators depend on the weights, so after the change of network each position is started
    // again before it is evaluated.
    useNetwork(e, std::shared_ptr<const Network>(builtinNetwork(), [](const Network*) {}));
    for (const char* fen : Fens) {
      Position p = positionFrom(fen);
      networkStart(e, p);
      EXPECT_LE(std::abs(networkEvaluate(e, p) - networkReference(*builtinNetwork(), p)), 2.0) << fen;
    }
  }
}

TEST(NnueInference, VectorKernelsMatchThePortableOnes) {
  const NnueKernels* avx2 = avx2NnueKernels();
  if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
  auto net = randomNetwork(4);
  const NnueKernels& portable = portableNnueKernels();
  for (const char* fen : Fens) {
    Position p = positionFrom(fen);
    Accumulator acc;
    refreshAccumulator(*net, p, acc);
    EXPECT_EQ(avx2->output(acc.values[0], acc.values[1], net->outputWeights),
              portable.output(acc.values[0], acc.values[1], net->outputWeights));
    alignas(64) std::int16_t a[NnueHidden], b[NnueHidden];
    // Each feature owns NnueHidden consecutive weights, so row k starts at k * NnueHidden. Rows 0
    // and 77 are added, 500 and 3 subtracted, which moves a value by at most 4 * 90 = 360.
    const std::int16_t* add[2] = {net->featureWeights, net->featureWeights + 77 * NnueHidden};
    const std::int16_t* sub[2] = {net->featureWeights + 500 * NnueHidden, net->featureWeights + 3 * NnueHidden};
    avx2->update(a, acc.values[0], add, 2, sub, 2);
    portable.update(b, acc.values[0], add, 2, sub, 2);
    // Both kernels work in integers, so the results must agree bit for bit, with no tolerance.
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  }
}

// Random lines made and taken back, with passes, from positions with castling, en passant
// and promotions at hand: at every evaluation the kept accumulators equal a fresh refresh.
TEST(NnueAccumulator, IncrementalEqualsRefreshAlongRandomLines) {
  auto net = randomNetwork(5);
  Evaluation e;
  useNetwork(e, std::shared_ptr<const Network>(net.get(), [](const Network*) {}));
  std::mt19937 rng(7);
  int kinds[5] = {};  // captures, promotions, castlings, en passant, null moves
  for (const char* fen : Fens) {
    Position p = positionFrom(fen);
    networkStart(e, p);
    UndoRecord line[40];
    int depth = 0;
    for (int step = 0; step < 3000; ++step) {
      // Rolls 0 to 2 take a move back, 3 passes and the rest make a move. A take-back at depth 0
      // or a pass in check falls through to making a move, so lines tend to grow towards the limit
      // of 40.
      const unsigned roll = rng() % 10;
      if (roll < 3 && depth > 0) {
        unmakeMove(p, line[--depth]);
        networkMoveUnmade(e);
      } else if (roll == 3 && !inCheck(p, static_cast<int>(p.side))) {
        // A pass changes no piece: nothing is pushed.
        p.side ^= 1;
        ++kinds[4];
        Accumulator fresh;
        refreshAccumulator(*net, p, fresh);
        EXPECT_EQ(0, std::memcmp(&nnueAccumulator(*e.nnue, p), &fresh, sizeof fresh));
        // The side is restored at once, because the records in the line belong to the position
        // without the pass.
        p.side ^= 1;
      } else if (depth < 40) {
        Move list[MaxMoves];
        const int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
        Move legal[MaxMoves];
        int count = 0;
        for (int i = 0; i < n; ++i)
          if (keepsKingSafe(p, list[i])) legal[count++] = list[i];
        // Mate or stalemate: the line stays where it is until a later roll takes a move back.
        if (count == 0) continue;
        UndoRecord& u = line[depth++];
        // The move must be in the record before makeMove reads it. The same record then serves
        // networkMoveMade and, later, unmakeMove.
        u.move = legal[rng() % count];
        const unsigned result = makeMove(p, u);
        networkMoveMade(e, p, u);
        kinds[0] += (result & MoveCaptured) != 0;
        kinds[1] += (result & MovePromoted) != 0;
        kinds[2] += (result & MoveCastled) != 0;
        kinds[3] += isEnPassant(u.move);
      }
      // Comparing on about one step in three lets several makes and unmakes pile up between looks,
      // so updates spanning more than one move are tested too.
      if (rng() % 3 == 0) {
        Accumulator fresh;
        refreshAccumulator(*net, p, fresh);
        ASSERT_EQ(0, std::memcmp(&nnueAccumulator(*e.nnue, p), &fresh, sizeof fresh)) << fen << " step " << step;
      }
    }
  }
  // Without this check the test could pass while a kind of move was never exercised.
  for (int k = 0; k < 5; ++k) EXPECT_GT(kinds[k], 0) << "kind " << k << " never came up";
}

// Lines deeper than the stack, and a position changed behind the stack's back, still evaluate right.
TEST(NnueAccumulator, OverflowAndForeignPositionsRefresh) {
  auto net = randomNetwork(6);
  Evaluation e;
  useNetwork(e, std::shared_ptr<const Network>(net.get(), [](const Network*) {}));
  Position p = positionFrom(Fens[0]);
  networkStart(e, p);
  // Four knight moves lead back to the same placement, so the cycle can be repeated to any length
  // with legal moves.
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  UndoRecord line[NnueStackSize + 8];
  for (int i = 0; i < NnueStackSize + 8; ++i) {
    ASSERT_EQ(textToMove(p, shuffle[i % 4], line[i].move), 0);
    makeMove(p, line[i]);
    networkMoveMade(e, p, line[i]);
  }
  EXPECT_EQ(networkEvaluate(e, p), networkOutput(*net, [&] {
              Accumulator a;
              refreshAccumulator(*net, p, a);
              return a;
            }(), static_cast<int>(p.side)));
  // Every move made is unmade in reverse order, including the eight beyond the stack size. The top
  // must then be back at 0, so overflowing moves have to balance in both directions.
  for (int i = NnueStackSize + 7; i >= 0; --i) {
    unmakeMove(p, line[i]);
    networkMoveUnmade(e);
  }
  EXPECT_EQ(e.nnue->top, 0);
  // The evaluation is never told of this position: there is no networkStart and no move leading to
  // it. The kept accumulator must be recognised as not matching and be rebuilt.
  Position other = positionFrom(Fens[1]);
  Accumulator fresh;
  refreshAccumulator(*net, other, fresh);
  EXPECT_EQ(0, std::memcmp(&nnueAccumulator(*e.nnue, other), &fresh, sizeof fresh));
}
