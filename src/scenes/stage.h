// The scenes' stage: the scenes' part of the run's state in one record (the long-lived buffers,
// the words the synchronisation handler shares with the scenes, the music status the scenes
// follow, the scene-state variables), and the way a scene ends the run early. Start-up makes
// the record fresh at the beginning of every run, then allocates and loads the buffers.
#pragma once
#include <atomic>
#include <cstdint>

#include "machine/vga.h"
#include "scenes/unmade_frame.h"

inline constexpr int TITLE_BYTES = 320 * 81;   // pic_title: 320 columns x 81 rows
inline constexpr int STRIP_BYTES = 30 * 200;   // pic_kerrokst: 30 columns x 200 rows

// quit_request's values.
inline constexpr int32_t QUIT_NONE = 0;
inline constexpr int32_t QUIT_ESCAPE = 1;   // Esc: end the run
inline constexpr int32_t QUIT_JUMP = 2;     // the key "1": the title jumps ahead

// The scene-state variables, which carry over from one scene to the next.
struct SceneState {
  int32_t floor_strip_row;     // the screen row of the floor strip's first row
  int32_t object_angle;        // the first object's turn (scenes 2-5)
  int32_t object_centre_y;     // the first object's height on the screen (scenes 2-5)
  int32_t object_tilt;         // the first object's tilt (scenes 4-5)
  int32_t spin_angle;          // the second to fourth objects' turn (scenes 6-9, 12-21)
  int32_t tilt_angle;          // the fourth object's tilt (scenes 18-21)
  double zoom_width, zoom_height;              // the feedback zoom's window (scenes 10-11)
  double title_zoom_width, title_zoom_height;  // the title's zoom window (scene 1)
};
// The values at program start.
inline constexpr SceneState SCENE_START{
    .floor_strip_row = 0,
    .object_angle = 0,
    .object_centre_y = 250,
    .object_tilt = 100,
    .spin_angle = 0,
    .tilt_angle = 0,
    .zoom_width = 320.0,
    .zoom_height = 200.0,
    .title_zoom_width = 240.0,
    .title_zoom_height = 150.0,
};

// The scenes' run state. Every member has its start value in this definition: a fresh record
// (stage_fresh) is a value-initialised one, so no list elsewhere names the members.
struct Stage {
  // Pictures are named after their archive entry; every other buffer is a 320 x 200 Frame unless
  // its size says otherwise. All are plain pointers, allocated zero-filled at start-up and freed
  // at shutdown; the scenes may change any of them, pictures included, for the rest of the run.
  uint8_t* pic_f1{};               // the title's bouncing zoom (scene 1)
  uint8_t* scratch_frame{};        // work Frame: the title's zoom of pic_f1, the frame of scenes
                                   // 10-11, the third object's trail in scenes 12-15
  uint8_t* palette_main{};         // the palette of the last picture loaded; sync command 1
  uint8_t* palette_reversed{};     // palette_main with its 256 entries reversed; sync command 2
  uint8_t* blur_frame{};           // feedback Frame: composed, blurred and presented frame after
                                   // frame by scenes 1, 6-9 and 12-21, blurred under scenes 2-5
  uint8_t* pic_zoom_1{};           // the title's last dive picture; the display's copy in 10-11
  uint8_t* pic_zoom_2{};           // the title's second dive picture; the zoom's output in 10-11
  uint8_t* pic_zoom_3{};           // the title's first dive picture
  uint8_t* pic_title{};            // the glowing title of scene 1 (TITLE_BYTES)
  uint8_t* pic_tausta{};           // the floor scenes' backdrop; its 255s are the strip's window
  uint8_t* pic_kerrokst{};         // the floor strip, 255 transparent (STRIP_BYTES)
  uint8_t* work_frame{};           // composition Frame of the floor scenes 2-5
  uint8_t* pic_vasttitl{};         // title card of scenes 8-9, shown while sync_flag_1 is set
  uint8_t* pic_vastela{};          // added over scene 2
  uint8_t* pic_long_way{};         // added over scene 3
  uint8_t* pic_2nd{};              // added over scene 4
  uint8_t* pic_no_entry{};         // added over scene 5
  uint8_t* pic_minne{};            // added over scenes 6-7
  uint8_t* pic_neljas{};           // averaged with the zoom in scene 10
  uint8_t* pic_sanotaan{};         // over the trail in scene 13, the trail's start in scene 14
  uint8_t* pic_6th{};              // with the fourth object in scenes 16-17
  uint8_t* pic_one_step{};         // with the fourth object in scenes 18-21
  uint8_t* pic_kirune{};           // first credit of scene 11
  uint8_t* pic_dolpha{};           // second credit; merged with the first
  uint8_t* pic_brenta{};           // third credit; merged with the first two
  uint8_t* pic_sakom{};            // fourth credit; ends up holding all four (scenes 11-12)
  uint8_t* pic_greets{};           // at half its index under scenes 13-15
  uint8_t* pic_varko{};            // shown while sync_flag_2 is set (14-15); the last picture
  uint8_t* pic_ostava{};           // over the trail in scenes 12-15
  uint8_t* pic_ostava2{};          // backdrop of scenes 16-21
  uint8_t* pic_4acidr{};           // backdrop of scenes 16-18

  // Written by the synchronisation handler (another thread in real time), read by the scenes;
  // registered with flow_sync by address, which a fresh record keeps.
  std::atomic<int32_t> quit_request{QUIT_NONE};
  std::atomic<int32_t> sync_flag_1{};      // set and cleared by sync commands 4 and 5: scenes
                                           // 8-9 show the title card with the trail while set
  std::atomic<int32_t> sync_flag_2{};      // set and cleared by sync commands 6 and 7: scenes
                                           // 14-15 show pic_varko instead of their frame while set

  // The music status last read by update_music_status; scenes compare it unsigned.
  int32_t music_position{};
  int32_t music_row{};
  bool music_moved = false;   // set_music_position ran: the song no longer keeps its timeline

  SceneState scene_state = SCENE_START;

  // The fast-forward's frame whose picture is still owed to the display (unmade_frame.h).
  UnmadeFrame unmade_frame{};
};
extern Stage stage;

// Releases the buffers the record holds and re-constructs it in place (the same address, so
// the registered sync words stay valid). Only while no sync command can run.
void stage_fresh();

// One long-lived buffer: the archive entry it is loaded from (null for the work buffers and
// the palettes), where its pointer lives, and its size.
struct StageBuffer {
  const char* entry;
  uint8_t** pointer;
  int bytes;
};
inline constexpr int STAGE_BUFFERS = 31;
// In the order of allocation.
extern const StageBuffer stage_buffers[STAGE_BUFFERS];

void allocate_buffers();   // zero-filled, in table order; ends the program if memory runs out
// The 26 pictures in their order of loading, each with palette_main as the palette
// destination, so the last one's palette is the one palette_main keeps.
void load_pictures();
void free_buffers();       // in the order of release; the pointers become null

void update_music_status();              // trace S pos row
void set_music_position(int position);   // trace J pos

// How a scene ends the run after Esc: the start-up sets the hook to its clean shutdown with
// status 255; abort_run calls it, and ends the program itself should the hook be unset.
extern void (*abort_hook)();
[[noreturn]] void abort_run();
