// Start-up, the fixed scene sequence and shutdown.
#include "demo/demo.h"

#include <cstdlib>
#include <cstring>

#include "data/archive.h"
#include "data/pcx.h"
#include "demo/globals.h"
#include "demo/music.h"
#include "display/console.h"
#include "display/program_end.h"
#include "display/running_scene.h"
#include "display/vga.h"
#include "effects/zoom.h"
#include "player/player.h"
#include "render3d/object3d.h"
#include "scenes/scenes.h"

namespace {

}  // namespace

const DemoBuffer demo_buffers[31] = {
    {&pic_f1, 64000},       {&scratch_frame, 64000}, {&palette_main, 768},     {&palette_reversed, 768},
    {&blur_frame, 64000},   {&pic_zoom_1, 64000},    {&pic_zoom_2, 64000},     {&pic_zoom_3, 64000},
    {&pic_title, 25920},    {&pic_tausta, 64000},    {&pic_kerrokst, 6000},    {&work_frame, 64000},
    {&pic_vasttitl, 64000}, {&pic_vastela, 64000},   {&pic_long_way, 64000},   {&pic_2nd, 64000},
    {&pic_no_entry, 64000}, {&pic_minne, 64000},     {&pic_neljas, 64000},     {&pic_sanotaan, 64000},
    {&pic_6th, 64000},      {&pic_one_step, 64000},  {&pic_kirune, 64000},     {&pic_dolpha, 64000},
    {&pic_brenta, 64000},   {&pic_sakom, 64000},     {&pic_greets, 64000},     {&pic_varko, 64000},
    {&pic_ostava, 64000},   {&pic_ostava2, 64000},   {&pic_4acidr, 64000},
};

namespace {

// Released in this order.
uint8_t** const release_order[] = {
    &palette_main, &pic_f1,       &scratch_frame, &blur_frame,   &pic_title,    &palette_reversed,
    &pic_vastela,  &pic_long_way, &pic_2nd,       &pic_no_entry, &pic_minne,    &pic_neljas,
    &pic_sanotaan, &pic_6th,      &pic_one_step,  &pic_kirune,   &pic_dolpha,   &pic_brenta,
    &pic_sakom,    &pic_greets,   &pic_vasttitl,  &pic_varko,    &pic_ostava,   &pic_ostava2,
    &pic_4acidr,   &pic_tausta,   &pic_kerrokst,  &work_frame,   &pic_zoom_1,   &pic_zoom_2,
    &pic_zoom_3,
};

struct PictureLoad {
  const char* name;
  uint8_t** destination;
  int bytes;
};

// Loaded in this order: the last one's palette becomes palette_main.
const PictureLoad pictures[] = {
    {"vastela.pcx", &pic_vastela, 64000},   {"long_way.pcx", &pic_long_way, 64000},
    {"2nd.pcx", &pic_2nd, 64000},           {"no_entry.pcx", &pic_no_entry, 64000},
    {"minne.pcx", &pic_minne, 64000},       {"neljas.pcx", &pic_neljas, 64000},
    {"sanotaan.pcx", &pic_sanotaan, 64000}, {"6th.pcx", &pic_6th, 64000},
    {"one_step.pcx", &pic_one_step, 64000}, {"kirune.pcx", &pic_kirune, 64000},
    {"dolpha.pcx", &pic_dolpha, 64000},     {"brenta.pcx", &pic_brenta, 64000},
    {"sakom.pcx", &pic_sakom, 64000},       {"greets.pcx", &pic_greets, 64000},
    {"vasttitl.pcx", &pic_vasttitl, 64000}, {"varko.pcx", &pic_varko, 64000},
    {"ostava.pcx", &pic_ostava, 64000},     {"ostava2.pcx", &pic_ostava2, 64000},
    {"4acidr.pcx", &pic_4acidr, 64000},     {"f1.pcx", &pic_f1, 64000},
    {"title.pcx", &pic_title, 25920},       {"tausta.pcx", &pic_tausta, 64000},
    {"kerrokst.pcx", &pic_kerrokst, 6000},  {"zoom_1.pcx", &pic_zoom_1, 64000},
    {"zoom_2.pcx", &pic_zoom_2, 64000},     {"zoom_3.pcx", &pic_zoom_3, 64000},
};

void (*const scene_sequence[])() = {
    scene_01, scene_02, scene_03, scene_04, scene_05, scene_06, scene_07,
    scene_08, scene_09, scene_10, scene_11, scene_12, scene_13, scene_14,
    scene_15, scene_16, scene_17, scene_18, scene_19, scene_20, scene_21,
};

void sync_handler(int command, int, int) { sync_callback(command); }

}  // namespace

void allocate_buffers() {
  // Zero-filled so that a buffer shown before anything is drawn into it looks the same every run.
  for (const DemoBuffer& b : demo_buffers) {
    *b.pointer = static_cast<uint8_t*>(std::calloc(1, b.bytes));
    if (!*b.pointer) {
      console_print("\nout of memory\n");
      end_program(255);
    }
  }
}

void free_buffers() {
  for (uint8_t** p : release_order) {
    std::free(*p);
    *p = nullptr;
  }
}

void init_demo() {
  start_sound();
  console_print("\ntalo, jossa on seitsem\x84n kerrosta.");
  load_music("vastsong.xm");
  read_archive_header();
  allocate_buffers();
  init_objects();
  init_zoom_tables();
  for (const PictureLoad& p : pictures) load_picture(p.name, *p.destination, palette_main, p.bytes);
  for (int i = 0; i < 256; ++i) std::memcpy(palette_reversed + 3 * i, palette_main + 3 * (255 - i), 3);
}

void shutdown_demo(int abort) {
  set_text_mode();
  stop_music();
  free_objects();
  free_buffers();
  if (abort == 1) end_program(255);
  console_print("\nVaRKO sy\x94 teij\x84t!\n");
}

void run_demo() {
  init_demo();
  play_music();
  player_set_sync_handler(sync_handler);
  set_graphics_mode();
  set_end_hook(END_SHUTDOWN, [](int status) { shutdown_demo(1); return status; });
  for (int i = 0; i < 21; ++i) {
    current_scene.store(i + 1, std::memory_order_relaxed);
    scene_sequence[i]();
  }
  current_scene.store(0, std::memory_order_relaxed);
  set_end_hook(END_SHUTDOWN, nullptr);
  shutdown_demo(0);
}
