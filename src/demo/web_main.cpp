// The entry point of the web page. The page calls it once the visitor has pressed start (the
// browser plays sound only after a click), with the data files in /data and, for ?trace=1,
// "--trace": the trace is collected in memory and offered as a download when the run ends. A
// link to a moment (#t=1:30) passes "--start WHEN", checked against the song as the window's
// --start is; the run fast-forwards there.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "demo/demo.h"
#include "demo/song_timeline.h"
#include "base/console.h"
#include "machine/program_end.h"
#include "base/quoted.h"
#include "machine/trace.h"
#include "browser/web_page.h"
#include "scenes/play_range.h"

int main(int argc, char** argv) {
  bool trace = false;
  std::string start_text;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") == 0) trace = true;
    else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) start_text = argv[++i];
  }
  if (chdir("/data") != 0) {
    console_print_error("retrace: the page has no data folder\n");
    return 2;
  }
  std::string error;
  SongTimeline song;
  const bool song_read = read_song_timeline("vastsong.xm", song);
  if (song_read) give_fast_forward_the_song(song);
  if (!start_text.empty()) {
    if (!parse_play_point(start_text, play_start, error) ||
        (song_read && !check_play_range(song, play_start, play_end, error))) {
      console_error("the link's start " + quoted(start_text) + ": " + error);
      return 2;
    }
  }
  if (trace && !trace_open("/retrace-trace.txt")) {
    console_print_error("retrace: cannot collect the trace\n");
    return 2;
  }
  // The replay plays the same part.
  if (play_start.set) trace_line("A %s -", start_text.c_str());
  web_page_start();
  run_demo();
  end_program(0);
}
