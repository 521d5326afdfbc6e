#include "render3d/thread_pool.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/system.h"
#include "base/word_wait.h"
#include "base/console.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define POOL_PAUSE() _mm_pause()
#else
#define POOL_PAUSE() ((void)0)
#endif

namespace {

// One batch at a time. `work` packs the batch number, its task count and the next task number
// into one word, so a worker claims a task of the batch it read the task and context for, or
// nothing: a claim can only succeed while that batch is unfinished, and the caller changes the
// task and context only after it has finished. Workers sleep on `generation`, woken by the
// caller and by each other. Everything is plain atomics in static storage, so the detached
// workers touch nothing destroyed at exit.
constexpr int COUNT_BITS = 20;
constexpr uint64_t COUNT_MASK = (uint64_t{1} << COUNT_BITS) - 1;
std::atomic<uint64_t> work{0};
std::atomic<uint32_t> generation{0};
std::atomic<int32_t> done{0};
std::atomic<PoolTask> batch_task{nullptr};
std::atomic<void*> batch_context{nullptr};
std::atomic<int32_t> sleepers{0};
std::atomic<int32_t> to_wake{0};  // how many more sleeping workers the chain of wake-ups wakes
int thread_count = 1;     // threads taking part, the caller included
int workers_started = 0;  // never stopped; with a smaller count they may still take tasks

// A worker woken (by pool_wake or a batch) spins this long for a batch before it sleeps again:
// pool_wake comes shortly before its batch, so that the wake-up overlaps the caller's set-up.
// After a batch a worker sleeps at once: a frame has about one batch, and the next comes a
// frame's serial work later (50 to 250 us headless), so spinning for it would cost a core per
// worker for little gain; the caller wakes the workers ahead of each batch instead.
constexpr auto WAKE_SPIN_TIME = std::chrono::microseconds(20);
bool last_paced = false;  // what the latest batch found: pool_wake then wakes nobody

// A flow paced by a clock (the real-time retrace) leaves the pool idle for most of every frame:
// waking the workers for each batch and letting them spin afterwards then costs processor time
// and gains nothing, as the frame is done long before the retrace anyway. So the caller counts
// the pauses between batches: after PACED_GAPS pauses of at least LONG_GAP within PACED_WINDOW,
// batches run on the calling thread alone, until the batches come close together again
// (headless, or a fast-forward). Results are the same bytes either way.
using Clock = std::chrono::steady_clock;
constexpr auto LONG_GAP = std::chrono::milliseconds(2);
constexpr auto PACED_WINDOW = std::chrono::milliseconds(100);
constexpr int PACED_GAPS = 3;
Clock::time_point last_batch_end{};
Clock::time_point long_gaps[PACED_GAPS]{};  // the latest pauses' ends, a ring
int long_gap_next = 0;

// Called at the start of a batch of the caller's: whether the flow is paced.
bool flow_paced() {
  const Clock::time_point now = Clock::now();
  if (now - last_batch_end >= LONG_GAP) {
    long_gaps[long_gap_next] = now;
    long_gap_next = (long_gap_next + 1) % PACED_GAPS;
  }
  // The oldest of the ring: zero until PACED_GAPS pauses were seen.
  const Clock::time_point oldest = long_gaps[long_gap_next];
  return oldest != Clock::time_point{} && now - oldest <= PACED_WINDOW;
}

void take_tasks() {
  uint64_t w = work.load(std::memory_order_acquire);
  for (;;) {
    const uint64_t count = (w >> COUNT_BITS) & COUNT_MASK;
    const uint64_t i = w & COUNT_MASK;
    if (i >= count) return;
    const PoolTask task = batch_task.load(std::memory_order_relaxed);
    void* context = batch_context.load(std::memory_order_relaxed);
    if (!work.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    task(context, int32_t(i));
    done.fetch_add(1, std::memory_order_acq_rel);
    w = work.load(std::memory_order_acquire);
  }
}

void worker() {
  uint32_t seen = generation.load(std::memory_order_acquire);
  for (;;) {
    auto spin_until = std::chrono::steady_clock::time_point{};  // none after a batch
    int spins = 0;
    while (generation.load(std::memory_order_acquire) == seen) {
      POOL_PAUSE();
      if (++spins < 16) continue;
      spins = 0;
      if (std::chrono::steady_clock::now() < spin_until) continue;
      sleepers.fetch_add(1, std::memory_order_seq_cst);
      word_wait(generation, seen);
      spin_until = std::chrono::steady_clock::now() + WAKE_SPIN_TIME;
      // The caller wakes one worker and each woken worker two more while more are wanted: the
      // caller pays for one wake-up, and the last worker is up after a few steps, not seven.
      sleepers.fetch_sub(1, std::memory_order_seq_cst);
      for (int k = 0; k < 2; ++k)
        if (sleepers.load(std::memory_order_seq_cst) > 0 && to_wake.fetch_sub(1, std::memory_order_seq_cst) > 1)
          word_notify_one(generation);
    }
    seen = generation.load(std::memory_order_acquire);
    take_tasks();
  }
}

}  // namespace

int default_thread_count() {
  const int cores = usable_cores();
  return cores < 8 ? cores : 8;
}

void pool_start(int threads) {
  if (threads < 1) threads = 1;
  if (threads > MAX_POOL_THREADS) threads = MAX_POOL_THREADS;
  for (; workers_started < threads - 1; ++workers_started) {
    try {
      std::thread(worker).detach();
    } catch (const std::exception&) {
      console_error("cannot start " + std::to_string(threads) + " threads");
      std::exit(2);
    }
  }
  thread_count = threads;
}

int pool_threads() { return thread_count; }

namespace {
// Starts a chain of wake-ups for this many sleeping workers at most.
void wake_workers(int32_t workers) {
  if (workers > thread_count - 1) workers = thread_count - 1;
  to_wake.store(workers, std::memory_order_seq_cst);
  generation.fetch_add(1, std::memory_order_seq_cst);
  if (workers > 0 && sleepers.load(std::memory_order_seq_cst) > 0) word_notify_one(generation);
}
}  // namespace

void pool_wake(int threads) {
  if (thread_count == 1 || last_paced) return;
  wake_workers(threads - 1);
}

void pool_run(int32_t count, PoolTask task, void* context) {
  if (count <= 0) return;
  if (thread_count == 1) {
    for (int32_t i = 0; i < count; ++i) task(context, i);
    return;
  }
  last_paced = flow_paced();
  if (last_paced || count == 1) {
    for (int32_t i = 0; i < count; ++i) task(context, i);
    last_batch_end = Clock::now();
    return;
  }
  if (uint64_t(count) > COUNT_MASK) {
    console_error("a batch of " + std::to_string(count) + " tasks is too large");
    std::exit(2);
  }
  static uint64_t batch = 0;
  ++batch;
  batch_task.store(task, std::memory_order_relaxed);
  batch_context.store(context, std::memory_order_relaxed);
  done.store(0, std::memory_order_relaxed);
  work.store((batch << (2 * COUNT_BITS)) | (uint64_t(count) << COUNT_BITS), std::memory_order_release);
  wake_workers(count - 1);
  take_tasks();
  while (done.load(std::memory_order_acquire) < count) POOL_PAUSE();
  last_batch_end = Clock::now();
}
