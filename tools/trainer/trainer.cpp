/*
 * Trains a one-hidden-layer network on scored positions in floating point and writes it rounded to
 * the engine's integer format. train loads the positions, splits them by game, and starts from
 * random weights or an existing net. In each epoch it shuffles, has runBatch spread each batch
 * over threads that call step, and applies one Adam update per batch. FloatNet serves as weights,
 * as per-thread gradients and as both Adam moments, so one index means the same parameter in all
 * of them. Weights change only between batches, after the threads have joined, which lets step
 * read them without locks.
 */
#include "trainer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "eval/nnue_accumulator.h"
#include "eval/nnue_network.h"

namespace {

constexpr int H = NnueHidden;
// Output weights are used as 16-bit products with accumulator values up to NnueQa.
constexpr float WeightClip = 127.0f / NnueQb;
constexpr float FeatureClip = 1.98f;

// w1 holds H consecutive floats per input feature, so a feature's row starts at index times H. In
// w2 the first H weights belong to the side to move and the next H to its opponent.
struct FloatNet {
  std::vector<float> w1 = std::vector<float>(NnueInputs * H), b1 = std::vector<float>(H),
                     w2 = std::vector<float>(2 * H);
  float b2 = 0;
  // The parameters as four arrays, in the same order for every net, for the optimiser.
  struct Part {
    float* data;
    std::size_t size;
  };
  // The pointers lead into this net's own storage and hold only while the vectors keep their size.
  // The update loop picks clip limits by position in this array, so reordering it would clip the
  // wrong parameters.
  std::array<Part, 4> parts() { return {{{w1.data(), w1.size()}, {b1.data(), b1.size()}, {w2.data(), w2.size()}, {&b2, 1}}}; }
  void zero() {
    std::fill(w1.begin(), w1.end(), 0.0f);
    std::fill(b1.begin(), b1.end(), 0.0f);
    std::fill(w2.begin(), w2.end(), 0.0f);
    b2 = 0;
  }
};

// step picks a row of index by the position's side, so the rows must follow the numbering of the
// colours.
struct Features {
  int count = 0;
  int index[2][32];  // by perspective
};

Features featuresOf(const TrainingPosition& t) {
  Features f;
  forEachPiece(t, [&](int colour, unsigned type, int square) {
    // Guards the fixed arrays: pieces past the 32nd are ignored instead of written out of bounds.
    if (f.count == 32) return;
    f.index[0][f.count] = nnueFeature(White, colour, type, square);
    f.index[1][f.count] = nnueFeature(Black, colour, type, square);
    ++f.count;
  });
  return f;
}

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Mixes the score, squashed to 0..1, with half the game result, so a result of 2 counts as 1. With
// a blend of 0.1, a score of 0 and a result of 2, the target is 0.9 * 0.5 + 0.1 * 1 = 0.55.
float targetOf(const TrainSettings& s, const TrainingPosition& t) {
  return (1 - s.resultBlend) * sigmoid(t.score / s.sigmoidScale) + s.resultBlend * 0.5f * t.result;
}

// One position forward and, with `grad`, backward; returns the squared error.
float step(const FloatNet& net, const TrainSettings& s, const TrainingPosition& t, FloatNet* grad) {
  const Features f = featuresOf(t);
  alignas(64) float acc[2][H];
  const int side = t.side;
  for (int half = 0; half < 2; ++half) {
    // Half 0 is the side to move and half 1 the opponent, whichever colour moves. The backward
    // pass must use the same mapping.
    const int perspective = half == 0 ? side : side ^ 1;
    float* a = acc[half];
    std::memcpy(a, net.b1.data(), sizeof(float) * H);
    for (int k = 0; k < f.count; ++k) {
      const float* row = net.w1.data() + static_cast<std::size_t>(f.index[perspective][k]) * H;
      for (int i = 0; i < H; ++i) a[i] += row[i];
    }
  }
  float out = net.b2;
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < H; ++i) {
      // The activation is the clamped value squared. acc keeps the unclamped value because the
      // backward pass has to know whether the clamp was active.
      const float c = std::clamp(acc[half][i], 0.0f, 1.0f);
      out += c * c * net.w2[half * H + i];
    }
  const float p = sigmoid(out * NnueScale / s.sigmoidScale);
  const float error = p - targetOf(s, t);
  if (!grad) return error * error;
  // Chain rule through the squared error, the sigmoid's slope p * (1 - p) and the factor applied
  // to out inside the sigmoid.
  const float dOut = 2 * error * p * (1 - p) * NnueScale / s.sigmoidScale;
  grad->b2 += dOut;
  for (int half = 0; half < 2; ++half) {
    const int perspective = half == 0 ? side : side ^ 1;
    alignas(64) float dAcc[H];
    for (int i = 0; i < H; ++i) {
      const float a = acc[half][i];
      const float c = std::clamp(a, 0.0f, 1.0f);
      grad->w2[half * H + i] += dOut * c * c;
      // The slope of the square is 2a strictly between 0 and 1 and zero where the clamp holds, so
      // a saturated unit passes nothing back to its features or bias.
      dAcc[i] = (a > 0.0f && a < 1.0f) ? dOut * net.w2[half * H + i] * 2 * a : 0.0f;
    }
    // Both perspectives share the same bias and feature rows, so their gradients add up in the
    // same place.
    for (int i = 0; i < H; ++i) grad->b1[i] += dAcc[i];
    for (int k = 0; k < f.count; ++k) {
      float* row = grad->w1.data() + static_cast<std::size_t>(f.index[perspective][k]) * H;
      for (int i = 0; i < H; ++i) row[i] += dAcc[i];
    }
  }
  return error * error;
}

void initialise(FloatNet& net, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> first(-1.0f / std::sqrt(32.0f), 1.0f / std::sqrt(32.0f));
  std::uniform_real_distribution<float> second(-1.0f / std::sqrt(2.0f * H), 1.0f / std::sqrt(2.0f * H));
  for (float& w : net.w1) w = first(rng) * 0.5f;
  // A small positive bias starts units inside the range where the activation has a slope; a unit
  // at or below 0 would get no gradient.
  for (float& b : net.b1) b = 0.1f;
  for (float& w : net.w2) w = second(rng);
}

// Inverse of toNetwork apart from rounding. The output bias carries the product of both scales,
// the other values just one.
void fromNetwork(const Network& n, FloatNet& net) {
  for (std::size_t i = 0; i < net.w1.size(); ++i) net.w1[i] = n.featureWeights[i] / float(NnueQa);
  for (int i = 0; i < H; ++i) net.b1[i] = n.featureBias[i] / float(NnueQa);
  for (int i = 0; i < 2 * H; ++i) net.w2[i] = n.outputWeights[i] / float(NnueQb);
  net.b2 = n.outputBias / float(NnueQa * NnueQb);
}

// Rounds to nearest and saturates at plus or minus 32767 instead of wrapping. For example, 1.5 at
// a scale of 64 becomes 96.
std::int16_t quantise(float v, float scale) {
  return static_cast<std::int16_t>(std::clamp(std::lround(v * scale), -32767L, 32767L));
}

void toNetwork(const FloatNet& net, Network& n) {
  for (std::size_t i = 0; i < net.w1.size(); ++i) n.featureWeights[i] = quantise(net.w1[i], NnueQa);
  for (int i = 0; i < H; ++i) n.featureBias[i] = quantise(net.b1[i], NnueQa);
  for (int i = 0; i < 2 * H; ++i) n.outputWeights[i] = quantise(net.w2[i], NnueQb);
  n.outputBias = static_cast<std::int32_t>(std::lround(net.b2 * NnueQa * NnueQb));
}

bool loadData(const TrainSettings& s, std::vector<TrainingPosition>& all) {
  for (const std::string& path : s.data) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      std::fprintf(stderr, "vendrake-trainer: cannot open %s\n", path.c_str());
      return false;
    }
    for (;;) {
      // The limit covers all files together, since all keeps growing across them; 0 means no
      // limit. With a limit of 1,500,000 and a large enough file, the reads ask for 1,048,576,
      // then 451,424, then stop.
      const std::size_t want = s.limit ? std::min<std::uint64_t>(1 << 20, s.limit - all.size()) : 1 << 20;
      if (want == 0 || readPositions(f, all, want) == 0) break;
    }
    std::fclose(f);
  }
  return true;
}

// Sums per thread over a slice of the positions, forward only or with gradients.
float runBatch(const FloatNet& net, const TrainSettings& s, const TrainingPosition* const* batch, std::size_t n,
               std::vector<std::unique_ptr<FloatNet>>& grads, bool learn) {
  // The number of gradient nets sets the number of threads, even for a forward-only pass that
  // leaves those nets untouched.
  const unsigned threads = static_cast<unsigned>(grads.size());
  std::vector<double> losses(threads, 0.0);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      FloatNet* g = learn ? grads[t].get() : nullptr;
      // Each thread clears its own net, even when it gets no positions, because the caller sums
      // every one of them.
      if (g) g->zero();
      double sum = 0;
      // With 4 threads, thread 1 takes positions 1, 5, 9 and so on. Threads write only their own
      // gradient net and loss slot.
      for (std::size_t i = t; i < n; i += threads) sum += step(net, s, *batch[i], g);
      losses[t] = sum;
    });
  for (auto& th : pool) th.join();
  double sum = 0;
  for (double l : losses) sum += l;
  return static_cast<float>(sum);
}

}  // namespace

int train(const TrainSettings& s) {
  std::vector<TrainingPosition> all;
  if (!loadData(s, all)) return 1;
  // One game in fifty is held out to measure the net on positions it never learnt from.
  std::vector<const TrainingPosition*> learn, check;
  // Splitting by game keeps the similar positions of one game on the same side. The lists point
  // into all, which must not grow or move from here on.
  for (const TrainingPosition& t : all) (t.game % 50 == 7 ? check : learn).push_back(&t);
  if (learn.empty()) {
    std::fprintf(stderr, "vendrake-trainer: no positions to learn from\n");
    return 1;
  }
  std::printf("vendrake-trainer: %zu positions to learn, %zu to check, hidden %d, %u threads, %u epochs\n",
              learn.size(), check.size(), H, s.threads, s.epochs);

  auto net = std::make_unique<FloatNet>();
  if (!s.resume.empty()) {
    auto n = std::make_unique<Network>();
    std::string error;
    if (loadNetworkFile(s.resume.c_str(), *n, error) != NetLoad::Ok) {
      std::fprintf(stderr, "vendrake-trainer: %s %s\n", s.resume.c_str(), error.c_str());
      return 1;
    }
    // Only the weights are resumed: the Adam moments, step count and learning rate schedule start
    // afresh.
    fromNetwork(*n, *net);
  } else {
    initialise(*net, s.seed);
  }
  auto m = std::make_unique<FloatNet>(), v = std::make_unique<FloatNet>();
  m->zero();
  v->zero();
  std::vector<std::unique_ptr<FloatNet>> grads;
  for (unsigned t = 0; t < s.threads; ++t) grads.push_back(std::make_unique<FloatNet>());
  std::mt19937_64 rng(s.seed);
  const auto began = std::chrono::steady_clock::now();
  long long adamStep = 0;
  for (unsigned epoch = 1; epoch <= s.epochs; ++epoch) {
    std::shuffle(learn.begin(), learn.end(), rng);
    // The rate follows half a cosine from the first rate to the final one. With 3 epochs and rates
    // 0.001 and 0.00003, the second epoch uses 0.000515. A single epoch runs at the final rate.
    const double progress = s.epochs > 1 ? (epoch - 1.0) / (s.epochs - 1.0) : 1.0;
    const float rate = static_cast<float>(s.finalRate + (s.learningRate - s.finalRate) * 0.5 * (1 + std::cos(M_PI * progress)));
    double loss = 0;
    // Takes full batches only, so 40,000 positions at 16,384 give two steps and leave 7,232 out of
    // that epoch. A set smaller than one batch still gets one short step.
    for (std::size_t at = 0; at + s.batchSize <= learn.size() || (at == 0 && !learn.empty()); at += s.batchSize) {
      const std::size_t n = std::min<std::size_t>(s.batchSize, learn.size() - at);
      loss += runBatch(*net, s, learn.data() + at, n, grads, true);
      // The threads' gradients summed into the first, then one Adam step with the weights clipped.
      FloatNet& g = *grads[0];
      for (unsigned t = 1; t < s.threads; ++t)
        for (std::size_t part = 0; part < 4; ++part) {
          float* a = g.parts()[part].data;
          const float* b = grads[t]->parts()[part].data;
          for (std::size_t i = 0; i < g.parts()[part].size; ++i) a[i] += b[i];
        }
      ++adamStep;
      constexpr float Beta1 = 0.9f, Beta2 = 0.999f;
      // Corrects for moments that start at zero. At step 1, c1 is 0.1 and c2 about 0.001, which
      // brings both moments back to the size of the gradient and its square.
      const float c1 = 1 - std::pow(Beta1, static_cast<float>(adamStep));
      const float c2 = 1 - std::pow(Beta2, static_cast<float>(adamStep));
      // Turns the summed gradient into a mean, so its size does not grow with the batch.
      const float scale = 1.0f / static_cast<float>(n);
      for (std::size_t part = 0; part < 4; ++part) {
        const float clip = part == 0 ? FeatureClip : (part == 2 ? WeightClip : 1e9f);
        float *w = net->parts()[part].data, *gp = g.parts()[part].data;
        float *mp = m->parts()[part].data, *vp = v->parts()[part].data;
        for (std::size_t i = 0; i < net->parts()[part].size; ++i) {
          const float gi = gp[i] * scale;
          mp[i] = Beta1 * mp[i] + (1 - Beta1) * gi;
          vp[i] = Beta2 * vp[i] + (1 - Beta2) * gi * gi;
          // The small constant avoids dividing zero by zero for a feature that has not yet had a
          // gradient, leaving its weight unchanged.
          w[i] = std::clamp(w[i] - rate * (mp[i] / c1) / (std::sqrt(vp[i] / c2) + 1e-8f), -clip, clip);
        }
      }
      if (learn.size() < s.batchSize) break;
    }
    double checkLoss = 0;
    for (std::size_t at = 0; at < check.size(); at += s.batchSize) {
      const std::size_t n = std::min<std::size_t>(s.batchSize, check.size() - at);
      checkLoss += runBatch(*net, s, check.data() + at, n, grads, false);
    }
    // Measured from before the first epoch and including the held-out passes, so the printed speed
    // is an average over the whole run.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("epoch %u: rate %.6f, loss %.6f, held-out loss %.6f, %.0f s, %.0f positions/s\n", epoch, rate,
                loss / learn.size(), check.empty() ? 0.0 : checkLoss / check.size(), seconds,
                static_cast<double>(epoch) * learn.size() / seconds);
    std::fflush(stdout);
  }

  auto out = std::make_unique<Network>();
  toNetwork(*net, *out);
  NetHeader& h = out->header;
  h = NetHeader{};
  h.inputs = NnueInputs;
  h.hidden = H;
  h.outputs = 1;
  h.activation = NnueScrelu;
  h.qa = NnueQa;
  h.qb = NnueQb;
  h.scale = NnueScale;
  h.seed = s.seed;
  h.positions = static_cast<std::uint64_t>(learn.size()) * s.epochs;
  h.epochs = s.epochs;
  h.batchSize = s.batchSize;
  h.learningRate = s.learningRate;
  h.resultBlend = s.resultBlend;
  h.sigmoidScale = s.sigmoidScale;
  // Cuts a long description to fit the header field and always ends it with a null.
  std::snprintf(h.description, sizeof h.description, "%s", s.description.c_str());
  if (!saveNetworkFile(s.output.c_str(), *out)) {
    std::fprintf(stderr, "vendrake-trainer: cannot write %s\n", s.output.c_str());
    return 1;
  }
  std::printf("vendrake-trainer: wrote %s\n", s.output.c_str());
  return 0;
}
