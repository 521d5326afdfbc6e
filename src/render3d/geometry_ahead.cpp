#include "render3d/geometry_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/console.h"
#include "base/word_wait.h"
#include "machine/flow_sync.h"
#include "render3d/raster_bands.h"
#include "render3d/raster_rows.h"
#include "render3d/render.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define AHEAD_PAUSE() _mm_pause()
#else
#define AHEAD_PAUSE() ((void)0)
#endif

namespace {

constexpr int OBJECTS = 4;

// What a placement depends on besides the object's own vertices.
struct Inputs {
  int32_t angle_x, angle_y, angle_z, centre_x, centre_y, distance;
  bool operator==(const Inputs&) const = default;
};

// The inputs of each scene object's last two placements, to predict the next from.
struct History {
  Inputs last{}, before{};
  int placements = 0;
};
History history[OBJECTS];

// The work ahead: handed over by the flow, run by the helper (or taken back by the flow before
// it starts), done. The flow writes the job and the copy's set-up only while it is idle, and
// reads the copy only once the geometry is done; the state's release and acquire order the
// rest. BANDS: the geometry is done and the helper draws bands of it ahead (below).
enum State : int { IDLE, HANDED, RUNNING, BANDS, DONE };
std::atomic<int> state{IDLE};
std::atomic<uint32_t> hand_overs{0};   // the helper sleeps on it
bool enabled = false;
bool helper_started = false;

// The helper's objects (static: the helper outlives exit). A job starts from the object's
// vertices, or from the copy that holds them, and works in the other copy.
Object3D copies[2];
const Object3D* copy_faces_of[2] = {};  // whose faces each copy holds
Object3D* job_object = nullptr;
const Vertex3D* job_from = nullptr;
int job_copy = 0;
Inputs job_inputs{};
// A taken placement leaves the object's vertices in the copy that worked them out, and taken
// faces their texture coordinates: the next frame's work starts from that copy, so the flow
// does not copy some hundreds of kilobytes back and forth every frame. They come back into the
// object (give_back) before the flow works on it itself or the copy is needed for another job.
Object3D* held = nullptr;
int vertices_in = 0;                    // the copy holding the held object's vertices
int faces_in = -1;                      // and the one holding its texture coordinates, if any
Object3D* sorted_ready = nullptr;       // placed from the work ahead; its sorted faces wait
int64_t taken = 0;
uint32_t job_number = 0;                // the hand-over count of the job
bool job_taken = false;                 // a job is taken once

// The next frame's faces drawn ahead. The flow can draw a frame's faces only once the scene is
// done with the render target. So once the helper has the next frame's triangles and this
// frame's faces are drawn (the edge tables the next frame starts from), it opens row bands of
// them: it and the band helpers (one with three threads, two with four or more) draw bands, in
// order, into a layer of their own until the flow comes to draw them. The helper then gives up
// the band it is on (another drawer goes on with it) and goes on to the next frame's geometry;
// the band helpers and the flow draw the bands left straight into the target, and the flow
// lays the layered ones onto it. Rows are drawn and carried from frame to frame band by band as
// in one pass, so the bytes are the same whoever draws which band.
constexpr int32_t BANDS_AHEAD = 6;
uint8_t layer[EDGE_ROWS * raster_rows::FRAME_WIDTH];
uint8_t layer_mask[EDGE_ROWS * raster_rows::FRAME_WIDTH];
raster_rows::EdgeRow layer_rows[EDGE_ROWS];
// What the bands are drawn from: set up by the helper before it opens them, unchanged until the
// flow has drawn that frame's faces (the helper opens the next ones only after that).
struct BandsJob {
  Object3D* object;
  const BandTriangle* list;
  int32_t triangles;
  RowBands bands;
};
BandsJob bands_job;
bool band_layered[EDGE_ROWS];           // read by the flow once every band is finished
// The claims word: the job number, ARRIVED once the flow draws the frame (bands then go straight
// into the target), the count of bands (0 until the helper opens them) and the next band to
// claim. A claim counts only for its own job, so a drawer late for a job the flow has finished or
// stopped claims nothing of the next one.
constexpr int CLAIM_BITS = 15;
constexpr uint64_t CLAIM_MASK = (uint64_t{1} << CLAIM_BITS) - 1;
constexpr uint64_t ARRIVED = uint64_t{1} << 31;
std::atomic<uint64_t> band_claims{0};
std::atomic<int32_t> bands_finished{0};
std::atomic<uint32_t> drawn_job{0};     // the job whose frame's faces are drawn
std::atomic<uint32_t> bands_opened{0};  // the band helper sleeps on it
int band_helpers_started = 0;
Object3D* bands_for = nullptr;          // placed from the work ahead whose bands go on

inline uint32_t claims_job(uint64_t w) { return uint32_t(w >> 32); }
inline int32_t claims_count(uint64_t w) { return int32_t((w >> CLAIM_BITS) & CLAIM_MASK); }
inline int32_t claims_next(uint64_t w) { return int32_t(w & CLAIM_MASK); }

// The triangles of the work ahead, in two lists: the helper fills one while the flow draws from
// the other.
BandTriangle triangles[2][MAX_FACES];
int job_list = 0;

int index_of(const Object3D& object) {
  for (int i = 0; i < OBJECTS; ++i)
    if (&scene3d.objects[i] == &object) return i;
  return -1;
}

// The next value of a step that keeps going: angles wrap to 0 past 359, as the scenes turn them.
int32_t next_angle(int32_t before, int32_t last) {
  int32_t step = last - before;
  if (step < -180) step += 360;
  const int32_t next = last + step;
  return step > 0 && next > 359 ? 0 : next;
}

Inputs predict(const Inputs& before, const Inputs& last) {
  return {next_angle(before.angle_x, last.angle_x),
          next_angle(before.angle_y, last.angle_y),
          next_angle(before.angle_z, last.angle_z),
          last.centre_x + (last.centre_x - before.centre_x),
          last.centre_y + (last.centre_y - before.centre_y),
          last.distance + (last.distance - before.distance)};
}

inline void spin_wait(int& spins) {
  if (++spins < 256) AHEAD_PAUSE();
  else std::this_thread::yield();
}

// The sort helper (geometry_ahead_start(4)) takes ranges of the helper's depth sort, the
// largest part of the work ahead that splits without moving much between cores. It sleeps on
// sort_wakes.
std::atomic<uint32_t> sort_wakes{0};
std::atomic<int> sort_helper_asleep{0};
bool sort_helper_started = false;

// A batch of numbered tasks the helper and the sort helper both claim. The claims word packs
// the batch number, its task count and the next task, so a late claim of a finished batch takes
// nothing; the helper changes the task only once every task of the batch is finished.
using ShareTask = void (*)(int32_t);
std::atomic<uint64_t> share_claims{0};
std::atomic<ShareTask> share_task{nullptr};
std::atomic<int32_t> shares_finished{0};
uint32_t share_batch = 0;

bool take_share() {
  uint64_t w = share_claims.load(std::memory_order_acquire);
  for (;;) {
    const int32_t count = int32_t((w >> 16) & 0xFFFF), next = int32_t(w & 0xFFFF);
    if (next >= count) return false;
    const ShareTask task = share_task.load(std::memory_order_relaxed);
    if (share_claims.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      task(next);
      shares_finished.fetch_add(1, std::memory_order_release);
      return true;
    }
  }
}

// Runs task(0 .. count-1) on the helper and, once it is awake, the sort helper.
void share(int32_t count, ShareTask task) {
  if (!sort_helper_started || count <= 1) {
    for (int32_t k = 0; k < count; ++k) task(k);
    return;
  }
  share_task.store(task, std::memory_order_relaxed);
  shares_finished.store(0, std::memory_order_relaxed);
  share_claims.store(uint64_t(++share_batch) << 32 | uint64_t(count) << 16, std::memory_order_release);
  while (take_share()) {
  }
  for (int spins = 0; shares_finished.load(std::memory_order_acquire) < count;) spin_wait(spins);
}

// Wakes the sort helper ahead of the sort (a wake-up takes about as long as the selection), so
// that it is up when the ranges come: a woken sort helper waits for them SORT_WAIT at most.
// Objects of fewer faces seldom select enough of them to share the sort.
constexpr int32_t SORT_HELP_FACES = 512;
void wake_sort_helper() {
  if (!sort_helper_started) return;
  sort_wakes.fetch_add(1, std::memory_order_seq_cst);
  if (sort_helper_asleep.load(std::memory_order_seq_cst)) word_notify_one(sort_wakes);
}
constexpr auto SORT_WAIT = std::chrono::microseconds(40);

void sort_helper() {
  for (;;) {
    const uint32_t seen = sort_wakes.load(std::memory_order_seq_cst);
    const auto until = std::chrono::steady_clock::now() + SORT_WAIT;
    for (int spins = 0;; ++spins) {
      if (take_share()) {
        while (take_share()) {
        }
        break;
      }
      if (spins % 16 == 15 && std::chrono::steady_clock::now() > until) break;
      AHEAD_PAUSE();
    }
    sort_helper_asleep.store(1, std::memory_order_seq_cst);
    if (sort_wakes.load(std::memory_order_seq_cst) == seen) word_wait(sort_wakes, seen);
    sort_helper_asleep.store(0, std::memory_order_seq_cst);
  }
}

void work_ahead() {
  Object3D& copy = copies[job_copy];
  std::memcpy(copy.vertices, job_from, sizeof(Vertex3D) * size_t(copy.vertex_count));
  const Inputs& in = job_inputs;
  transform_and_project_at(copy, in.angle_x, in.angle_y, in.angle_z, in.centre_x, in.centre_y, in.distance);
  if (copy.face_count >= SORT_HELP_FACES) wake_sort_helper();
  select_mapped_faces(copy);
  if (copy.draw_count > 0) sort_faces_alone(copy, share);
  // Band helpers read the list as much as the helper does.
  list_triangles(copy, triangles[job_list], band_helpers_started > 0);
}

// A band of the job's to draw, or -1 once they are all claimed, the job is over or (for the
// helper, which has the next geometry to work out) the flow has arrived; layered tells whether
// it goes into the layer. While a claimed band is unfinished the flow neither moves on nor
// changes the job, so the drawer may read bands_job after claiming.
int32_t claim_band(uint32_t job, bool stop_at_arrival, bool& layered) {
  uint64_t w = band_claims.load(std::memory_order_acquire);
  for (;;) {
    if (claims_job(w) != job || claims_next(w) >= claims_count(w)) return -1;
    layered = (w & ARRIVED) == 0;
    if (!layered && stop_at_arrival) return -1;
    if (band_claims.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return claims_next(w);
  }
}

// The band the helper gave up when the flow arrived (or stopped the bands), with its job and the
// first triangle it did not draw (job << 32 | triangle << 16 | band): the helper does not finish
// a band that others can go on with, as the geometry of the frame after waits for it. The
// drawers after the flow's arrival go on with it in the layer, from that triangle.
constexpr uint64_t NONE_GIVEN_UP = ~uint64_t{0};
std::atomic<uint64_t> given_up{NONE_GIVEN_UP};
uint32_t helper_job = 0;  // the job whose bands the helper draws
bool helper_stops() {
  const uint64_t w = band_claims.load(std::memory_order_relaxed);
  return claims_job(w) != helper_job || (w & ARRIVED) != 0;
}

// The job's band given up, if any (triangle << 16 | band): -1 when there is none.
int32_t take_given_up(uint32_t job) {
  uint64_t g = given_up.load(std::memory_order_relaxed);
  if (g == NONE_GIVEN_UP || uint32_t(g >> 32) != job ||
      !given_up.compare_exchange_strong(g, NONE_GIVEN_UP, std::memory_order_acq_rel))
    return -1;
  return int32_t(uint32_t(g));
}

// A layered band starts at triangle 0 (from) or goes on from where the helper gave it up.
void draw_claimed_band(int32_t b, bool layered, bool stoppable = false, int32_t from = 0) {
  const BandsJob& j = bands_job;
  const int32_t lo = j.bands.first_row[b], hi = j.bands.first_row[b + 1];
  if (layered) {
    const int32_t next = draw_band_layered(*j.object, layer_rows, layer, layer_mask, j.list, j.triangles, lo, hi,
                                           from, stoppable ? helper_stops : nullptr);
    if (next < j.triangles) {  // not finished
      given_up.store(uint64_t(helper_job) << 32 | uint32_t(next) << 16 | uint32_t(b), std::memory_order_release);
      return;
    }
    band_layered[b] = true;
  } else {
    draw_band(*j.object, j.list, j.triangles, lo, hi);
  }
  bands_finished.fetch_add(1, std::memory_order_release);
}

void go_on_with_given_up(int32_t given) { draw_claimed_band(given & 0xFFFF, true, false, given >> 16); }

// The bands a drawer claims of the job; none after its last claim fails. The helper
// (stop_at_arrival) gives up its band once the flow arrives if band helpers can go on with it
// beside the flow (alone, the flow would only wait less to draw more); the others go on with a
// band given up first, as the flow then finishes the job only when that band is drawn.
void draw_bands(uint32_t job, bool stop_at_arrival) {
  bool layered = false;
  for (;;) {
    if (!stop_at_arrival) {
      const uint64_t w = band_claims.load(std::memory_order_acquire);
      const int32_t given = claims_job(w) == job && (w & ARRIVED) ? take_given_up(job) : -1;
      if (given >= 0) {
        go_on_with_given_up(given);
        continue;
      }
    }
    const int32_t b = claim_band(job, stop_at_arrival, layered);
    if (b < 0) return;
    draw_claimed_band(b, layered, stop_at_arrival && band_helpers_started > 0);
  }
}

void band_helper() {
  uint32_t seen = 0;
  for (;;) {
    while (bands_opened.load(std::memory_order_acquire) == seen) word_wait(bands_opened, seen);
    seen = bands_opened.load(std::memory_order_acquire);
    draw_bands(claims_job(band_claims.load(std::memory_order_acquire)), false);
  }
}

// The helper's part once the job's geometry is done: it waits for this frame's faces to be
// drawn, opens the bands unless the flow has stopped them, and draws some until the flow comes.
void open_bands(uint32_t job, Object3D& object, const BandTriangle* list, int32_t triangles) {
  for (int spins = 0; drawn_job.load(std::memory_order_acquire) != job;) {
    if (state.load(std::memory_order_acquire) != BANDS) return;  // stopped
    spin_wait(spins);
  }
  bands_job.object = &object;
  bands_job.list = list;
  bands_job.triangles = triangles;
  // Its drawers: the flow, the helper and the band helpers (the pool never draws these bands).
  const int32_t drawers = 2 + band_helpers_started;
  split_rows(list, triangles, std::max(BANDS_AHEAD, 2 * raster_threads(triangles, drawers)), bands_job.bands);
  std::memset(band_layered, 0, sizeof band_layered);
  bands_finished.store(0, std::memory_order_relaxed);
  uint64_t closed = uint64_t(job) << 32;
  if (!band_claims.compare_exchange_strong(closed, closed | uint64_t(bands_job.bands.count) << CLAIM_BITS,
                                           std::memory_order_acq_rel))
    return;
  if (band_helpers_started > 0) {
    bands_opened.fetch_add(1, std::memory_order_release);
    word_notify_all(bands_opened);
  }
  helper_job = job;
  draw_bands(job, true);
}

bool has_bands_ahead(const Object3D& copy) { return copy.draw_enabled == 1 && copy.draw_count > 0; }

void helper() {
  uint32_t seen = 0;
  for (;;) {
    while (hand_overs.load(std::memory_order_acquire) == seen) word_wait(hand_overs, seen);
    seen = hand_overs.load(std::memory_order_acquire);
    int expected = HANDED;
    if (!state.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) continue;
    work_ahead();
    const Object3D& copy = copies[job_copy];
    if (has_bands_ahead(copy)) {
      // The job as it stands now: the flow may set up the next one once this one is in BANDS.
      const uint32_t job = job_number;
      Object3D& object = *job_object;
      const BandTriangle* list = triangles[job_list];
      const int32_t count = copy.draw_count;
      state.store(BANDS, std::memory_order_release);
      open_bands(job, object, list, count);
      // The flow may have finished the bands and moved on: only BANDS becomes DONE.
      int drawing = BANDS;
      state.compare_exchange_strong(drawing, DONE, std::memory_order_acq_rel);
      continue;
    }
    state.store(DONE, std::memory_order_release);
  }
}

// Waits for the geometry handed over, or takes it back if the helper has not begun: true when
// it is done. Bands being drawn ahead go on.
bool geometry_done() {
  int s = HANDED;
  if (state.compare_exchange_strong(s, IDLE, std::memory_order_acq_rel)) return false;
  for (int spins = 0; state.load(std::memory_order_acquire) == RUNNING;) spin_wait(spins);
  return state.load(std::memory_order_acquire) != IDLE;
}

// Waits until the bands claimed in this claims word are finished or given up (the bands are
// thrown away).
void wait_for_bands(uint64_t claims) {
  const int32_t claimed = std::min(claims_next(claims), claims_count(claims));
  for (int spins = 0; bands_finished.load(std::memory_order_acquire) < claimed;) {
    if (take_given_up(claims_job(claims)) >= 0) bands_finished.fetch_add(1, std::memory_order_relaxed);
    spin_wait(spins);
  }
}

// Stops the bands ahead, waits for those being drawn and leaves the state IDLE. The helper
// may still be on its way out of BANDS, but it reads and writes nothing of the job any more:
// its BANDS becomes DONE only if the flow has not moved on.
void stop_bands() {
  const int s = state.load(std::memory_order_acquire);
  if (s == BANDS || s == DONE) {
    const uint64_t claims = band_claims.exchange(0, std::memory_order_acq_rel);
    if (claims_job(claims) == job_number) wait_for_bands(claims);
  }
  state.store(IDLE, std::memory_order_relaxed);
  bands_for = nullptr;
}

// Takes back work the helper has not begun, or waits for the work it is doing, and leaves the
// state IDLE. True when the work was done: the copy holds its results until the next hand-over.
bool settle() {
  const bool done = geometry_done();
  stop_bands();
  return done;
}

void give_back_faces() {
  if (faces_in < 0) return;
  const Object3D& copy = copies[faces_in];
  for (int32_t f = 0; f < held->face_count; ++f) std::memcpy(held->faces[f].tex_uv, copy.faces[f].tex_uv, 6);
  faces_in = -1;
}

// The held object's vertices and texture coordinates back into it. The helper never writes the
// copies holding them, so this needs no wait.
void give_back() {
  if (!held) return;
  std::memcpy(held->vertices, copies[vertices_in].vertices, sizeof(Vertex3D) * size_t(held->vertex_count));
  give_back_faces();
  held = nullptr;
}

void give_back(const Object3D& object) {
  if (held == &object) give_back();
}

}  // namespace

void geometry_ahead_start(int threads) {
  enabled = threads >= 1;
  try {
    if (enabled && !helper_started) {
      std::thread(helper).detach();
      helper_started = true;
    }
    for (; band_helpers_started < std::min(threads - 1, 2); ++band_helpers_started) std::thread(band_helper).detach();
    if (threads >= 4 && !sort_helper_started) {
      std::thread(sort_helper).detach();
      sort_helper_started = true;
    }
  } catch (const std::exception&) {
    console_error("cannot start the threads for the geometry ahead");
    std::exit(2);
  }
}

bool take_placed_ahead(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z, int32_t centre_x,
                       int32_t centre_y) {
  sorted_ready = nullptr;
  const int i = index_of(object);
  if (!enabled || i < 0 || flow_reads_traced(object.distance)) {
    give_back(object);
    return false;
  }
  const Inputs now{angle_x, angle_y, angle_z, centre_x, centre_y, object.distance.load(std::memory_order_relaxed)};
  History& h = history[i];
  h.before = h.last;
  h.last = now;
  ++h.placements;
  if (!geometry_done() || job_taken || job_object != &object || !(job_inputs == now)) {
    stop_bands();
    give_back(object);
    return false;
  }
  // The helper's bands of this frame go on (or are done) until the flow draws its faces.
  if (has_bands_ahead(copies[job_copy])) bands_for = &object;
  // The copy now holds the vertices; the texture coordinates stay where they are until this
  // frame's faces are taken.
  held = &object;
  vertices_in = job_copy;
  job_taken = true;
  sorted_ready = &object;
  ++taken;
  return true;
}

const BandTriangle* take_sorted_ahead(Object3D& object) {
  if (sorted_ready != &object) {
    give_back(object);
    return nullptr;
  }
  sorted_ready = nullptr;
  // Selection writes the keys of the faces it selects and, with environment mapping, every
  // face's texture coordinates (which the copy then holds); the others keep what they had.
  const Object3D& copy = copies[job_copy];
  object.draw_count = copy.draw_count;
  for (int32_t p = 0; p < copy.draw_count; ++p) {
    const int32_t f = copy.draw_list[p];
    object.draw_list[p] = f;
    object.depth_key[f] = copy.depth_key[f];
  }
  if (object.env_mapping == 1) faces_in = job_copy;
  return triangles[job_list];
}

bool draw_faces_ahead(Object3D& object) {
  if (bands_for != &object) return false;
  bands_for = nullptr;
  const uint32_t job = job_number;
  const BandTriangle* list = triangles[job_list];
  // Arrived: the helper gives up the band it is drawing (gone on with by the others), and bands
  // from now on go straight into the target. Bands that never opened (the helper was late) are
  // drawn here instead.
  uint64_t w = band_claims.load(std::memory_order_acquire);
  while (claims_job(w) == job && claims_count(w) > 0 &&
         !band_claims.compare_exchange_weak(w, w | ARRIVED, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
  const bool opened = claims_job(w) == job && claims_count(w) > 0;
  if (!opened) band_claims.store(0, std::memory_order_release);
  // The next frame's geometry goes ahead while this one's faces are drawn (the helper takes it
  // once it is out of its band). It opens the next bands, writing the layer again, only once
  // these faces are drawn (faces_drawn).
  state.store(IDLE, std::memory_order_relaxed);
  place_next_ahead(object);
  if (!opened) {
    draw_listed_faces(object, list);
    return true;
  }
  // The flow draws the bands left beside the band helpers, without the pool: waking its workers
  // costs the flow more than they draw before the others are done.
  draw_bands(job, false);
  const RowBands& bands = bands_job.bands;
  for (int spins = 0; bands_finished.load(std::memory_order_acquire) < bands.count;) {
    const int32_t given = take_given_up(job);
    if (given >= 0) go_on_with_given_up(given);
    else spin_wait(spins);
  }
  for (int32_t b = 0; b < bands.count; ++b)
    if (band_layered[b]) lay_band(object, layer_rows, layer, layer_mask, bands.first_row[b], bands.first_row[b + 1]);
  return true;
}

void faces_drawn(const Object3D& object) {
  if (job_object != &object) return;
  // The job handed over for the next frame may open its bands now.
  band_claims.store(uint64_t(job_number) << 32, std::memory_order_release);
  drawn_job.store(job_number, std::memory_order_release);
}

const Vertex3D* current_vertices(const Object3D& object) {
  return held == &object ? copies[vertices_in].vertices : object.vertices;
}

const Face3D* current_faces(const Object3D& object) {
  return held == &object && faces_in >= 0 ? copies[faces_in].faces : object.faces;
}

void place_next_ahead(Object3D& object) {
  const int i = index_of(object);
  if (!enabled || i < 0 || history[i].placements < 2 || flow_reads_traced(object.distance)) return;
  settle();
  if (held != &object || object.env_mapping != 1) give_back();
  // The job works in the copy that holds neither the vertices it starts from nor the texture
  // coordinates the object may still need (after a frame placed but not drawn).
  job_object = &object;
  job_from = held ? copies[vertices_in].vertices : object.vertices;
  job_copy = held ? 1 - vertices_in : 0;
  if (faces_in == job_copy) give_back_faces();
  Object3D& copy = copies[job_copy];
  // Without environment mapping selection leaves the texture coordinates alone: the copy needs
  // the object's own.
  if (copy_faces_of[job_copy] != &object || object.env_mapping != 1) {
    std::memcpy(copy.faces, object.faces, sizeof(Face3D) * size_t(object.face_count));
    copy_faces_of[job_copy] = &object;
  }
  copy.vertex_count = object.vertex_count;
  copy.face_count = object.face_count;
  copy.env_mapping = object.env_mapping;
  copy.draw_enabled = object.draw_enabled;
  job_inputs = predict(history[i].before, history[i].last);
  job_list ^= 1;
  job_number = hand_overs.load(std::memory_order_relaxed) + 1;
  job_taken = false;
  state.store(HANDED, std::memory_order_release);
  hand_overs.fetch_add(1, std::memory_order_release);
  word_notify_one(hand_overs);
}

int64_t placements_taken_ahead() { return taken; }

void wait_for_work_ahead() {
  for (int s = state.load(std::memory_order_acquire); s == HANDED || s == RUNNING || s == BANDS;
       s = state.load(std::memory_order_acquire))
    std::this_thread::yield();
}

void forget_geometry_ahead() {
  settle();
  give_back();
  job_object = nullptr;
  copy_faces_of[0] = copy_faces_of[1] = nullptr;
  sorted_ready = nullptr;
  for (History& h : history) h = History{};
}
