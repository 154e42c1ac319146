#pragma once
// A trainer for the evaluation network on vendrake-datagen's positions: float weights,
// mini-batches split over threads, Adam, and the net written quantised.

#include <cstdint>
#include <string>
#include <vector>

#include "training_data.h"

struct TrainSettings {
  std::vector<std::string> data;
  std::string output;
  std::string description;
  std::string resume;  // a net file to start from instead of random weights
  unsigned threads = 1;
  unsigned epochs = 8;
  unsigned batchSize = 16384;
  float learningRate = 0.001f;
  float finalRate = 0.00003f;   // the rate falls to this by the last epoch (cosine)
  float resultBlend = 0.1f;     // weight of the game result in the target
  float sigmoidScale = 400.0f;  // centipawns per unit of the sigmoid's argument
  std::uint64_t seed = 1;
  std::uint64_t limit = 0;      // positions read at most (0: all)
};

// Trains and writes settings.output; prints each epoch's loss. 0 on success.
int train(const TrainSettings& settings);
