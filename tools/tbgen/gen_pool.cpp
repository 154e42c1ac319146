/*
 * Serves the tasks of several jobs from one set of threads, one task at a time, choosing the job
 * anew for each task. The caller of genRunTasks queues a job that lives on its own stack and
 * sleeps until the job's last task has ended. Queue and counters are touched only under the pool's
 * lock, which is released while a task runs.
 */
#include "gen_pool.h"

#include <algorithm>

static void runWorker(GenPool& pool) {
  std::unique_lock<std::mutex> guard(pool.lock);
  for (;;) {
    pool.work.wait(guard, [&] { return pool.stopping || !pool.jobs.empty(); });
    if (pool.jobs.empty()) return;
    auto chosen = pool.jobs.begin();
    for (auto j = pool.jobs.begin(); j != pool.jobs.end(); ++j) {
      if ((*j)->priority > (*chosen)->priority) chosen = j;
    }
    GenJob* job = *chosen;
    std::size_t k = job->next++;
    // The job leaves the queue when its last task is taken, though tasks may still be running;
    // `done`, not `next`, tells the caller when to return.
    if (job->next == job->count) pool.jobs.erase(chosen);
    guard.unlock();
    (*job->task)(k);
    guard.lock();
    if (++job->done == job->count) pool.finished.notify_all();
  }
}

GenPool::GenPool(unsigned count) {
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(runWorker, std::ref(*this));
}

GenPool::~GenPool() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  work.notify_all();
  for (std::thread& t : threads) t.join();
}

void genRunTasks(const GenWorkers& workers, std::size_t count, const std::function<void(std::size_t)>& task) {
  GenPool* pool = workers.pool;
  if (!pool || pool->threads.empty() || count <= 1) {
    for (std::size_t k = 0; k < count; ++k) task(k);
    return;
  }
  GenJob job;
  job.task = &task;
  job.count = count;
  job.priority = workers.priority;
  std::unique_lock<std::mutex> guard(pool->lock);
  pool->jobs.push_back(&job);
  pool->work.notify_all();
  pool->finished.wait(guard, [&] { return job.done == job.count; });
}

GenChunks genChunks(std::size_t size, const GenWorkers& workers) {
  // Enough chunks per thread that uneven ones even out; none smaller than a few thousand items.
  std::size_t threads = workers.pool ? std::max<std::size_t>(1, workers.pool->threads.size()) : 1;
  // With 8 threads, 1000000 items give min(128, 244) = 128 chunks; 5000 items, or none, give one.
  std::size_t count = std::min<std::size_t>(threads * 16, std::max<std::size_t>(1, size / 4096));
  return {size, count};
}
