// The flow and the sync context. In a real-time run the music raises its rows on a thread of
// its own, at any moment of the flow's work; what keeps such a run exact and replayable:
// - one unit lock: a row's status and its sync commands (with their uploads, key reads and trace
//   lines) are one unit, and so is each of the flow's events at the seam (a status read, an
//   upload, a present with its colour table and its trace line);
// - the words the sync commands write and the flow reads (the second object's depth, the two
//   effect flags, the quit request) are read through flow_read, and a real-time trace records
//   every read that returns something other than the flow's previous read, so that a replay
//   gives each read what the run saw.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

std::recursive_mutex& sync_unit_mutex();

// The calling thread raises sync commands while one lives (a row of the music, or the replay
// raising a recorded command); their trace lines are the sync context's, not the flow's.
struct SyncContext {
  SyncContext();
  ~SyncContext();
  SyncContext(const SyncContext&) = delete;
  SyncContext& operator=(const SyncContext&) = delete;
};
bool in_sync_context();

// One event of the flow: holds the unit lock. In a replay the seam's before_event first raises
// the sync commands the trace has before the flow's next line (replay_seam.h).
class FlowEvent {
 public:
  FlowEvent();
  FlowEvent(const FlowEvent&) = delete;
  FlowEvent& operator=(const FlowEvent&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

enum SharedWord { WORD_DISTANCE, WORD_FLAG_1, WORD_FLAG_2, WORD_QUIT, SHARED_WORDS };
// The word an R line names ("distance", "flag1", "flag2", "quit"); false for an unknown name.
bool shared_word_of(const char* name, SharedWord& which);
// Which atomic each word is (the start-up registers them); reads of other atomics are plain.
void shared_word_register(SharedWord which, std::atomic<int32_t>* word);

// How the flow's reads go from now on, the flow's view of each word taken from memory now:
// plain loads (headless, a fast-forward, no trace), recorded (a real-time run with a trace: a
// line "R" first, then "R word value n" for the n-th read since the flow's last line, counted
// from 0, when it differs from the flow's previous read or write) or replayed (each read gets
// the value of its R line, or else the flow's previous one; where the trace has no "R" line
// here, the reads are plain: rows were raised only inside the flow's own calls).
enum class WordReads { plain, recorded, replayed };
void shared_words_live(WordReads mode);

// A read of a word by the flow (the scenes, the render).
int32_t flow_read(const std::atomic<int32_t>& word);
// Whether the flow's reads of this word are recorded for a trace or replayed from one: a word the
// sync commands write, in a real-time traced run or a replay.
bool flow_reads_traced(const std::atomic<int32_t>& word);
// The flow's read-and-write of a word: the write happens when the value read is expected;
// otherwise expected becomes the value read.
bool flow_compare_exchange(std::atomic<int32_t>& word, int32_t& expected, int32_t desired);

// The flow wrote a trace line (the read counts start again); trace_line calls it.
void flow_line_written();
