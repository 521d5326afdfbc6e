// A scripted stand-in for the music player (src/player/player.h) for the scene tests.
//
// Link retrace_fake_player instead of retrace_player. Every player_* function exists; those the
// scenes do not need are trivial. What a test scripts:
//   - the statuses that successive player_status calls return (calls counted from 1); when the
//     script is used up, either the last status repeats or player_status throws ScriptExhausted;
//   - sync commands raised at given status-call numbers, through the handler registered with
//     player_set_sync_handler, inside that call and before its status is returned (as the
//     headless player raises the commands of rows that start inside an advance);
//   - keys pushed into the keyboard queue at given status-call numbers (before that call's
//     commands, so the command's keyboard check sees them).
// It records every player_set_position call, and can call a test's hook at every status call
// (the hook sees the state a scene left at the end of its frame). player_status touches no clock.
#pragma once
#include <functional>
#include <vector>

namespace fake_player {

struct Status {
  int position;
  int row;
};

struct PositionJump {
  int position;
  int after_status_calls;   // status calls made before the jump
};

// Thrown by player_status when the script is used up and repeat_last is off.
struct ScriptExhausted {};

// Forgets script, commands, keys, records, the hook and the handler; repeat_last back on.
void reset();
// The statuses of player_status calls 1, 2, ...
void script(std::vector<Status> statuses);
// Appends count copies of status to the script.
void script_repeat(Status status, int count);
// true (default): the last status repeats when the script is used up; false: ScriptExhausted.
void set_repeat_last(bool repeat);
// Raises sync command `command` during status call number `call` (several per call: in order).
void raise_at(int call, int command);
// Pushes key `code` into the keyboard queue during status call number `call`.
void key_at(int call, int code);

// Called at the start of every player_status call with its number, before that call's keys and
// commands. Status call 1 is normally a scene's entry read; call k + 1 follows frame k's present.
void on_status(std::function<void(int call)> hook);

int status_calls();                          // player_status calls so far
const std::vector<PositionJump>& jumps();    // player_set_position calls, in order
bool handler_registered();

}  // namespace fake_player
