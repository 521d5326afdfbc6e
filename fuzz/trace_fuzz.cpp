// Feeds arbitrary text to the replay's trace reader: it accepts a trace or says why not, and
// never reads out of bounds.
#include <cstdint>
#include <string>

#include "player/replay.h"
#include "scenes/scenes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  replay_check(std::string(reinterpret_cast<const char*>(data), size), SCENE_COUNT, error);
  return 0;
}
