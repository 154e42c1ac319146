#pragma once
// The network's inner loops, in an AVX2 form and a portable one; the AVX2 form is
// taken when the processor running the program has it.

#include <cstdint>

#include "eval/nnue_network.h"

struct NnueKernels {
  // out = in + the rows of `add` - the rows of `sub`, NnueHidden values each.
  void (*update)(std::int16_t* out, const std::int16_t* in, const std::int16_t* const* add, int addCount,
                 const std::int16_t* const* sub, int subCount);
  // The sum over both halves of clamp(v, 0, NnueQa)^2 * weight, side to move's half first.
  std::int32_t (*output)(const std::int16_t* own, const std::int16_t* other, const std::int16_t* weights);
  const char* name;
};

// The kernels for this processor, chosen once.
const NnueKernels& nnueKernels();
// The portable kernels, whatever the processor.
const NnueKernels& portableNnueKernels();
// Null when the processor or the build has no AVX2.
const NnueKernels* avx2NnueKernels();
