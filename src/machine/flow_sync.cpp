#include "machine/flow_sync.h"

#include <cstring>

#include "machine/replay_seam.h"
#include "machine/trace.h"

namespace {
std::recursive_mutex unit_mutex;
thread_local int sync_depth = 0;
// The words' state belongs to the thread that made the reads live (the flow).
thread_local bool flow_thread = false;

constexpr const char* word_names[SHARED_WORDS] = {"distance", "flag1", "flag2", "quit"};
std::atomic<std::atomic<int32_t>*> registered[SHARED_WORDS] = {};
std::atomic<WordReads> mode{WordReads::plain};
int32_t known[SHARED_WORDS] = {};
int counts[SHARED_WORDS] = {};

int word_index(const std::atomic<int32_t>* word) {
  for (int i = 0; i < SHARED_WORDS; ++i)
    if (registered[i].load(std::memory_order_relaxed) == word) return i;
  return -1;
}

void reset_counts() {
  for (int& c : counts) c = 0;
}

// A recorded read that saw value: its R line when it differs from the flow's view.
void record_read(int i, int32_t value) {
  if (value != known[i]) {
    known[i] = value;
    trace_line("R %s %d %d", word_names[i], value, counts[i]);
    reset_counts();
    return;
  }
  ++counts[i];
}

// A replayed read: the value the trace's next line records when it is this read (the commands
// the trace has before it raised first), else what the flow read before; never memory, where a
// command may stand that the run raised only after this read.
int32_t replay_read(int i) {
  int32_t value = 0;
  if (replay_seam().read && replay_seam().read(SharedWord(i), counts[i], value)) {
    known[i] = value;
    reset_counts();
    return value;
  }
  ++counts[i];
  return known[i];
}
}  // namespace

std::recursive_mutex& sync_unit_mutex() { return unit_mutex; }

SyncContext::SyncContext() { ++sync_depth; }
SyncContext::~SyncContext() { --sync_depth; }
bool in_sync_context() { return sync_depth > 0; }

FlowEvent::FlowEvent() : lock_(unit_mutex) {
  if (replay_seam().before_event && !in_sync_context()) replay_seam().before_event();
}

bool shared_word_of(const char* name, SharedWord& which) {
  for (int i = 0; i < SHARED_WORDS; ++i)
    if (std::strcmp(name, word_names[i]) == 0) {
      which = SharedWord(i);
      return true;
    }
  return false;
}

void shared_word_register(SharedWord which, std::atomic<int32_t>* word) { registered[which].store(word); }

void shared_words_live(WordReads m) {
  std::lock_guard<std::recursive_mutex> lock(unit_mutex);
  flow_thread = true;
  // A replay follows the reads only where its trace recorded them.
  if (m == WordReads::replayed && !(replay_seam().reads_recorded && replay_seam().reads_recorded())) m = WordReads::plain;
  if (m == WordReads::recorded) trace_line("R");
  mode = m;
  for (int i = 0; i < SHARED_WORDS; ++i) {
    const std::atomic<int32_t>* word = registered[i].load();
    known[i] = word ? word->load(std::memory_order_relaxed) : 0;
  }
  reset_counts();
}

bool flow_reads_traced(const std::atomic<int32_t>& word) {
  return mode.load(std::memory_order_relaxed) != WordReads::plain && word_index(&word) >= 0;
}

int32_t flow_read(const std::atomic<int32_t>& word) {
  const WordReads m = mode.load(std::memory_order_relaxed);
  if (m == WordReads::plain || !flow_thread) return word.load(std::memory_order_relaxed);
  const int i = word_index(&word);
  if (i < 0) return word.load(std::memory_order_relaxed);
  std::lock_guard<std::recursive_mutex> lock(unit_mutex);
  if (m == WordReads::replayed) return replay_read(i);
  const int32_t value = word.load(std::memory_order_relaxed);
  record_read(i, value);
  return value;
}

bool flow_compare_exchange(std::atomic<int32_t>& word, int32_t& expected, int32_t desired) {
  const WordReads m = mode.load(std::memory_order_relaxed);
  const int i = m == WordReads::plain || !flow_thread ? -1 : word_index(&word);
  if (i < 0) return word.compare_exchange_strong(expected, desired, std::memory_order_relaxed);
  std::lock_guard<std::recursive_mutex> lock(unit_mutex);
  if (m == WordReads::replayed) {
    const int32_t value = replay_read(i);
    if (value != expected) {
      expected = value;
      return false;
    }
    word.store(desired, std::memory_order_relaxed);
    known[i] = desired;
    return true;
  }
  const int32_t wanted = expected;
  const bool done = word.compare_exchange_strong(expected, desired, std::memory_order_relaxed);
  record_read(i, done ? wanted : expected);
  if (done) known[i] = desired;
  return done;
}

void flow_line_written() {
  if (flow_thread && !in_sync_context() && mode != WordReads::plain) reset_counts();
}
