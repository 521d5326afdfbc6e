// The trace is read as it is followed, one segment at a time: the lines between two of the
// flow's yields (a retrace wait, T, or a music status read, S). The flow's own lines of a
// segment must come out exactly. A sync command (a C line with the L and K lines it causes) is
// raised where the trace has it: before the flow's next line (at the start of the flow's event
// that writes it), or, after the segment's last flow line, in the yield that ends it, as a
// headless run or the page raises them. The values a real-time run's flow read of the words the
// commands write come from its R lines. A jump (F) is asked for at the checkpoint where the run
// made it; its fast-forward and that of a start point (A) run on the module, as in the run.
#include "player/replay.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "base/console.h"
#include "machine/flow_sync.h"
#include "machine/keyboard.h"
#include "machine/program_end.h"
#include "base/quoted.h"
#include "base/regular_input.h"
#include "machine/replay_seam.h"
#include "machine/running_scene.h"
#include "machine/trace.h"
#include "machine/viewer.h"
#include "player/player_internal.h"

namespace {

// No line of a trace is longer; no run writes more lines between two yields.
constexpr size_t MAX_LINE = 255;
constexpr size_t MAX_SEGMENT_LINES = 1000000;

struct Line {
  size_t number = 0;   // from 1
  std::string text;
};

struct Group {         // one sync command: its C line and the lines sync_callback then writes
  int command = 0;
  int key = -1;        // the key it read (K line), -1 none
  std::vector<Line> lines;
};

struct FlowLine {
  Line line;
  std::vector<Group> before;   // commands the run raised just before this line's event
};

struct Segment {
  std::vector<FlowLine> flow;
  std::vector<Group> tail;     // commands after the last flow line: raised in the yield
  Line boundary;               // the T or S line that ends it
  bool has_boundary = false;
};

FILE* trace = nullptr;
std::string trace_path;
size_t lines_read = 0;
bool at_end = false;           // the whole trace has been read
std::string pending;           // a line read ahead (a C line's possible L or K)
bool has_pending = false;

Segment segment;               // the segment whose lines come now
size_t flow_done = 0;          // of its flow lines, those already matched
bool raised_before = false;    // the commands before flow line flow_done have been raised
bool boundary_next = false;    // the yield has run: its T or S line comes next
const Group* raising = nullptr;
size_t raised_lines = 0;
size_t matched = 0, frames = 0, palettes = 0, reads = 0, jumps = 0;
std::string start_point = "-", end_point = "-";
int scene_count = 0;            // the F lines' scenes are 1..scene_count

[[noreturn]] void difference(size_t number, const std::string& expected, const std::string& got) {
  console_error("replay: line " + std::to_string(number) + " differs: the trace has " + quoted(expected) +
                ", the replay wrote " + quoted(got));
  _exit(1);
}

// Reading a whole trace for replay_check: what cannot be followed is thrown, not the end.
struct Unfollowable {
  std::string message;
};
bool checking = false;

// The trace cannot be followed (status 2, as for a trace that cannot be read at all).
[[noreturn]] void cannot_follow(size_t number, const std::string& why) {
  if (checking) throw Unfollowable{"line " + std::to_string(number) + ": " + why};
  console_error("replay: \"" + trace_path + "\" line " + std::to_string(number) + ": " + why);
  _exit(2);
}

// The next line of the file; false at its end. Lines are bounded; a line cut by the end of the
// file counts as a line.
bool read_line(std::string& line) {
  if (has_pending) {
    has_pending = false;
    line = std::move(pending);
    return true;
  }
  if (at_end) return false;
  line.clear();
  for (;;) {
    const int c = std::fgetc(trace);
    if (c == EOF) {
      if (std::ferror(trace)) cannot_follow(lines_read + 1, std::string("cannot be read: ") + std::strerror(errno));
      at_end = true;
      if (line.empty()) return false;
      break;
    }
    if (c == '\n') break;
    if (line.size() >= MAX_LINE) cannot_follow(lines_read + 1, "longer than " + std::to_string(MAX_LINE) +
                                                                   " characters: " + quoted(line) + "; not a trace line");
    line += char(c);
  }
  ++lines_read;
  return true;
}

void unread_line(std::string line) {
  pending = std::move(line);
  has_pending = true;
}

// A jump's line: "F scene pos row" (scene 1..21), "F t NS" (a time of the music, ns) or "F r N"
// (the frame of retrace N, from 1); false for anything else.
bool seek_of(const std::string& l, SeekTarget& target) {
  int scene = 0, position = 0, row = 0, n = 0;
  long long value = 0;
  char kind = 0, tail = 0;
  if (std::sscanf(l.c_str(), "F %d %d %d%c", &scene, &position, &row, &tail) == 3) {
    target = {SeekKind::scene, scene};
    return scene >= 1 && scene <= scene_count;
  }
  // Digits only after the kind: no sign, no spaces, at most 16 of them.
  if (l.size() < 5 || l.size() > 20 || std::sscanf(l.c_str(), "F %c %lld%n", &kind, &value, &n) != 2 ||
      size_t(n) != l.size() || l[1] != ' ' || l[3] != ' ' || l[4] < '0' || l[4] > '9')
    return false;
  if (kind == 't') target = {SeekKind::time, value};
  else if (kind == 'r' && value >= 1) target = {SeekKind::retrace, value};
  else return false;
  return true;
}

// The numbers a line of kind letter holds, checked; the line's own kind is line[0].
bool well_formed(const std::string& l) {
  if (l.empty() || std::strchr("TSCKJLBPVGXERFA", l[0]) == nullptr || (l.size() > 1 && l[1] != ' ')) return false;
  char word[16];
  unsigned a = 0, b = 0;
  int n = 0, i = 0, j = 0;
  char tail = 0;
  switch (l[0]) {
    case 'G': case 'X': case 'B': return l.size() == 1;
    case 'T': return std::sscanf(l.c_str(), "T %d%c", &i, &tail) == 1;
    case 'C': case 'K': case 'J': case 'E': return std::sscanf(l.c_str() + 1, " %d%c", &i, &tail) == 1;
    case 'S': return std::sscanf(l.c_str(), "S %d %d%c", &i, &j, &tail) == 2;
    case 'L': case 'V': return std::sscanf(l.c_str() + 1, " %8x%n", &a, &n) == 1 && n == 9 && l.size() == 10;
    case 'P': return std::sscanf(l.c_str(), "P %8x %8x%n", &a, &b, &n) == 2 && n == 19 && l.size() == 19;
    case 'F': {
      SeekTarget target;
      return seek_of(l, target);
    }
    case 'R': {
      if (l.size() == 1) return true;
      SharedWord which;
      return std::sscanf(l.c_str(), "R %15s %d %d%c", word, &i, &j, &tail) == 3 && shared_word_of(word, which) &&
             j >= 0;
    }
    case 'A': {
      char start[32], end[32];
      return std::sscanf(l.c_str(), "A %31s %31s%c", start, end, &tail) == 2;
    }
  }
  return false;
}

// Reads the next segment of the trace. At the end of the file the segment has no boundary.
void read_segment() {
  segment = Segment{};
  flow_done = 0;
  raised_before = false;
  std::vector<Group> groups;
  std::string l;
  size_t count = 0;
  while (read_line(l)) {
    const size_t number = lines_read;
    if (++count > MAX_SEGMENT_LINES)
      cannot_follow(number, "more than " + std::to_string(MAX_SEGMENT_LINES) +
                                " lines without a retrace wait (T) or status read (S)");
    if (!well_formed(l)) cannot_follow(number, "not a trace line: " + quoted(l));
    if (l[0] == 'C') {
      Group g;
      g.command = std::atoi(l.c_str() + 1);
      g.lines.push_back({number, l});
      std::string next;
      if ((g.command == 1 || g.command == 2) && read_line(next)) {
        if (next[0] == 'L' && well_formed(next)) g.lines.push_back({lines_read, next});
        else unread_line(next);
      }
      if (read_line(next)) {
        if (next[0] == 'K' && well_formed(next)) {
          g.key = std::atoi(next.c_str() + 1) & 255;
          g.lines.push_back({lines_read, next});
        } else {
          unread_line(next);
        }
      }
      groups.push_back(std::move(g));
    } else if (l[0] == 'T' || l[0] == 'S') {
      segment.tail = std::move(groups);
      segment.boundary = {number, l};
      segment.has_boundary = true;
      return;
    } else {
      segment.flow.push_back({{number, l}, std::move(groups)});
      groups.clear();
    }
  }
  segment.tail = std::move(groups);
}

bool same(const std::string& expected, const char* got) {
  // Retrace numbers count waits in real time but clock periods headless: only the kind counts.
  if (expected[0] == 'T') return got[0] == 'T';
  return expected == got;
}

void count(const char* line) {
  ++matched;
  if (line[0] == 'P') ++frames;
  if (line[0] == 'L') ++palettes;
}

void raise(const Group& g) {
  SyncHandler handler = sync_handler();
  if (!handler) difference(g.lines.front().number, g.lines.front().text, "(no sync handler registered yet)");
  if (g.key >= 0) push_key(g.key);
  SyncContext context;
  raising = &g;
  raised_lines = 0;
  handler(g.command, 0, 0);
  raising = nullptr;
  if (raised_lines != g.lines.size())
    difference(g.lines[raised_lines].number, g.lines[raised_lines].text, "(nothing more from the sync command)");
}

// The commands the run raised just before the flow's next line.
// The flow's next line of the segment, when it is the next the flow may write (not while a
// command is raised, nor once the yield has run); null otherwise.
const FlowLine* pending_flow_line() {
  if (raising || boundary_next || flow_done >= segment.flow.size()) return nullptr;
  return &segment.flow[flow_done];
}

void raise_before_next() {
  if (raised_before || !pending_flow_line()) return;
  raised_before = true;
  for (const Group& g : segment.flow[flow_done].before) raise(g);
}

void next_flow_line() {
  ++flow_done;
  raised_before = false;
}

// Where the trace ends and the replay goes on.
[[noreturn]] void trace_ended(const char* got) {
  cannot_follow(lines_read, std::string("the trace ends here without the program's end (E), the replay went on with ") +
                                quoted(got));
}

void observe(const char* line) {
  if (raising) {
    if (raised_lines >= raising->lines.size()) {
      const Line& last = raising->lines.back();
      difference(last.number + 1, "(the sync command's next line)", line);
    }
    const Line& expected = raising->lines[raised_lines++];
    if (!same(expected.text, line)) difference(expected.number, expected.text, line);
    count(line);
    return;
  }
  if (boundary_next) {
    if (!same(segment.boundary.text, line)) difference(segment.boundary.number, segment.boundary.text, line);
    count(line);
    boundary_next = false;
    read_segment();
    return;
  }
  if (flow_done >= segment.flow.size()) {
    if (!segment.has_boundary) trace_ended(line);
    difference(segment.boundary.number, segment.boundary.text, line);
  }
  raise_before_next();
  const Line& expected = segment.flow[flow_done].line;
  if (!same(expected.text, line)) difference(expected.number, expected.text, line);
  count(line);
  next_flow_line();
}

// The flow's lines of the segment are done: the yield (or the end of a fast-forward) comes.
void segment_done() {
  if (flow_done < segment.flow.size())
    difference(segment.flow[flow_done].line.number, segment.flow[flow_done].line.text,
               "(a retrace wait or music status read)");
  if (!segment.has_boundary) trace_ended("(a retrace wait or music status read)");
}

// A yield of the flow: its commands, then the status the trace has.
void on_yield(int64_t, int64_t) {
  segment_done();
  for (const Group& g : segment.tail) raise(g);
  const std::string& b = segment.boundary.text;
  if (b[0] == 'S') {
    int position = 0, row = 0;
    std::sscanf(b.c_str(), "S %d %d", &position, &row);
    store_status(position, row);
  }
  boundary_next = true;
}

// A fast-forward on the module has ended inside a status read: that read's S line comes next.
void on_live() {
  segment_done();
  if (!segment.tail.empty()) {
    const Line& c = segment.tail.front().lines.front();
    difference(c.number, c.text, "(a status read that ends a fast-forward)");
  }
  boundary_next = true;
}

// A checkpoint of the flow: the run's jump was made at the one where its F line comes next, and
// a close request (the window closed, Esc while paused, Ctrl+C) at the one where the shutdown's
// X line (or, in a fast-forward, which writes no lines, the E line) comes next: nothing else
// ends a run there.
void on_checkpoint() {
  const FlowLine* f = pending_flow_line();
  if (!f) return;
  const std::string& l = f->line.text;
  if (l[0] != 'F' && l[0] != 'X' && l[0] != 'E') return;
  raise_before_next();
  if (l[0] != 'F') {
    close_requested.store(true);
    return;
  }
  SeekTarget target;
  seek_of(l, target);
  viewer_request_seek(target);
  ++jumps;
}

// The reads are recorded from here when the trace's next flow line is a bare "R".
bool on_reads_live() {
  const FlowLine* f = pending_flow_line();
  if (!f || f->line.text != "R") return false;
  raise_before_next();
  ++matched;
  next_flow_line();
  return true;
}

// A read of a shared word: when the trace's next flow line records this read, the commands
// before it are raised now and the read gets the value the run read.
bool on_read(SharedWord which, int n, int32_t& value) {
  const FlowLine* f = pending_flow_line();
  if (!f || f->line.text.size() < 2 || f->line.text[0] != 'R') return false;
  char name[16];
  int v = 0, at = 0;
  SharedWord recorded;
  std::sscanf(f->line.text.c_str(), "R %15s %d %d", name, &v, &at);
  if (!shared_word_of(name, recorded) || recorded != which || at != n) return false;
  raise_before_next();
  value = v;
  ++matched;
  ++reads;
  next_flow_line();
  return true;
}

int on_end(int) {
  std::string rest;
  const bool more = flow_done < segment.flow.size() || segment.has_boundary || read_line(rest);
  if (more) {
    const Line& l = flow_done < segment.flow.size() ? segment.flow[flow_done].line
                    : segment.has_boundary           ? segment.boundary
                                                     : Line{lines_read, rest};
    console_error("replay: the program ended, the trace goes on at line " + std::to_string(l.number) + ": " +
                  quoted(l.text));
    _exit(1);
  }
  std::string summary = "replay: all " + std::to_string(matched) + " lines matched (" + std::to_string(frames) +
                        " frames, " + std::to_string(palettes) + " palette uploads";
  if (reads > 0) summary += ", " + std::to_string(reads) + " recorded reads";
  if (jumps > 0) summary += ", " + std::to_string(jumps) + " jumps";
  console_error(summary + ")");
  _exit(0);
}

void reset_reader(FILE* file) {
  if (trace) std::fclose(trace);
  trace = file;
  lines_read = 0;
  at_end = has_pending = boundary_next = false;
  matched = frames = palettes = reads = jumps = 0;
}

}  // namespace

bool replay_check(const std::string& text, int scenes, std::string& error) {
  scene_count = scenes;
  FILE* file = memory_stream(text.data(), text.size());
  if (!file) {
    error = "out of memory";
    return false;
  }
  reset_reader(file);
  checking = true;
  bool ok = true;
  try {
    std::string last;
    do {
      read_segment();
      if (!segment.flow.empty()) last = segment.flow.back().line.text;
    } while (segment.has_boundary);
    if (last.empty() || last[0] != 'E' || !segment.tail.empty()) {
      error = "the trace does not end with the program's end (E)";
      ok = false;
    }
  } catch (const Unfollowable& u) {
    error = u.message;
    ok = false;
  }
  checking = false;
  reset_reader(nullptr);
  segment = Segment{};
  return ok;
}

bool replay_start(const std::string& path, int scenes, std::string& error) {
  scene_count = scenes;
  trace_path = path;
  FILE* file = nullptr;
  std::string why;
  if (!open_regular_input(path, file, why)) {
    error = "cannot read the trace " + quoted(path) + ": " + why;
    return false;
  }
  reset_reader(file);
  read_segment();
  if (lines_read == 0) {
    error = "\"" + path + "\" is empty, not a trace";
    return false;
  }
  // A run with --start or --end names them on its first line.
  if (!segment.flow.empty() && segment.flow[0].line.text[0] == 'A') {
    char start[32], end[32];
    std::sscanf(segment.flow[0].line.text.c_str(), "A %31s %31s", start, end);
    start_point = start;
    end_point = end;
  }
  ReplaySeam seam;
  seam.observe = observe;
  seam.before_event = raise_before_next;
  seam.reads_recorded = on_reads_live;
  seam.read = on_read;
  seam.checkpoint = on_checkpoint;
  seam.clock = on_yield;
  seam.live = on_live;
  install_replay(seam);
  set_end_hook(END_EXIT, on_end);
  return true;
}

void replay_play_range(std::string& start, std::string& end) {
  start = start_point == "-" ? "" : start_point;
  end = end_point == "-" ? "" : end_point;
}
