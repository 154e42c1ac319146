// vendrake-trainer: the evaluation network from vendrake-datagen's positions.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "trainer.h"

namespace {

// Goes to stdout when help was asked for and to stderr after a mistake. The defaults in the text
// are plain literals, so a changed default has to be edited here as well.
void usage(std::FILE* stream) {
  std::fprintf(stream,
      "usage: vendrake-trainer [options] -o NET DATA...\n"
      "  -o NET           the net file written\n"
      "  -j N             threads (default: every core)\n"
      "  --epochs N       passes over the data (default 8)\n"
      "  --batch N        positions a step (default 16384)\n"
      "  --lr X           first learning rate (default 0.001), falling to --final-lr X (0.00003)\n"
      "  --blend X        weight of the game result in the target, 0 to 1 (default 0.1)\n"
      "  --scale X        centipawns per unit of the sigmoid (default 400)\n"
      "  --seed N         seed of the first weights and the shuffles (default 1)\n"
      "  --limit N        read at most N positions\n"
      "  --resume NET     start from NET's weights\n"
      "  --describe TEXT  the data in words, kept in the net's header\n");
}

}  // namespace

// Fills the settings from left to right, so a repeated option keeps its last value while data
// files add up. Returns 2 for a bad command line, otherwise whatever train returns.
int main(int argc, char** argv) {
  TrainSettings s;
  // hardware_concurrency may return 0 when the count is unknown, and training needs at least one
  // thread.
  s.threads = std::max(1u, std::thread::hardware_concurrency());
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    // An option that takes a value matches only if another argument follows. A trailing "--lr"
    // therefore falls through to the last branch and is reported as not understood.
    const bool more = a + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else if (arg == "-o" && more) {
      s.output = argv[++a];
    } else if (arg == "-j" && more) {
      // atoi gives 0 for text that is not a number, so "-j x" runs with one thread. Epochs and
      // batch size have the same floor of 1.
      s.threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (arg == "--epochs" && more) {
      s.epochs = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (arg == "--batch" && more) {
      s.batchSize = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (arg == "--lr" && more) {
      s.learningRate = std::strtof(argv[++a], nullptr);
    } else if (arg == "--final-lr" && more) {
      s.finalRate = std::strtof(argv[++a], nullptr);
    } else if (arg == "--blend" && more) {
      s.resultBlend = std::strtof(argv[++a], nullptr);
    } else if (arg == "--scale" && more) {
      s.sigmoidScale = std::strtof(argv[++a], nullptr);
    } else if (arg == "--seed" && more) {
      s.seed = std::strtoull(argv[++a], nullptr, 10);
    } else if (arg == "--limit" && more) {
      s.limit = std::strtoull(argv[++a], nullptr, 10);
    } else if (arg == "--resume" && more) {
      s.resume = argv[++a];
    } else if (arg == "--describe" && more) {
      s.description = argv[++a];
    } else if (arg[0] != '-') {
      // Anything without a leading dash is a data file, so files and options may be mixed in any
      // order.
      s.data.push_back(arg);
    } else {
      std::fprintf(stderr, "vendrake-trainer: %s is not understood\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (s.output.empty() || s.data.empty()) {
    usage(stderr);
    return 2;
  }
  return train(s);
}
