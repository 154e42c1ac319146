#pragma once
// The evaluation network: 768 piece-square inputs seen from each side, one hidden
// layer per side (an accumulator), both concatenated side to move first, squared
// clipped ReLU, one output. The file holds a header recording the shape and how the
// net was trained, then the integer weights.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr int NnueInputs = 768;
constexpr int NnueHidden = 256;
// Accumulator values are clipped to [0, NnueQa]; output weights carry NnueQb per unit.
constexpr int NnueQa = 255;
constexpr int NnueQb = 64;
// One output unit is this many centipawns.
constexpr int NnueScale = 400;
constexpr std::uint32_t NnueVersion = 1;
constexpr char NnueMagic[8] = {'V', 'D', 'R', 'K', 'N', 'N', 'U', 'E'};
constexpr std::uint32_t NnueScrelu = 1;

// How the net was made, as the trainer wrote it. Little-endian on disk, 128 bytes.
struct NetHeader {
  char magic[8];
  std::uint32_t version;
  std::uint32_t inputs;
  std::uint32_t hidden;
  std::uint32_t outputs;
  std::uint32_t activation;
  std::uint32_t qa;
  std::uint32_t qb;
  std::uint32_t scale;
  std::uint64_t seed;
  std::uint64_t positions;  // training positions seen in all
  std::uint32_t epochs;
  std::uint32_t batchSize;
  float learningRate;
  float resultBlend;   // weight of the game result against the search score in the target
  float sigmoidScale;  // centipawns per unit of the sigmoid's argument
  std::uint32_t checksum;  // FNV-1a of the weights that follow
  char description[48];    // the data the net was trained on, in words
};
static_assert(sizeof(NetHeader) == 128);

struct alignas(64) Network {
  NetHeader header;
  alignas(64) std::int16_t featureWeights[NnueInputs * NnueHidden];  // [input][hidden]
  alignas(64) std::int16_t featureBias[NnueHidden];
  alignas(64) std::int16_t outputWeights[2 * NnueHidden];  // side to move's half first
  std::int32_t outputBias;                                 // in units of NnueQa * NnueQb
};

// Bytes of a net file of this build's shape.
constexpr std::size_t NetPayloadBytes = (NnueInputs * NnueHidden + NnueHidden + 2 * NnueHidden) * 2 + 4;
constexpr std::size_t NetFileBytes = sizeof(NetHeader) + NetPayloadBytes;

enum class NetLoad { Ok, Missing, Short, Damaged, WrongShape };

// Reads a net from bytes in the file format; `error` says what is wrong otherwise.
NetLoad readNetwork(const unsigned char* bytes, std::size_t size, Network& net, std::string& error);
NetLoad loadNetworkFile(const char* path, Network& net, std::string& error);
// The file bytes of `net`, with its checksum filled in.
std::string networkBytes(const Network& net);
bool saveNetworkFile(const char* path, const Network& net);
std::uint32_t netChecksum(const unsigned char* bytes, std::size_t size);

// The net built into the program, or null when the build has none.
const Network* builtinNetwork();

// The net the strong search evaluates with. `path` "none" (any case) gives none, so the
// hand-made evaluation is used; "builtin" or an empty path gives the built-in net; a file
// that cannot be used is named in `message` and the built-in net is taken instead.
std::shared_ptr<const Network> chooseNetwork(const char* path, std::string& message);
