/*
 * Defines the storage behind the extern declarations; the pointers have no initializer, so they
 * start null and must be allocated before use.
 */
#include "demo/globals.h"

uint8_t* pic_f1;
uint8_t* scratch_frame;
uint8_t* palette_main;
uint8_t* palette_reversed;
uint8_t* blur_frame;
uint8_t* pic_zoom_1;
uint8_t* pic_zoom_2;
uint8_t* pic_zoom_3;
uint8_t* pic_title;
uint8_t* pic_tausta;
uint8_t* pic_kerrokst;
uint8_t* work_frame;
uint8_t* pic_vasttitl;
uint8_t* pic_vastela;
uint8_t* pic_long_way;
uint8_t* pic_2nd;
uint8_t* pic_no_entry;
uint8_t* pic_minne;
uint8_t* pic_neljas;
uint8_t* pic_sanotaan;
uint8_t* pic_6th;
uint8_t* pic_one_step;
uint8_t* pic_kirune;
uint8_t* pic_dolpha;
uint8_t* pic_brenta;
uint8_t* pic_sakom;
uint8_t* pic_greets;
uint8_t* pic_varko;
uint8_t* pic_ostava;
uint8_t* pic_ostava2;
uint8_t* pic_4acidr;

// Atomic because another thread may write them while scenes read; the music words below are plain
// integers without that protection.
std::atomic<int32_t> quit_request{0};
std::atomic<int32_t> sync_flag_1{0};
std::atomic<int32_t> sync_flag_2{0};

int32_t music_position = 0;
int32_t music_row = 0;
