#include "render3d/geometry_ahead.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/console.h"
#include "base/word_wait.h"
#include "machine/flow_sync.h"
#include "render3d/raster_bands.h"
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
// reads the copy only once it is done; the state's release and acquire order the rest.
enum State : int { IDLE, HANDED, RUNNING, DONE };
std::atomic<int> state{IDLE};
std::atomic<uint32_t> hand_overs{0};   // the helper sleeps on it
bool enabled = false;
bool helper_started = false;

Object3D copy;                          // the helper's object (static: the helper outlives exit)
const Object3D* copy_faces_of = nullptr;  // whose faces the copy holds
Object3D* job_object = nullptr;
Inputs job_inputs{};
Object3D* sorted_ready = nullptr;       // placed from the work ahead; its sorted faces wait
int64_t taken = 0;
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

void work_ahead() {
  const Object3D& object = *job_object;
  std::memcpy(copy.vertices, object.vertices, sizeof(Vertex3D) * size_t(object.vertex_count));
  const Inputs& in = job_inputs;
  transform_and_project(copy, in.angle_x, in.angle_y, in.angle_z, in.centre_x, in.centre_y);
  select_mapped_faces(copy);
  if (copy.draw_count > 0) sort_faces_alone(copy);
  list_triangles(copy, triangles[job_list]);
}

void helper() {
  uint32_t seen = 0;
  for (;;) {
    while (hand_overs.load(std::memory_order_acquire) == seen) word_wait(hand_overs, seen);
    seen = hand_overs.load(std::memory_order_acquire);
    int expected = HANDED;
    if (!state.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) continue;
    work_ahead();
    state.store(DONE, std::memory_order_release);
  }
}

// Takes back work the helper has not begun, or waits for the work it is doing, and leaves the
// state IDLE. True when the work was done: the copy holds its results until the next hand-over.
bool settle() {
  int s = HANDED;
  if (state.compare_exchange_strong(s, IDLE, std::memory_order_acq_rel)) return false;
  for (int spins = 0; state.load(std::memory_order_acquire) == RUNNING; ++spins) {
    if (spins < 256) AHEAD_PAUSE();
    else std::this_thread::yield();
  }
  const bool done = state.load(std::memory_order_acquire) == DONE;
  state.store(IDLE, std::memory_order_relaxed);
  return done;
}

}  // namespace

void geometry_ahead_start(bool on) {
  enabled = on;
  if (!on || helper_started) return;
  try {
    std::thread(helper).detach();
  } catch (const std::exception&) {
    console_error("cannot start the thread for the geometry ahead");
    std::exit(2);
  }
  helper_started = true;
}

bool take_placed_ahead(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z, int32_t centre_x,
                       int32_t centre_y) {
  sorted_ready = nullptr;
  const int i = index_of(object);
  if (!enabled || i < 0 || flow_reads_traced(object.distance)) return false;
  const Inputs now{angle_x, angle_y, angle_z, centre_x, centre_y, object.distance.load(std::memory_order_relaxed)};
  History& h = history[i];
  h.before = h.last;
  h.last = now;
  ++h.placements;
  if (!settle() || job_object != &object || !(job_inputs == now)) return false;
  std::memcpy(object.vertices, copy.vertices, sizeof(Vertex3D) * size_t(object.vertex_count));
  sorted_ready = &object;
  ++taken;
  return true;
}

const BandTriangle* take_sorted_ahead(Object3D& object) {
  if (sorted_ready != &object) return nullptr;
  sorted_ready = nullptr;
  // Selection writes the keys of the faces it selects and, with environment mapping, every
  // face's texture coordinates; the others keep what they had.
  object.draw_count = copy.draw_count;
  for (int32_t p = 0; p < copy.draw_count; ++p) {
    const int32_t f = copy.draw_list[p];
    object.draw_list[p] = f;
    object.depth_key[f] = copy.depth_key[f];
  }
  if (object.env_mapping == 1)
    for (int32_t f = 0; f < object.face_count; ++f) std::memcpy(object.faces[f].tex_uv, copy.faces[f].tex_uv, 6);
  return triangles[job_list];
}

void place_next_ahead(Object3D& object) {
  const int i = index_of(object);
  if (!enabled || i < 0 || history[i].placements < 2 || flow_reads_traced(object.distance)) return;
  settle();
  if (copy_faces_of != &object) {
    std::memcpy(copy.faces, object.faces, sizeof(Face3D) * size_t(object.face_count));
    copy_faces_of = &object;
  }
  copy.vertex_count = object.vertex_count;
  copy.face_count = object.face_count;
  copy.env_mapping = object.env_mapping;
  copy.draw_enabled = object.draw_enabled;
  job_object = &object;
  job_inputs = predict(history[i].before, history[i].last);
  job_list ^= 1;
  copy.distance.store(job_inputs.distance, std::memory_order_relaxed);
  state.store(HANDED, std::memory_order_release);
  hand_overs.fetch_add(1, std::memory_order_release);
  word_notify_one(hand_overs);
}

int64_t placements_taken_ahead() { return taken; }

void wait_for_work_ahead() {
  for (int s = state.load(std::memory_order_acquire); s == HANDED || s == RUNNING; s = state.load(std::memory_order_acquire))
    std::this_thread::yield();
}

void forget_geometry_ahead() {
  settle();
  job_object = nullptr;
  copy_faces_of = nullptr;
  sorted_ready = nullptr;
  for (History& h : history) h = History{};
}
