/*
 * Supplies the two inner loops of the network, adding and subtracting weight rows and summing the
 * output layer, each in plain C++ and in AVX2. nnueKernels picks one set on its first call and
 * returns that same set afterwards. Both forms must give equal results bit for bit, including
 * 16-bit wraparound, so a change to one has to be made in the other.
 */
#include "eval/nnue_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VENDRAKE_NNUE_AVX2 1
#include <immintrin.h>
#endif

namespace {

void portableUpdate(std::int16_t* out, const std::int16_t* in, const std::int16_t* const* add, int addCount,
                    const std::int16_t* const* sub, int subCount) {
  for (int i = 0; i < NnueHidden; ++i) {
    int v = in[i];
    for (int a = 0; a < addCount; ++a) v += add[a][i];
    for (int s = 0; s < subCount; ++s) v -= sub[s][i];
    // Narrowing once at the end gives the same value as the vector form, which wraps at each
    // addition. Each element is read before it is written, so out may be the same array as in, as
    // refreshAccumulator needs.
    out[i] = static_cast<std::int16_t>(v);
  }
}

std::int32_t portableOutput(const std::int16_t* own, const std::int16_t* other, const std::int16_t* weights) {
  std::int32_t sum = 0;
  for (int half = 0; half < 2; ++half) {
    const std::int16_t* acc = half == 0 ? own : other;
    const std::int16_t* w = weights + half * NnueHidden;
    for (int i = 0; i < NnueHidden; ++i) {
      const int v = acc[i] < 0 ? 0 : (acc[i] > NnueQa ? NnueQa : acc[i]);
      // As the vector form does: v * w is formed in 16 bits, which the trainer's weight clip allows.
      sum += static_cast<std::int16_t>(v * w[i]) * v;
    }
  }
  return sum;
}

constexpr NnueKernels Portable{portableUpdate, portableOutput, "portable"};

#ifdef VENDRAKE_NNUE_AVX2
constexpr int Lanes = 16;
static_assert(NnueHidden % Lanes == 0);

// The target attribute allows AVX2 instructions in this function alone, so it may run only after
// the processor check. Loads and stores are the aligned kind: all pointers must be 32-byte
// aligned, which the alignas(64) arrays and rows of 512 bytes provide.
__attribute__((target("avx2"))) void avx2Update(std::int16_t* out, const std::int16_t* in,
                                                const std::int16_t* const* add, int addCount,
                                                const std::int16_t* const* sub, int subCount) {
  for (int i = 0; i < NnueHidden; i += Lanes) {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + i));
    for (int a = 0; a < addCount; ++a)
      v = _mm256_add_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(add[a] + i)));
    for (int s = 0; s < subCount; ++s)
      v = _mm256_sub_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(sub[s] + i)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
}

__attribute__((target("avx2"))) std::int32_t avx2Output(const std::int16_t* own, const std::int16_t* other,
                                                        const std::int16_t* weights) {
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(NnueQa);
  __m256i sum = _mm256_setzero_si256();
  for (int half = 0; half < 2; ++half) {
    const std::int16_t* acc = half == 0 ? own : other;
    const std::int16_t* w = weights + half * NnueHidden;
    for (int i = 0; i < NnueHidden; i += Lanes) {
      __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
      v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
      const __m256i vw = _mm256_mullo_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(w + i)));
      // madd multiplies the 16-bit pairs into 32 bits and adds neighbours, leaving eight partial
      // sums of (v * w) * v.
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(vw, v));
    }
  }
  // Folds eight sums to four, then two, then one, by adding the upper half, the swapped 64-bit
  // halves and the swapped neighbours.
  const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  const __m128i s2 = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  return _mm_cvtsi128_si32(_mm_add_epi32(s2, _mm_shuffle_epi32(s2, 0xB1)));
}

constexpr NnueKernels Avx2{avx2Update, avx2Output, "avx2"};
#endif

}  // namespace

const NnueKernels& portableNnueKernels() { return Portable; }

const NnueKernels* avx2NnueKernels() {
#ifdef VENDRAKE_NNUE_AVX2
  static const bool has = __builtin_cpu_supports("avx2");
  return has ? &Avx2 : nullptr;
#else
  return nullptr;
#endif
}

const NnueKernels& nnueKernels() {
  // Binds to one of the two constant tables, so callers can keep the reference for the whole run.
  static const NnueKernels& chosen = avx2NnueKernels() ? *avx2NnueKernels() : Portable;
  return chosen;
}
