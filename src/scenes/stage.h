// The scenes' stage: the long-lived buffers, the words the synchronisation handler shares with
// the scenes, the music status the scenes follow, and the way a scene ends the run early.
// Start-up allocates and loads the buffers here once and releases them here at shutdown.
#pragma once
#include <atomic>
#include <cstdint>

#include "display/vga.h"

inline constexpr int TITLE_BYTES = 320 * 81;   // pic_title: 320 columns x 81 rows
inline constexpr int STRIP_BYTES = 30 * 200;   // pic_kerrokst: 30 columns x 200 rows

// Pictures are named after their archive entry; every other buffer is a 320 x 200 Frame unless
// its size says otherwise. All are plain pointers, allocated zero-filled at start-up and freed
// at shutdown; the scenes may change any of them, pictures included, for the rest of the run.
extern uint8_t* pic_f1;            // the title's bouncing zoom (scene 1)
extern uint8_t* scratch_frame;     // work Frame: the title's zoom of pic_f1, the frame of scenes
                                   // 10-11, the third object's trail in scenes 12-15
extern uint8_t* palette_main;      // the palette of the last picture loaded; sync command 1
extern uint8_t* palette_reversed;  // palette_main with its 256 entries reversed; sync command 2
extern uint8_t* blur_frame;        // feedback Frame: composed, blurred and presented frame after
                                   // frame by scenes 1, 6-9 and 12-21, blurred under scenes 2-5
extern uint8_t* pic_zoom_1;        // the title's last dive picture; the display's copy in 10-11
extern uint8_t* pic_zoom_2;        // the title's second dive picture; the zoom's output in 10-11
extern uint8_t* pic_zoom_3;        // the title's first dive picture
extern uint8_t* pic_title;         // the glowing title of scene 1 (TITLE_BYTES)
extern uint8_t* pic_tausta;        // the floor scenes' backdrop; its 255s are the strip's window
extern uint8_t* pic_kerrokst;      // the floor strip, 255 transparent (STRIP_BYTES)
extern uint8_t* work_frame;        // composition Frame of the floor scenes 2-5
extern uint8_t* pic_vasttitl;      // title card of scenes 8-9, shown while sync_flag_1 is set
extern uint8_t* pic_vastela;       // added over scene 2
extern uint8_t* pic_long_way;      // added over scene 3
extern uint8_t* pic_2nd;           // added over scene 4
extern uint8_t* pic_no_entry;      // added over scene 5
extern uint8_t* pic_minne;         // added over scenes 6-7
extern uint8_t* pic_neljas;        // averaged with the zoom in scene 10
extern uint8_t* pic_sanotaan;      // over the trail in scene 13, the trail's start in scene 14
extern uint8_t* pic_6th;           // with the fourth object in scenes 16-17
extern uint8_t* pic_one_step;      // with the fourth object in scenes 18-21
extern uint8_t* pic_kirune;        // first credit of scene 11
extern uint8_t* pic_dolpha;        // second credit; merged with the first
extern uint8_t* pic_brenta;        // third credit; merged with the first two
extern uint8_t* pic_sakom;         // fourth credit; ends up holding all four (scenes 11-12)
extern uint8_t* pic_greets;        // at half its index under scenes 13-15
extern uint8_t* pic_varko;         // shown while sync_flag_2 is set (14-15); the last picture
extern uint8_t* pic_ostava;        // over the trail in scenes 12-15
extern uint8_t* pic_ostava2;       // backdrop of scenes 16-21
extern uint8_t* pic_4acidr;        // backdrop of scenes 16-18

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

// Written by the synchronisation handler (another thread in real time), read by the scenes.
inline constexpr int32_t QUIT_NONE = 0;
inline constexpr int32_t QUIT_ESCAPE = 1;   // Esc: end the run
inline constexpr int32_t QUIT_JUMP = 2;     // the key "1": the title jumps ahead
extern std::atomic<int32_t> quit_request;
extern std::atomic<int32_t> sync_flag_1;   // set and cleared by sync commands 4 and 5: scenes
                                           // 8-9 show the title card with the trail while set
extern std::atomic<int32_t> sync_flag_2;   // set and cleared by sync commands 6 and 7: scenes
                                           // 14-15 show pic_varko instead of their frame while set

// The music status last read by update_music_status; scenes compare it unsigned.
extern int32_t music_position;
extern int32_t music_row;
void update_music_status();              // trace S pos row
void set_music_position(int position);   // trace J pos

// How a scene ends the run after Esc: the start-up sets the hook to its clean shutdown with
// status 255; abort_run calls it, and ends the program itself should the hook be unset.
extern void (*abort_hook)();
[[noreturn]] void abort_run();
