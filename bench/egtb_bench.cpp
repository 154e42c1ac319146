// Tablebase probing with a warm cache and with a 1 MB cache over a 4-man
// table, plain and compressed; block decoding and writing throughput.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"
#include "egtb/compressed.h"
#include "egtb/tablebases.h"
#include "egtb/writer.h"

namespace {

// Times probes, block decoding and table writing on made-up KQKR data, so its speeds carry meaning
// but its scores do not. tables() builds the data on first use: two byte tables, saved plain and
// compressed in a temporary directory, and 4096 random positions. probeBench and decodeBench share
// that instance, while writeBench generates its own input.
constexpr std::uint32_t KqkrSizes[2] = {1563735, 1649196};

// Distance-to-mate-like bytes: runs of a few common values.
std::vector<std::uint8_t> dtmLike(std::uint32_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> b(size);
  for (std::uint32_t i = 0; i < size;) {
    std::uint32_t run = 1 + rng() % 48;
    // About a quarter of the runs are zeros; the others split evenly between 100 to 126 and 144 to
    // 170 (0x90 plus 0 to 26).
    std::uint8_t v = rng() % 4 == 0 ? 0 : static_cast<std::uint8_t>(rng() % 2 ? 100 + rng() % 27 : 0x90 + rng() % 27);
    for (std::uint32_t k = 0; k < run && i < size; ++k) b[i++] = v;
  }
  return b;
}

struct Tables {
  std::string plain, packed;
  std::vector<Position> positions;
  std::vector<std::uint8_t> packedWhite;

  Tables() {
    std::string base = (std::filesystem::temp_directory_path() / "vdtbbenchXXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable copy with a terminating null.
    std::vector<char> buffer(base.begin(), base.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return;
    plain = std::string(buffer.data()) + "/plain";
    packed = std::string(buffer.data()) + "/packed";
    std::filesystem::create_directory(plain);
    std::filesystem::create_directory(packed);
    for (int side = 0; side < 2; ++side) {
      // Seeds 7 and 8 give the tables different contents. writeBench reuses size 0 and seed 7, so
      // it compresses the same bytes as the first table.
      std::vector<std::uint8_t> data = dtmLike(KqkrSizes[side], 7 + side);
      const char* ext = side ? "nbb" : "nbw";
      if (std::FILE* f = std::fopen((plain + "/kqkr." + ext).c_str(), "wb")) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
      }
      tbWriteCompressedFile((packed + "/kqkr." + ext + ".emd").c_str(), data.data(), data.size());
      if (side == 0) tbWriteCompressed(data.data(), data.size(), packedWhite);
    }
    std::mt19937 rng(99);
    while (positions.size() < 4096) {
      unsigned sq[4];
      for (unsigned& s : sq) s = rng() % 64;
      // Draws with two pieces on one square are dropped, as are boards that setFromFen rejects, so
      // the loop may take more than 4096 rounds.
      if (sq[0] == sq[1] || sq[0] == sq[2] || sq[0] == sq[3] || sq[1] == sq[2] || sq[1] == sq[3] || sq[2] == sq[3])
        continue;
      char board[64];
      std::fill(board, board + 64, '.');
      board[sq[0]] = 'K', board[sq[1]] = 'k', board[sq[2]] = rng() % 2 ? 'Q' : 'q';
      board[sq[3]] = board[sq[2]] == 'Q' ? 'r' : 'R';
      std::string fen = fenPlacement(board);
      fen += rng() % 2 ? " w - -" : " b - -";
      Position p;
      if (setFromFen(p, fen.c_str()) == 0) positions.push_back(p);
    }
  }
  ~Tables() {
    std::error_code ignored;
    // The parent is the directory mkdtemp made, so both subdirectories go with it; this overload
    // reports a failed removal without throwing.
    if (!plain.empty()) std::filesystem::remove_all(std::filesystem::path(plain).parent_path(), ignored);
  }
};

Tables& tables() {
  static Tables t;
  return t;
}

void probeBench(benchmark::State& state, bool compressed, unsigned megabytes, bool warm) {
  Tables& t = tables();
  std::unique_ptr<Tablebases> tb(new Tablebases((compressed ? t.packed : t.plain).c_str(), megabytes));
  int score = 0;
  if (warm)
    for (const Position& p : t.positions) tb->probe(p, score);
  std::size_t found = 0;
  // This untimed pass runs in the unwarmed cases too. With no hits at all, the loop below would
  // time only failed lookups.
  for (const Position& p : t.positions) found += tb->probe(p, score);
  if (found == 0) state.SkipWithError("no position found");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tb->probe(t.positions[i], score));
    i = (i + 1) % t.positions.size();
  }
  state.counters["probes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The two tables are 3212931 bytes together unpacked: 16 MB exceeds that, and 1 MB is less than a
// third of it.
BENCHMARK_CAPTURE(probeBench, plain_warm, false, 16, true);
BENCHMARK_CAPTURE(probeBench, compressed_warm, true, 16, true);
BENCHMARK_CAPTURE(probeBench, plain_cache_1mb, false, 1, false);
BENCHMARK_CAPTURE(probeBench, compressed_cache_1mb, true, 1, false);

void decodeBench(benchmark::State& state) {
  Tables& t = tables();
  std::FILE* f = std::tmpfile();
  std::fwrite(t.packedWhite.data(), 1, t.packedWhite.size(), f);
  // The stream was just written, so it must be repositioned before it can be read from the start.
  std::rewind(f);
  std::unique_ptr<TbCompressedFile> context;
  std::unique_ptr<TbDecoder> decoder;
  if (tbOpenCompressed(context, f) != 0 || tbCreateDecoder(decoder) != 0) {
    state.SkipWithError("cannot open the table");
    std::fclose(f);
    return;
  }
  std::vector<std::uint8_t> slot(TbDecodeBlockSize + TbOutputSlack);
  std::int64_t bytes = 0;
  for (auto _ : state)
    for (int b = 0; b < context->blockCount; ++b) {
      tbDecodeBlock(*decoder, *context, f, static_cast<unsigned>(b), slot.data());
      bytes += tbBlockLength(*context, static_cast<unsigned>(b));
    }
  state.SetBytesProcessed(bytes);
  std::fclose(f);
}
BENCHMARK(decodeBench)->Unit(benchmark::kMillisecond);

void writeBench(benchmark::State& state) {
  std::vector<std::uint8_t> data = dtmLike(KqkrSizes[0], 7), out;
  for (auto _ : state) tbWriteCompressed(data.data(), data.size(), out);
  // The rate counts uncompressed input, 1563735 bytes for each iteration, whatever the output's
  // size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(writeBench)->Unit(benchmark::kMillisecond);

}  // namespace
