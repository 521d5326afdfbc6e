// A small fixed pool of worker threads for the frame work: started once, then each call hands
// one batch of numbered tasks to the workers and the calling thread, and returns when all are done.
#pragma once
#include <cstdint>

inline constexpr int MAX_POOL_THREADS = 64;

// The cores this process may run on, at most 8: the default of --threads.
int default_thread_count();

// Makes batches use this many threads in all, the caller included (1: every batch runs on the
// calling thread), starting workers as needed; workers are started once and never stopped.
// Call it between frames, never during a batch. Fatal (a clear message and exit status 2) when
// threads cannot be started.
void pool_start(int threads);

// Threads taking part in a batch, the caller included; 1 until pool_start.
int pool_threads();

// Wakes sleeping workers ahead of a batch of this many threads (the caller included) that is
// about to come, so that they are spinning, not asleep, when it does: the caller's work until
// then hides their wake-up time. A worker that finds no batch within a short time sleeps
// again. Does nothing with one thread or when the flow is paced by a clock.
void pool_wake(int threads);

// Runs task(context, i) for i = 0 .. count-1, spread over the pool, and returns when every call
// has returned. Tasks of one batch must touch disjoint data. Not reentrant.
using PoolTask = void (*)(void* context, int32_t index);
void pool_run(int32_t count, PoolTask task, void* context);

// The same with a lambda or other callable taking the task index.
template <typename F>
void pool_for(int32_t count, F&& f) {
  pool_run(count, [](void* c, int32_t i) { (*static_cast<F*>(c))(i); }, &f);
}
