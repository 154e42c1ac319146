#pragma once
// A fixed set of worker threads that runs the numbered tasks of jobs; several
// callers may hand in jobs at once, each waits for its own.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct GenJob {
  const std::function<void(std::size_t)>* task = nullptr;
  long priority = 0;  // the highest is served first
  std::size_t count = 0;
  std::size_t next = 0;  // first task not yet taken
  std::size_t done = 0;
};

struct GenPool {
  explicit GenPool(unsigned threads);
  ~GenPool();
  GenPool(const GenPool&) = delete;
  GenPool& operator=(const GenPool&) = delete;

  std::mutex lock;
  std::condition_variable work;
  std::condition_variable finished;
  std::deque<GenJob*> jobs;
  bool stopping = false;
  std::vector<std::thread> threads;
};

// Where a class's tasks run: on `pool` with `priority` (jobs of the highest
// priority first, in the order given), or with no pool on the calling thread.
struct GenWorkers {
  GenPool* pool = nullptr;
  long priority = 0;
  std::atomic<int>* step = nullptr;  // where the generator shows how far it is (see GenStep), for progress lines
};

// Steps of generating a class: placing the men, the first look at every
// position, then ply level n as GenStepLevels + n, then writing the bytes.
enum GenStep : int { GenStepPlacing = 0, GenStepStarting = 1, GenStepFinishing = 2, GenStepLevels = 3 };

// Runs task(0) .. task(count - 1) and returns when all are done.
void genRunTasks(const GenWorkers& workers, std::size_t count, const std::function<void(std::size_t)>& task);

// `size` items split into `count` tasks of about equal size for the pool:
// chunk k covers begin(k) .. begin(k + 1) - 1.
struct GenChunks {
  std::size_t size;
  std::size_t count;
  std::size_t begin(std::size_t k) const { return size * k / count; }
};
GenChunks genChunks(std::size_t size, const GenWorkers& workers);
