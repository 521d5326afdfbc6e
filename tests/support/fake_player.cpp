// The scripted music player: see fake_player.h.
#include "support/fake_player.h"

#include <cstdio>
#include <map>

#include "machine/keyboard.h"
#include "machine/program_end.h"
#include "machine/vga.h"
#include "player/player.h"

PlayerOptions player_options;

namespace fake_player {
namespace {

std::vector<Status> statuses;
std::multimap<int, int> commands;   // status call -> command, in insertion order per call
std::multimap<int, int> keys;       // status call -> key code
std::vector<PositionJump> position_jumps;
SyncHandler handler = nullptr;
std::function<void(int)> status_hook;
bool repeat_last = true;
// Counts up before the lookup in player_status, so call 1 reads statuses[0].
int calls = 0;

}  // namespace

void reset() {
  statuses.clear();
  commands.clear();
  keys.clear();
  position_jumps.clear();
  handler = nullptr;
  status_hook = nullptr;
  repeat_last = true;
  calls = 0;
}

void script(std::vector<Status> list) { statuses = std::move(list); }

void script_repeat(Status status, int count) {
  for (int i = 0; i < count; ++i) statuses.push_back(status);
}

void set_repeat_last(bool repeat) { repeat_last = repeat; }
void raise_at(int call, int command) { commands.emplace(call, command); }
void key_at(int call, int code) { keys.emplace(call, code); }
void on_status(std::function<void(int call)> hook) { status_hook = std::move(hook); }
int status_calls() { return calls; }
const std::vector<PositionJump>& jumps() { return position_jumps; }
bool handler_registered() { return handler != nullptr; }

}  // namespace fake_player

using namespace fake_player;

void player_startup() {}
bool player_setup_dialog() { return true; }
bool player_refresh_sync_available() { return true; }
void player_init() {}

void player_describe(std::string& driver, std::string& card, int& port, int& irq, int& dma) {
  driver = "scripted player";
  card = "none";
  port = 0;
  irq = 0;
  dma = 0;
}

int player_load(const char*) { return 0; }
void player_play() {}
void player_set_sync_handler(SyncHandler h) { handler = h; }

// The call count stored with a jump places it among the status reads: 3 means the third read had
// begun and the fourth had not.
void player_set_position(int position) { position_jumps.push_back({position, calls}); }

// Counts the call, runs the hook, picks the status, pushes keys, raises commands and only then
// writes the outputs. An exception from one of these steps leaves position and row as the caller
// had them, with the call already counted.
int player_status(int& position, int& row) {
  const int call = ++calls;
  // The hook runs before the script, keys and commands are looked up, so what it adds for this
  // same call still takes effect.
  if (status_hook) status_hook(call);
  Status s{0, 0};
  // With two statuses scripted, calls 1 and 2 take them in order; call 3 gets the second again, or
  // throws when repeat_last is off. An empty script with repeat_last on yields 0, 0.
  if (static_cast<size_t>(call) <= statuses.size()) {
    s = statuses[call - 1];
  } else if (!statuses.empty() && repeat_last) {
    s = statuses.back();
  } else if (!repeat_last) {
    throw ScriptExhausted{};
  }
  auto [key_begin, key_end] = keys.equal_range(call);
  for (auto it = key_begin; it != key_end; ++it) push_key(it->second);
  auto [cmd_begin, cmd_end] = commands.equal_range(call);
  for (auto it = cmd_begin; it != cmd_end; ++it)
    if (handler) handler(it->second, s.position, s.row);
  position = s.position;
  row = s.row;
  return 0;
}

void player_stop() {}
void player_free() {}
void player_close() {}

void player_fatal(int code) {
  std::fprintf(stderr, "scripted player: error %d\n", code);
  end_program(255);
}
