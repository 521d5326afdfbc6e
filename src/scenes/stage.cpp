#include "scenes/stage.h"

#include <cstdlib>

#include "data/pcx.h"
#include "display/console.h"
#include "display/flow_sync.h"
#include "display/program_end.h"
#include "display/trace.h"
#include "display/viewer.h"
#include "display/window.h"
#include "player/player.h"
#include "scenes/play_range.h"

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

constexpr StageBuffer stage_buffers[STAGE_BUFFERS] = {
    {"f1.pcx", &pic_f1, FRAME_BYTES},
    {nullptr, &scratch_frame, FRAME_BYTES},
    {nullptr, &palette_main, PALETTE_BYTES},
    {nullptr, &palette_reversed, PALETTE_BYTES},
    {nullptr, &blur_frame, FRAME_BYTES},
    {"zoom_1.pcx", &pic_zoom_1, FRAME_BYTES},
    {"zoom_2.pcx", &pic_zoom_2, FRAME_BYTES},
    {"zoom_3.pcx", &pic_zoom_3, FRAME_BYTES},
    {"title.pcx", &pic_title, TITLE_BYTES},
    {"tausta.pcx", &pic_tausta, FRAME_BYTES},
    {"kerrokst.pcx", &pic_kerrokst, STRIP_BYTES},
    {nullptr, &work_frame, FRAME_BYTES},
    {"vasttitl.pcx", &pic_vasttitl, FRAME_BYTES},
    {"vastela.pcx", &pic_vastela, FRAME_BYTES},
    {"long_way.pcx", &pic_long_way, FRAME_BYTES},
    {"2nd.pcx", &pic_2nd, FRAME_BYTES},
    {"no_entry.pcx", &pic_no_entry, FRAME_BYTES},
    {"minne.pcx", &pic_minne, FRAME_BYTES},
    {"neljas.pcx", &pic_neljas, FRAME_BYTES},
    {"sanotaan.pcx", &pic_sanotaan, FRAME_BYTES},
    {"6th.pcx", &pic_6th, FRAME_BYTES},
    {"one_step.pcx", &pic_one_step, FRAME_BYTES},
    {"kirune.pcx", &pic_kirune, FRAME_BYTES},
    {"dolpha.pcx", &pic_dolpha, FRAME_BYTES},
    {"brenta.pcx", &pic_brenta, FRAME_BYTES},
    {"sakom.pcx", &pic_sakom, FRAME_BYTES},
    {"greets.pcx", &pic_greets, FRAME_BYTES},
    {"varko.pcx", &pic_varko, FRAME_BYTES},
    {"ostava.pcx", &pic_ostava, FRAME_BYTES},
    {"ostava2.pcx", &pic_ostava2, FRAME_BYTES},
    {"4acidr.pcx", &pic_4acidr, FRAME_BYTES},
};

std::atomic<int32_t> quit_request{QUIT_NONE};
std::atomic<int32_t> sync_flag_1{0};
std::atomic<int32_t> sync_flag_2{0};

int32_t music_position = 0;
int32_t music_row = 0;

void (*abort_hook)() = nullptr;

namespace {

// The rows of stage_buffers in two further orders, named by their buffers.
constexpr uint8_t** load_order[] = {
    &pic_vastela, &pic_long_way, &pic_2nd,    &pic_no_entry, &pic_minne,    &pic_neljas,  &pic_sanotaan,
    &pic_6th,     &pic_one_step, &pic_kirune, &pic_dolpha,   &pic_brenta,   &pic_sakom,   &pic_greets,
    &pic_vasttitl, &pic_varko,   &pic_ostava, &pic_ostava2,  &pic_4acidr,   &pic_f1,      &pic_title,
    &pic_tausta,  &pic_kerrokst, &pic_zoom_1, &pic_zoom_2,   &pic_zoom_3,
};

constexpr uint8_t** release_order[] = {
    &palette_main, &pic_f1,       &scratch_frame, &blur_frame,   &pic_title,    &palette_reversed,
    &pic_vastela,  &pic_long_way, &pic_2nd,       &pic_no_entry, &pic_minne,    &pic_neljas,
    &pic_sanotaan, &pic_6th,      &pic_one_step,  &pic_kirune,   &pic_dolpha,   &pic_brenta,
    &pic_sakom,    &pic_greets,   &pic_vasttitl,  &pic_varko,    &pic_ostava,   &pic_ostava2,
    &pic_4acidr,   &pic_tausta,   &pic_kerrokst,  &work_frame,   &pic_zoom_1,   &pic_zoom_2,
    &pic_zoom_3,
};

constexpr int row_of(uint8_t** pointer) {
  for (int i = 0; i < STAGE_BUFFERS; ++i)
    if (stage_buffers[i].pointer == pointer) return i;
  return -1;
}

// True when order names each row that passes keep exactly once and no other row.
template <size_t N>
constexpr bool covers(uint8_t** const (&order)[N], bool (*keep)(const StageBuffer&)) {
  int seen[STAGE_BUFFERS] = {};
  for (uint8_t** pointer : order) {
    const int row = row_of(pointer);
    if (row < 0 || !keep(stage_buffers[row]) || seen[row]++ != 0) return false;
  }
  size_t kept = 0;
  for (const StageBuffer& b : stage_buffers) kept += keep(b) ? 1 : 0;
  return kept == N;
}

static_assert(covers(load_order, [](const StageBuffer& b) { return b.entry != nullptr; }),
              "every picture is loaded once");
static_assert(covers(release_order, [](const StageBuffer&) { return true; }), "every buffer is released once");

}  // namespace

void allocate_buffers() {
  // Zero-filled so that a buffer shown before anything is drawn into it looks the same every run.
  for (const StageBuffer& b : stage_buffers) {
    *b.pointer = static_cast<uint8_t*>(std::calloc(1, b.bytes));
    if (!*b.pointer) {
      console_print("\nout of memory\n");
      end_program(255);
    }
  }
}

void load_pictures() {
  for (uint8_t** pointer : load_order) {
    const StageBuffer& b = stage_buffers[row_of(pointer)];
    load_picture(b.entry, *b.pointer, palette_main, b.bytes);
  }
}

void free_buffers() {
  for (uint8_t** pointer : release_order) {
    std::free(*pointer);
    *pointer = nullptr;
  }
}

void update_music_status() {
  viewer_checkpoint();
  int position = 0, row = 0, error = 0;
  {
    // A row's status and its sync commands are one unit: the status read here is that of a row
    // whose commands are done, and its S line follows their lines.
    FlowEvent event;
    error = player_status(position, row);
    if (error == 0) {
      music_position = position;
      music_row = row;
      // The start point's own status line is the first line written; the end point's the last.
      follow_play_start(position, row);
      trace_line("S %d %d", position, row);
    }
  }
  if (error != 0) player_fatal(error);
  hud_set_status(position, row);
  follow_play_end(position, row);
}

void set_music_position(int position) {
  FlowEvent event;
  trace_line("J %d", position);
  player_set_position(position);
}

void abort_run() {
  if (abort_hook) abort_hook();
  end_program(255);
}
