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
  Object3D& copy = copies[job_copy];
  std::memcpy(copy.vertices, job_from, sizeof(Vertex3D) * size_t(copy.vertex_count));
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
  if (!enabled || i < 0 || flow_reads_traced(object.distance)) {
    give_back(object);
    return false;
  }
  const Inputs now{angle_x, angle_y, angle_z, centre_x, centre_y, object.distance.load(std::memory_order_relaxed)};
  History& h = history[i];
  h.before = h.last;
  h.last = now;
  ++h.placements;
  if (!settle() || job_object != &object || !(job_inputs == now)) {
    give_back(object);
    return false;
  }
  // The copy now holds the vertices; the texture coordinates stay where they are until this
  // frame's faces are taken.
  held = &object;
  vertices_in = job_copy;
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
  give_back();
  job_object = nullptr;
  copy_faces_of[0] = copy_faces_of[1] = nullptr;
  sorted_ready = nullptr;
  for (History& h : history) h = History{};
}
