/*
 * Ties an evaluation context to a network and turns accumulators into a score. useNetwork installs
 * the net and creates the stack when first needed, networkStart resets that stack to the search's
 * first position, and networkEvaluate brings the top up to date before the output layer runs.
 * networkReference computes the score separately in floating point, as a yardstick for the integer
 * path.
 */
#include "eval/nnue_evaluate.h"

#include <algorithm>

#include "eval/nnue_kernels.h"

void useNetwork(Evaluation& e, std::shared_ptr<const Network> net) {
  e.network = std::move(net);
  if (e.network && !e.nnue) e.nnue = std::make_unique<NnueStack>();
  // The sums held belong to the previous net. An occupancy of 0 matches no position with pieces on
  // it, so the next evaluation refreshes even without networkStart.
  if (e.nnue) {
    e.nnue->net = e.network.get();
    e.nnue->top = 0;
    e.nnue->overflow = 0;
    e.nnue->computed[0] = false;
    e.nnue->occupancy[0] = 0;
  }
}

void networkStart(Evaluation& e, const Position& position) {
  if (e.nnue && e.network) nnueReset(*e.nnue, position);
}

int networkOutput(const Network& net, const Accumulator& acc, int side) {
  const std::int32_t sum = nnueKernels().output(acc.values[side], acc.values[side ^ 1], net.outputWeights);
  // The sum carries NnueQa twice and NnueQb once; one division by NnueQa brings it to the bias's
  // units. A total of 8160 gives 8160 * 400 / 16320 = 200 centipawns. The product is 64-bit
  // because totals above about 5.3 million would overflow 32 bits.
  const long long out = static_cast<long long>(sum / NnueQa + net.outputBias) * NnueScale / (NnueQa * NnueQb);
  return static_cast<int>(out);
}

int networkEvaluate(Evaluation& e, const Position& position) {
  const Accumulator& acc = nnueAccumulator(*e.nnue, position);
  return networkOutput(*e.network, acc, static_cast<int>(position.side & 1));
}

double networkReference(const Network& net, const Position& p) {
  double hidden[2][NnueHidden];
  for (int perspective = 0; perspective < 2; ++perspective) {
    for (int i = 0; i < NnueHidden; ++i) hidden[perspective][i] = net.featureBias[i];
    for (int colour = 0; colour < 2; ++colour)
      for (int slot = 0; slot < 16; ++slot) {
        if (!slotLive(p, colour, slot)) continue;
        const int f = nnueFeature(perspective, colour, p.slotType[colour][slot], static_cast<int>(p.slotSquare[colour][slot] & 63));
        for (int i = 0; i < NnueHidden; ++i) hidden[perspective][i] += net.featureWeights[f * NnueHidden + i];
      }
  }
  const int side = static_cast<int>(p.side & 1);
  double out = static_cast<double>(net.outputBias) / (NnueQa * NnueQb);
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < NnueHidden; ++i) {
      // Hidden values are scaled to units here, so the clip to [0, 1] matches the integer clip to
      // [0, 255]; 510 becomes 2.0 and then 1.0.
      const double v = std::clamp(hidden[half == 0 ? side : side ^ 1][i] / NnueQa, 0.0, 1.0);
      out += v * v * net.outputWeights[half * NnueHidden + i] / NnueQb;
    }
  return out * NnueScale;
}
