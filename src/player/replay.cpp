// The trace is cut into segments, each the lines between two of the flow's yields (a retrace
// wait, T, or a music status read, S). The flow's own lines of a segment must come out exactly;
// the sync commands of a segment (a C line with the L and K lines it causes) are raised in the
// yield that ends it, as a headless run or the page raises them. A window trace can also hold a
// command in the middle of a segment, raised by the timer thread while the frame was drawn:
// such a command is tried first at the start of the segment's work (in a forked trial run) and
// otherwise at its end, and the report says how many needed which.
#include "player/replay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "display/console.h"
#include "display/keyboard.h"
#include "display/program_end.h"
#include "display/trace.h"
#include "player/player_internal.h"

namespace {

struct Group {          // one sync command: its C line and the lines sync_callback then writes
  size_t first = 0;     // index of the C line
  int command = 0;
  int key = -1;         // the key it read (K line), -1 none
  std::vector<size_t> lines;
};

struct Segment {
  std::vector<size_t> flow;       // the flow's own lines, in order
  std::vector<Group> middle;      // commands with flow lines after them (window traces only)
  std::vector<Group> tail;        // commands after the last flow line: raised in the yield
  size_t boundary = SIZE_MAX;     // the T or S line that ends it; none for the last
};

std::vector<std::string> lines;
std::vector<Segment> segments;
size_t segment = 0;           // the segment whose flow lines come now
size_t flow_done = 0;         // of them, those already matched
bool boundary_next = false;   // the yield has run: its T or S line comes next
const Group* raising = nullptr;
size_t raised_lines = 0;
std::vector<Group> deferred;  // middle commands to raise at the end of the segment
bool trial = false;           // in a forked trial run: ends at the segment's end, says if it matched
size_t matched = 0, frames = 0, palettes = 0, before_count = 0, after_count = 0;

bool is_boundary(const std::string& l) { return l[0] == 'T' || l[0] == 'S'; }

[[noreturn]] void difference(size_t index, const std::string& got) {
  if (trial) _exit(1);
  if (index < lines.size())
    console_error("replay: line " + std::to_string(index + 1) + " differs: the trace has \"" + lines[index] +
                  "\", the replay wrote \"" + got + "\"");
  else
    console_error("replay: the trace ends after line " + std::to_string(lines.size()) + ", the replay wrote \"" +
                  got + "\"");
  _exit(1);
}

bool same(const std::string& expected, const char* got) {
  // Retrace numbers count waits in real time but clock periods headless: only the kind counts.
  if (expected[0] == 'T') return got[0] == 'T';
  return expected == got;
}

void observe(const char* line) {
  size_t index;
  if (raising) {
    if (raised_lines >= raising->lines.size()) difference(raising->lines.back() + 1, line);
    index = raising->lines[raised_lines++];
  } else if (boundary_next) {
    index = segments[segment].boundary;
  } else {
    const Segment& s = segments[segment];
    if (flow_done >= s.flow.size()) difference(s.boundary, line);
    index = s.flow[flow_done++];
  }
  if (!same(lines[index], line)) difference(index, line);
  ++matched;
  if (line[0] == 'P') ++frames;
  if (line[0] == 'L') ++palettes;
  if (!raising && boundary_next) {
    boundary_next = false;
    ++segment;
    flow_done = 0;
  }
}

void raise(const Group& g) {
  SyncHandler handler = sync_handler();
  if (!handler) difference(g.first, "(no sync handler registered yet)");
  if (g.key >= 0) push_key(g.key);
  raising = &g;
  raised_lines = 0;
  handler(g.command, 0, 0);
  raising = nullptr;
  if (raised_lines != g.lines.size()) difference(g.lines[raised_lines], "(nothing more from the sync command)");
}

// Runs the rest of the segment with the middle commands raised now: does its work match?
bool matches_when_raised_before(const Segment& next) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    trial = true;
    for (const Group& g : next.middle) raise(g);
    return true;   // the trial goes on in the flow and ends at the next yield
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    console_error("replay: cannot fork a trial run");
    std::exit(2);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A yield of the flow: the segment's flow lines must all have come.
void on_yield(int64_t, int64_t) {
  const Segment& s = segments[segment];
  if (flow_done < s.flow.size()) difference(s.flow[flow_done], "(a retrace wait or music status read)");
  if (s.boundary == SIZE_MAX) difference(lines.size(), "(a retrace wait or music status read)");
  if (trial) _exit(0);
  std::vector<Group> now = std::move(deferred);
  deferred.clear();
  for (const Group& g : now) raise(g);
  for (const Group& g : s.tail) raise(g);
  const std::string& b = lines[s.boundary];
  if (b[0] == 'S') {
    int position = 0, row = 0;
    std::sscanf(b.c_str(), "S %d %d", &position, &row);
    store_status(position, row);
  }
  boundary_next = true;
  if (segment + 1 >= segments.size()) return;
  const Segment& next = segments[segment + 1];
  if (next.middle.empty()) return;
  if (matches_when_raised_before(next)) {
    if (trial) return;
    for (const Group& g : next.middle) raise(g);
    before_count += next.middle.size();
  } else {
    deferred = next.middle;
    after_count += next.middle.size();
  }
}

int on_end(int) {
  const Segment& s = segments[segment];
  if (flow_done < s.flow.size() || segment + 1 < segments.size()) {
    const size_t index = flow_done < s.flow.size() ? s.flow[flow_done] : s.boundary;
    if (trial) _exit(1);
    console_error("replay: the program ended, the trace goes on at line " + std::to_string(index + 1) + ": \"" +
                  lines[index] + "\"");
    _exit(1);
  }
  if (trial) _exit(0);
  std::string summary = "replay: all " + std::to_string(matched) + " lines matched (" + std::to_string(frames) +
                        " frames, " + std::to_string(palettes) + " palette uploads)";
  if (before_count + after_count > 0)
    summary += "; sync commands inside a frame's work: " + std::to_string(before_count) + " matched raised before it, " +
               std::to_string(after_count) + " after it";
  console_error(summary);
  _exit(0);
}

bool parse(std::string& error) {
  segments.assign(1, Segment{});
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l.find_first_of("TSCKJLBPVGXE") != 0 || (l.size() > 1 && l[1] != ' ')) {
      error = "line " + std::to_string(i + 1) + " is not a trace line: \"" + l + "\"";
      return false;
    }
    Segment& s = segments.back();
    if (l[0] == 'C') {
      Group g;
      g.first = i;
      g.command = std::atoi(l.c_str() + 1);
      g.lines.push_back(i);
      if ((g.command == 1 || g.command == 2) && i + 1 < lines.size() && lines[i + 1][0] == 'L') g.lines.push_back(++i);
      if (i + 1 < lines.size() && lines[i + 1][0] == 'K') {
        g.key = std::atoi(lines[i + 1].c_str() + 1) & 255;
        g.lines.push_back(++i);
      }
      s.tail.push_back(g);
    } else if (is_boundary(l)) {
      s.boundary = i;
      segments.emplace_back();
    } else {
      // A flow line after commands: those commands were raised in the middle of the work.
      for (Group& g : s.tail) s.middle.push_back(std::move(g));
      s.tail.clear();
      s.flow.push_back(i);
    }
  }
  if (lines.empty() || lines.back()[0] != 'E') {
    error = "the trace does not end with the program's end (E)";
    return false;
  }
  // Before the first yield nothing can be raised earlier than at its end.
  deferred = segments[0].middle;
  after_count += deferred.size();
  return true;
}

}  // namespace

bool replay_parse(const std::string& text, std::string& error) {
  lines.clear();
  segments.clear();
  deferred.clear();
  segment = flow_done = matched = frames = palettes = before_count = after_count = 0;
  boundary_next = false;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return parse(error);
}

bool replay_start(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf())) {
    error = "cannot read the trace \"" + path + "\"";
    return false;
  }
  if (!replay_parse(text.str(), error)) {
    error = "\"" + path + "\": " + error;
    return false;
  }
  trace_observer = observe;
  player_options.replay_clock = on_yield;
  set_end_hook(END_EXIT, on_end);
  return true;
}
