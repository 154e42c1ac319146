// Block reads and decodes of real compressed tables, as a cache miss makes
// them: random blocks of the files in DIR (of the classes of MEN men with
// --men), each read into a slot of a ring as large as the default cache and
// decoded in place as far as a random byte. Prints the microseconds a read
// and a decode take (on the wall clock: run it on a core of its own), a
// decode straight after the same one (the block and the file's table in the
// processor's caches), and the bytes read and decoded.
//
//   egtb_block_speed [--men MEN] DIR [blocks]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "egtb/compressed.h"

namespace {

struct TableFile {
  std::FILE* file;
  std::unique_ptr<TbCompressedFile> context;
};

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int men = 0;
  if (argc > 2 && std::string(argv[1]) == "--men") {
    men = std::atoi(argv[2]);
    argv += 2, argc -= 2;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: egtb_block_speed [--men MEN] DIR [blocks]\n");
    return 2;
  }
  const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 100000;
  std::vector<TableFile> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
    const std::string name = entry.path().filename().string();
    const auto dot = name.find('.');
    if (name.size() < 4 || name.substr(name.size() - 4) != ".emd" || (men && dot != static_cast<std::size_t>(men)))
      continue;
    TableFile t{std::fopen(entry.path().string().c_str(), "rb"), nullptr};
    if (!t.file) continue;
    std::setvbuf(t.file, nullptr, _IONBF, 0);
    if (tbOpenCompressed(t.context, t.file) != 0 || t.context->blockCount == 0) {
      std::fclose(t.file);
      continue;
    }
    files.push_back(std::move(t));
  }
  std::unique_ptr<TbDecoder> decoder;
  if (files.empty() || count <= 0 || tbCreateDecoder(decoder) != 0) {
    std::fprintf(stderr, "no compressed tables%s in %s\n", men ? " of those classes" : "", argv[1]);
    return 1;
  }
  // A ring of 8 MB of slots: the cache's default, so slots are as cold as a miss finds them.
  constexpr std::size_t SlotBytes = TbDecodeBlockSize + TbOutputSlack, Slots = 8 * 1048576 / SlotBytes;
  std::vector<std::uint8_t> ring(Slots * SlotBytes);
  struct Job {
    const TableFile* table;
    unsigned block;
    int until;
  };
  std::vector<Job> jobs;
  std::mt19937 rng(12345);
  for (long i = 0; i < count; ++i) {
    const TableFile& t = files[rng() % files.size()];
    const auto block = static_cast<unsigned>(rng() % static_cast<unsigned>(t.context->blockCount));
    jobs.push_back({&t, block, 1 + static_cast<int>(rng() % static_cast<unsigned>(tbBlockLength(*t.context, block)))});
  }
  // One read and decode as a miss makes them: the bytes decoded, or -1 on a failure.
  Clock::duration read{}, decode{}, again{}, unused{};
  double packed = 0, decoded = 0;
  auto miss = [&](const Job& job, std::uint8_t* slot, Clock::duration& readTime, Clock::duration& decodeTime) {
    const TbCompressedFile& context = *job.table->context;
    TbBlockProgress progress;
    const Clock::time_point start = Clock::now();
    tbPrefetchBlock(context, job.block);
    if (tbReadBlockInPlace(context, job.table->file, job.block, slot, progress) != 0) return -1;
    const Clock::time_point got = Clock::now();
    if (tbDecodeInPlace(*decoder, context, job.block, slot, progress, job.until) != 0) return -1;
    readTime += got - start;
    decodeTime += Clock::now() - got;
    return static_cast<int>(progress.decoded);
  };
  auto failed = [] {
    std::fprintf(stderr, "a block could not be read or decoded\n");
    return 1;
  };
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const int bytes = miss(jobs[i], &ring[i % Slots * SlotBytes], read, decode);
    if (bytes < 0) return failed();
    decoded += bytes;
    const std::uint32_t* offsets = jobs[i].table->context->blockOffsets.get();
    packed += offsets[jobs[i].block + 1] - offsets[jobs[i].block];
  }
  // Each block once more straight after a first time: its bytes and table now in the processor's caches.
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::uint8_t* slot = &ring[i % Slots * SlotBytes];
    if (miss(jobs[i], slot, unused, unused) < 0 || miss(jobs[i], slot, unused, again) < 0) return failed();
  }
  const double n = static_cast<double>(count);
  std::printf("%zu files, %ld blocks: read %.2f us, decode %.2f us (again %.2f us); %.0f bytes read, %.0f decoded\n",
              files.size(), count, microseconds(read) / n, microseconds(decode) / n, microseconds(again) / n,
              packed / n, decoded / n);
  return 0;
}
