// Feeds arbitrary bytes to the XM reader, then, when it accepts them, through the player:
// libxmp's load of the silenced copy and a few headless retraces of playback with every row's
// command lookup. Nothing may read out of bounds, and nothing may end the process.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "machine/program_end.h"
#include "machine/vclock.h"
#include "machine/vga.h"
#include "player/player.h"
#include "player/xm_scan.h"

namespace {
struct Ended {};
int throw_on_end(int) { throw Ended{}; }
int commands_seen = 0;
void count(int, int, int) { ++commands_seen; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_end_hook(END_EXIT, throw_on_end);
  XmScan scan;
  std::string error;
  if (!xm_scan(data, size, scan, error)) return 0;
  for (size_t p = 0; p < scan.patterns.size(); ++p)
    for (size_t r = 0; r <= scan.patterns[p].size(); ++r) commands_seen += int(xm_sync_commands(scan, int(p), int(r)).size());

  const int fd = memfd_create("xm", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    headless = true;
    vclock_reset();
    player_options = PlayerOptions{};
    player_options.rate = 8000;
    player_startup();
    player_init();
    if (player_load(path.c_str()) == 0) {
      player_play();
      player_set_sync_handler(count);
      for (int i = 0; i < 8; ++i) wait_vertical_retrace();
      player_set_position(int(size % 7));
      for (int i = 0; i < 8; ++i) wait_vertical_retrace();
    }
  } catch (const Ended&) {
  }
  player_stop();
  player_free();
  player_close();
  close(fd);
  return 0;
}
