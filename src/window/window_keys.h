// The window's own keys, declared once: the key handler (sdl_window.cpp), the --help footer and
// the manual page read this table. The keys are named here without SDL; sdl_window.cpp maps
// SDL's key codes onto them.
#pragma once
#include <cstddef>
#include <string_view>

// The mouse's gestures count as keys here: they are the window's own in the same way.
enum class Key {
  escape, digit_1, alt_enter, f11, f12, space, pause, left, right, page_up, page_down, home, up, down, plus,
  minus, m, bracket_left, bracket_right, f1, ctrl_c, shift_left, shift_right, ctrl_left, ctrl_right, comma,
  period, timeline_click, wheel_up, wheel_down, double_click,
};

// What the window does with a key.
enum class KeyAction {
  end_run,          // Esc: while paused at once; otherwise it goes to the demonstration, which ends
  demonstration,    // the demonstration reads it ("1" during the title)
  fullscreen,
  screenshot,
  pause,
  previous_scene,
  next_scene,
  beginning,
  back_5s,          // seeks by time: land where --start of that time lands
  forward_5s,
  back_30s,
  forward_30s,
  previous_frame,   // frame steps (pausing first): the frame of the retrace before / after
  next_frame,
  timeline_seek,    // a click or drag on the timeline: the time under the pointer
  volume_up,
  volume_down,
  mute,
  picture_earlier,
  picture_later,
  heads_up,
  close,            // end at once, status 255
};

struct KeyName {
  Key key;
  std::string_view name;       // as the help texts write it
  std::string_view web_name;   // the browser's KeyboardEvent.key ("" where the page has no such key)
};

inline constexpr KeyName KEY_NAMES[] = {
    {Key::escape, "Esc", "Escape"},   {Key::digit_1, "1", "1"},           {Key::alt_enter, "Alt+Enter", "Enter"},
    {Key::f11, "F11", "F11"},         {Key::f12, "F12", "F12"},           {Key::space, "Space", " "},
    {Key::pause, "Pause", "Pause"},   {Key::left, "Left", "ArrowLeft"},   {Key::right, "Right", "ArrowRight"},
    {Key::page_up, "Page Up", "PageUp"}, {Key::page_down, "Page Down", "PageDown"}, {Key::home, "Home", "Home"},
    {Key::up, "Up", "ArrowUp"},       {Key::down, "Down", "ArrowDown"},   {Key::plus, "+", "+"},
    {Key::minus, "-", "-"},           {Key::m, "M", "m"},                 {Key::bracket_left, "[", "["},
    {Key::bracket_right, "]", "]"},   {Key::f1, "F1", "F1"},              {Key::ctrl_c, "Ctrl+C", ""},
    {Key::shift_left, "Shift+Left", ""}, {Key::shift_right, "Shift+Right", ""}, {Key::ctrl_left, "Ctrl+Left", ""},
    {Key::ctrl_right, "Ctrl+Right", ""}, {Key::comma, ",", ""},          {Key::period, ".", ""},
    {Key::timeline_click, "click", ""}, {Key::wheel_up, "wheel up", ""}, {Key::wheel_down, "wheel down", ""},
    {Key::double_click, "double click", ""},
};

struct KeyBinding {
  Key key;
  KeyAction action;
};

// One line of the key help: the keys as written there, what they do, and each key's action.
struct KeyRow {
  std::string_view label;
  std::string_view help;
  KeyBinding bindings[4];
  size_t count;
};

inline constexpr KeyRow WINDOW_KEYS[] = {
    {"Esc", "end the demonstration (exit status 255; while paused, at once)", {{Key::escape, KeyAction::end_run}}, 1},
    {"1", "during the opening title: jump ahead to the closing part, then carry on",
     {{Key::digit_1, KeyAction::demonstration}}, 1},
    {"Alt+Enter, F11, double click", "full screen on/off",
     {{Key::alt_enter, KeyAction::fullscreen}, {Key::f11, KeyAction::fullscreen},
      {Key::double_click, KeyAction::fullscreen}},
     3},
    {"F12", "save a screenshot (retrace-NNNN.png, 320x200) in the current folder",
     {{Key::f12, KeyAction::screenshot}}, 1},
    {"Space, Pause", "pause and resume (music and pictures hold their place)",
     {{Key::space, KeyAction::pause}, {Key::pause, KeyAction::pause}}, 2},
    {"Left/Right, Page Up/Page Down", "jump to the previous/next scene",
     {{Key::left, KeyAction::previous_scene},
      {Key::right, KeyAction::next_scene},
      {Key::page_up, KeyAction::previous_scene},
      {Key::page_down, KeyAction::next_scene}},
     4},
    {"Home", "jump to the beginning", {{Key::home, KeyAction::beginning}}, 1},
    {"Shift+Left/Shift+Right", "5 s back/forward (lands where --start of that time lands)",
     {{Key::shift_left, KeyAction::back_5s}, {Key::shift_right, KeyAction::forward_5s}}, 2},
    {"Ctrl+Left/Ctrl+Right", "30 s back/forward",
     {{Key::ctrl_left, KeyAction::back_30s}, {Key::ctrl_right, KeyAction::forward_30s}}, 2},
    {", / .", "pause and show the previous / next retrace's frame",
     {{Key::comma, KeyAction::previous_frame}, {Key::period, KeyAction::next_frame}}, 2},
    {"click or drag on the timeline", "seek to the time under the pointer (a drag lands when released); the "
                                      "timeline shows while the pointer is over the window's bottom edge",
     {{Key::timeline_click, KeyAction::timeline_seek}}, 1},
    {"Up/Down, +/-", "volume up/down in steps of 10",
     {{Key::up, KeyAction::volume_up},
      {Key::down, KeyAction::volume_down},
      {Key::plus, KeyAction::volume_up},
      {Key::minus, KeyAction::volume_down}},
     4},
    {"wheel up/wheel down", "volume up/down in steps of 10",
     {{Key::wheel_up, KeyAction::volume_up}, {Key::wheel_down, KeyAction::volume_down}}, 2},
    {"M", "mute and unmute", {{Key::m, KeyAction::mute}}, 1},
    {"[, ]", "pictures 5 ms earlier / later against the sound (--av-offset); shown for 2 s",
     {{Key::bracket_left, KeyAction::picture_earlier}, {Key::bracket_right, KeyAction::picture_later}}, 2},
    {"F1", "heads-up line and timeline: time, scene, music position and row, frames per second, last sync "
           "command, pause, volume and the data folder",
     {{Key::f1, KeyAction::heads_up}}, 1},
    {"closing the window, Ctrl+C", "end at once (exit status 255)", {{Key::ctrl_c, KeyAction::close}}, 1},
};

// The action of a key, from the table.
constexpr KeyAction key_action(Key key) {
  for (const KeyRow& row : WINDOW_KEYS)
    for (size_t i = 0; i < row.count; ++i)
      if (row.bindings[i].key == key) return row.bindings[i].action;
  return KeyAction::demonstration;
}

constexpr std::string_view key_name(Key key) {
  for (const KeyName& n : KEY_NAMES)
    if (n.key == key) return n.name;
  return "";
}
