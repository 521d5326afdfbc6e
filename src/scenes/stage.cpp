#include "scenes/stage.h"

#include <cstdlib>
#include <memory>

#include "data/pcx.h"
#include "base/console.h"
#include "machine/flow_sync.h"
#include "machine/program_end.h"
#include "machine/trace.h"
#include "machine/viewer.h"
#include "player/player.h"
#include "scenes/play_range.h"
#include "machine/hud.h"

// Constant-initialised: the program starts with a fresh record, before any code runs.
constinit Stage stage;

constexpr StageBuffer stage_buffers[STAGE_BUFFERS] = {
    {"f1.pcx", &stage.pic_f1, FRAME_BYTES},
    {nullptr, &stage.scratch_frame, FRAME_BYTES},
    {nullptr, &stage.palette_main, PALETTE_BYTES},
    {nullptr, &stage.palette_reversed, PALETTE_BYTES},
    {nullptr, &stage.blur_frame, FRAME_BYTES},
    {"zoom_1.pcx", &stage.pic_zoom_1, FRAME_BYTES},
    {"zoom_2.pcx", &stage.pic_zoom_2, FRAME_BYTES},
    {"zoom_3.pcx", &stage.pic_zoom_3, FRAME_BYTES},
    {"title.pcx", &stage.pic_title, TITLE_BYTES},
    {"tausta.pcx", &stage.pic_tausta, FRAME_BYTES},
    {"kerrokst.pcx", &stage.pic_kerrokst, STRIP_BYTES},
    {nullptr, &stage.work_frame, FRAME_BYTES},
    {"vasttitl.pcx", &stage.pic_vasttitl, FRAME_BYTES},
    {"vastela.pcx", &stage.pic_vastela, FRAME_BYTES},
    {"long_way.pcx", &stage.pic_long_way, FRAME_BYTES},
    {"2nd.pcx", &stage.pic_2nd, FRAME_BYTES},
    {"no_entry.pcx", &stage.pic_no_entry, FRAME_BYTES},
    {"minne.pcx", &stage.pic_minne, FRAME_BYTES},
    {"neljas.pcx", &stage.pic_neljas, FRAME_BYTES},
    {"sanotaan.pcx", &stage.pic_sanotaan, FRAME_BYTES},
    {"6th.pcx", &stage.pic_6th, FRAME_BYTES},
    {"one_step.pcx", &stage.pic_one_step, FRAME_BYTES},
    {"kirune.pcx", &stage.pic_kirune, FRAME_BYTES},
    {"dolpha.pcx", &stage.pic_dolpha, FRAME_BYTES},
    {"brenta.pcx", &stage.pic_brenta, FRAME_BYTES},
    {"sakom.pcx", &stage.pic_sakom, FRAME_BYTES},
    {"greets.pcx", &stage.pic_greets, FRAME_BYTES},
    {"varko.pcx", &stage.pic_varko, FRAME_BYTES},
    {"ostava.pcx", &stage.pic_ostava, FRAME_BYTES},
    {"ostava2.pcx", &stage.pic_ostava2, FRAME_BYTES},
    {"4acidr.pcx", &stage.pic_4acidr, FRAME_BYTES},
};

void (*abort_hook)() = nullptr;

namespace {

// The rows of stage_buffers in two further orders, named by their buffers.
constexpr uint8_t** load_order[] = {
    &stage.pic_vastela, &stage.pic_long_way, &stage.pic_2nd, &stage.pic_no_entry, &stage.pic_minne,
    &stage.pic_neljas, &stage.pic_sanotaan, &stage.pic_6th, &stage.pic_one_step, &stage.pic_kirune,
    &stage.pic_dolpha, &stage.pic_brenta, &stage.pic_sakom, &stage.pic_greets, &stage.pic_vasttitl,
    &stage.pic_varko, &stage.pic_ostava, &stage.pic_ostava2, &stage.pic_4acidr, &stage.pic_f1,
    &stage.pic_title, &stage.pic_tausta, &stage.pic_kerrokst, &stage.pic_zoom_1, &stage.pic_zoom_2,
    &stage.pic_zoom_3,
};

constexpr uint8_t** release_order[] = {
    &stage.palette_main, &stage.pic_f1, &stage.scratch_frame, &stage.blur_frame, &stage.pic_title,
    &stage.palette_reversed, &stage.pic_vastela, &stage.pic_long_way, &stage.pic_2nd, &stage.pic_no_entry,
    &stage.pic_minne, &stage.pic_neljas, &stage.pic_sanotaan, &stage.pic_6th, &stage.pic_one_step,
    &stage.pic_kirune, &stage.pic_dolpha, &stage.pic_brenta, &stage.pic_sakom, &stage.pic_greets,
    &stage.pic_vasttitl, &stage.pic_varko, &stage.pic_ostava, &stage.pic_ostava2, &stage.pic_4acidr,
    &stage.pic_tausta, &stage.pic_kerrokst, &stage.work_frame, &stage.pic_zoom_1, &stage.pic_zoom_2,
    &stage.pic_zoom_3,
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

void stage_fresh() {
  free_buffers();
  std::destroy_at(&stage);
  std::construct_at(&stage);
}

void load_pictures() {
  for (uint8_t** pointer : load_order) {
    const StageBuffer& b = stage_buffers[row_of(pointer)];
    load_picture(b.entry, *b.pointer, stage.palette_main, b.bytes);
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
  const bool fast_forwarding = fast_forward_active();
  int position = 0, row = 0, error = 0;
  {
    // A row's status and its sync commands are one unit: the status read here is that of a row
    // whose commands are done, and its S line follows their lines.
    FlowEvent event;
    error = player_status(position, row);
    if (error == 0) {
      stage.music_position = position;
      stage.music_row = row;
      // The start point's own status line is the first line written; the end point's the last.
      follow_play_start(position, row);
      trace_line("S %d %d", position, row);
    }
  }
  if (error != 0) player_fatal(error);
  // The fast-forward has ended at this read: the display gets the picture its last frame owes.
  if (fast_forwarding && !fast_forward_active()) make_unmade_frame();
  hud_set_status(position, row);
  follow_play_end(position, row);
}

void set_music_position(int position) {
  FlowEvent event;
  trace_line("J %d", position);
  stage.music_moved = true;
  player_set_position(position);
}

void abort_run() {
  if (abort_hook) abort_hook();
  end_program(255);
}
