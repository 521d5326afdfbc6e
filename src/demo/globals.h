// The long-lived buffers of the demonstration and the words shared with the sync handler.
// Buffers are plain pointers, allocated (zero-filled) once by init_demo and freed by shutdown_demo.
#pragma once
#include <atomic>
#include <cstdint>

extern uint8_t* pic_f1;
extern uint8_t* scratch_frame;
extern uint8_t* palette_main;
extern uint8_t* palette_reversed;
extern uint8_t* blur_frame;
extern uint8_t* pic_zoom_1;
extern uint8_t* pic_zoom_2;
extern uint8_t* pic_zoom_3;
extern uint8_t* pic_title;       // 320 x 81
extern uint8_t* pic_tausta;
extern uint8_t* pic_kerrokst;    // 30 x 200
extern uint8_t* work_frame;
extern uint8_t* pic_vasttitl;
extern uint8_t* pic_vastela;
extern uint8_t* pic_long_way;
extern uint8_t* pic_2nd;
extern uint8_t* pic_no_entry;
extern uint8_t* pic_minne;
extern uint8_t* pic_neljas;
extern uint8_t* pic_sanotaan;
extern uint8_t* pic_6th;
extern uint8_t* pic_one_step;
extern uint8_t* pic_kirune;
extern uint8_t* pic_dolpha;
extern uint8_t* pic_brenta;
extern uint8_t* pic_sakom;
extern uint8_t* pic_greets;
extern uint8_t* pic_varko;
extern uint8_t* pic_ostava;
extern uint8_t* pic_ostava2;
extern uint8_t* pic_4acidr;

inline constexpr int TITLE_BYTES = 320 * 81;
inline constexpr int STRIP_BYTES = 30 * 200;

// Written by the sync handler (another thread in real time), read by the scenes.
extern std::atomic<int32_t> quit_request;   // 0 none, 1 Esc, 2 key "1"
extern std::atomic<int32_t> sync_flag_1;
extern std::atomic<int32_t> sync_flag_2;

// The music status last read by update_music_status; scenes compare it unsigned.
extern int32_t music_position;
extern int32_t music_row;
