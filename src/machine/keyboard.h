// The console keyboard: DOS console codes in a queue, fed by the window backend and by --keys.
#pragma once

bool key_pressed();
// Waits for a key when a real-time backend feeds the queue; headless an empty queue answers 0.
int read_key();
void push_key(int code);

// Set by a real-time backend before the flow starts: read_key then waits for a key.
void keyboard_wait_for_keys(bool wait);
// Drops every waiting key (a restart of the flow).
void keyboard_clear();
