/*
 * Turns net files into weights and back, and picks the net to play with. Bytes from disk and bytes
 * from the build both pass through readNetwork, which checks header, shape, length and checksum
 * before it writes to the target, so a rejected net leaves it unchanged. spansOf fixes the one
 * array order that reading and writing share. chooseNetwork maps a setting to a file, the built-in
 * net or none, and explains a fallback in its message.
 */
#include "eval/nnue_network.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

// Written by the build from the net file it embeds (size 0 when it has none).
extern const unsigned char NnueBuiltinBytes[];
extern const std::size_t NnueBuiltinSize;

namespace {

// The weights in file order, each array as it lies in memory (the format is little-endian,
// as every target of this engine is).
template <class Net>
auto spansOf(Net& net) {
  using Byte = std::conditional_t<std::is_const_v<Net>, const void*, void*>;
  // One array's address and length. The pointer is const when the net is, so the same list serves
  // networkBytes for reading and readNetwork for writing. Copying array by array keeps the
  // struct's alignment padding out of the file.
  struct S {
    Byte data;
    std::size_t bytes;
  };
  return std::array<S, 4>{S{net.featureWeights, sizeof net.featureWeights}, S{net.featureBias, sizeof net.featureBias},
                          S{net.outputWeights, sizeof net.outputWeights}, S{&net.outputBias, sizeof net.outputBias}};
}

std::string shapeText(std::uint32_t inputs, std::uint32_t hidden, std::uint32_t outputs) {
  return std::to_string(inputs) + "-" + std::to_string(hidden) + "x2-" + std::to_string(outputs);
}

// The word, in any case.
bool isWord(const char* path, const char* word) {
  for (;; ++path, ++word) {
    // word must be in lower case, since only path is folded. A path that ends early mismatches on
    // its zero byte, so neither string is read past its end.
    if (std::tolower(static_cast<unsigned char>(*path)) != *word) return false;
    if (*word == 0) return true;
  }
}

}  // namespace

std::uint32_t netChecksum(const unsigned char* bytes, std::size_t size) {
  std::uint32_t h = 2166136261u;
  // Unsigned arithmetic wraps modulo 2^32, which the hash relies on. The exclusive-or comes before
  // the multiplication; swapping them would reject existing files.
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

NetLoad readNetwork(const unsigned char* bytes, std::size_t size, Network& net, std::string& error) {
  if (size < sizeof(NetHeader)) {
    error = "is too short for a net file (" + std::to_string(size) + " bytes)";
    return NetLoad::Short;
  }
  // Copied out rather than cast, because the bytes may not be aligned for a NetHeader.
  NetHeader h;
  std::memcpy(&h, bytes, sizeof h);
  if (std::memcmp(h.magic, NnueMagic, sizeof NnueMagic) != 0 || h.version != NnueVersion) {
    error = "is not a Vendrake net file of version " + std::to_string(NnueVersion);
    return NetLoad::Damaged;
  }
  // Shape is checked before length, so that a net of another size is reported as the wrong shape
  // and not as a short or damaged file.
  if (h.inputs != NnueInputs || h.hidden != NnueHidden || h.outputs != 1 || h.activation != NnueScrelu ||
      h.qa != NnueQa || h.qb != NnueQb || h.scale != NnueScale) {
    error = "has the shape " + shapeText(h.inputs, h.hidden, h.outputs) + " (quantised " + std::to_string(h.qa) +
            "/" + std::to_string(h.qb) + "), this build plays " + shapeText(NnueInputs, NnueHidden, 1) +
            " (quantised " + std::to_string(NnueQa) + "/" + std::to_string(NnueQb) + ")";
    return NetLoad::WrongShape;
  }
  // For this shape the length is 128 + 394756 = 394884 bytes. The exact match also keeps the
  // checksum and the copies below inside the buffer.
  if (size != NetFileBytes) {
    error = "holds " + std::to_string(size) + " bytes where its shape needs " + std::to_string(NetFileBytes);
    return size < NetFileBytes ? NetLoad::Short : NetLoad::Damaged;
  }
  const unsigned char* payload = bytes + sizeof(NetHeader);
  if (netChecksum(payload, NetPayloadBytes) != h.checksum) {
    error = "is damaged: its weights do not match the checksum in its header";
    return NetLoad::Damaged;
  }
  // All checks have passed; from here on the target is overwritten.
  net.header = h;
  for (const auto& span : spansOf(net)) {
    std::memcpy(span.data, payload, span.bytes);
    payload += span.bytes;
  }
  return NetLoad::Ok;
}

NetLoad loadNetworkFile(const char* path, Network& net, std::string& error) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    error = "cannot be opened";
    return NetLoad::Missing;
  }
  // One byte more than a whole file, so that a longer one shows.
  std::vector<unsigned char> bytes(NetFileBytes + 1);
  const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return readNetwork(bytes.data(), size, net, error);
}

std::string networkBytes(const Network& net) {
  std::string payload;
  for (const auto& span : spansOf(net)) payload.append(static_cast<const char*>(span.data), span.bytes);
  // The training details come from the net's own header, while magic, version and checksum are set
  // anew. The shape fields are written as they stand, so they must be filled in for readNetwork to
  // accept the result.
  NetHeader h = net.header;
  std::memcpy(h.magic, NnueMagic, sizeof NnueMagic);
  h.version = NnueVersion;
  h.checksum = netChecksum(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
  return std::string(reinterpret_cast<const char*>(&h), sizeof h) + payload;
}

bool saveNetworkFile(const char* path, const Network& net) {
  const std::string bytes = networkBytes(net);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed first, even after a failed write; buffered data may only reach the disk
  // then, so a failing close counts as a failed save.
  return std::fclose(f) == 0 && ok;
}

const Network* builtinNetwork() {
  // Decoded on the first call and kept until the program ends. A failure is remembered as null
  // too, so the message is printed once.
  static const std::unique_ptr<Network> net = [] {
    if (NnueBuiltinSize == 0) return std::unique_ptr<Network>();
    auto n = std::make_unique<Network>();
    std::string error;
    if (readNetwork(NnueBuiltinBytes, NnueBuiltinSize, *n, error) != NetLoad::Ok) {
      std::fprintf(stderr, "The built-in net %s\n", error.c_str());
      return std::unique_ptr<Network>();
    }
    return n;
  }();
  return net.get();
}

std::shared_ptr<const Network> chooseNetwork(const char* path, std::string& message) {
  message.clear();
  // The built-in net lives for the whole run: a pointer that owns nothing.
  const std::shared_ptr<const Network> builtin(builtinNetwork(), [](const Network*) {});
  if (path == nullptr || *path == 0 || isWord(path, "builtin")) return builtinNetwork() ? builtin : nullptr;
  if (isWord(path, "none")) return nullptr;
  auto net = std::make_shared<Network>();
  std::string error;
  if (loadNetworkFile(path, *net, error) == NetLoad::Ok) return net;
  // The error texts have no subject, so they read on from the name: "Net file x cannot be opened:
  // the built-in net is used".
  message = "Net file " + std::string(path) + " " + error + ": " +
            (builtinNetwork() ? "the built-in net is used" : "the hand-made evaluation is used");
  return builtinNetwork() ? builtin : nullptr;
}
