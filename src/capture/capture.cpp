#include "capture/capture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "capture/capture_progress.h"
#include "base/console.h"
#include "capture/ffmpeg_args.h"
#include "base/output_file.h"
#include "capture/process.h"
#include "machine/program_end.h"
#include "capture/png_file.h"
#include "base/rgb_scaler.h"
#include "base/system.h"
#include "machine/vclock.h"
#include "machine/vga.h"
#include "machine/viewer.h"

namespace {

CaptureOptions opts;
CaptureLayout layout;
EncodeJob job;
int64_t next_frame = 0;          // index of the next frame to capture
std::vector<uint8_t> rgb, framed, packet;
OutputFile video_file;           // ffmpeg writes into its temporary; renamed when complete
ChildProcess encoder;            // ffmpeg: pipe 0 the frames, pipe 1 the music (unless coded apart)
// A .mp4's music is coded apart, by a second ffmpeg on a core of its own (the AAC would hold up
// the pictures' main thread), into a temporary file as the pictures are; the two are joined
// into video_file at the end without coding them again.
bool music_apart = false;
ChildProcess music_encoder;      // pipe 0 the music
OutputFile pictures_file, music_file;
bool encoding = false;
bool failed = false;
bool interrupted = false;        // a close request came while ffmpeg was fed: nothing more is sent
size_t frame_keep = 0, music_keep = 0;

constexpr int FRAME_PIPE = 0, MUSIC_PIPE = 1;
// How far the flow may run ahead of what ffmpeg has taken: ffmpeg opens its inputs one after the
// other and reads some music before its first frame, so several frames may wait.
constexpr size_t FRAMES_AHEAD = 4;
constexpr size_t MUSIC_SECONDS_AHEAD = 1;

void fail(const std::string& message) {
  if (failed) return;
  failed = true;
  console_error("capture failed: " + message);
  end_program(255);
}

// Hands ffmpeg the bytes of one of its inputs. What its pipe does not take at once waits (up to
// keep bytes), so that the flow goes on to the other input: ffmpeg may be reading either.
void send(ChildProcess& child, int pipe, const void* data, size_t size, size_t keep) {
  if (failed || interrupted || !encoding) return;
  std::string why;
  switch (child_feed(child, pipe, data, size, keep, why)) {
    case ChildResult::ok: break;
    case ChildResult::interrupted: interrupted = true; break;   // the flow ends at its next check
    case ChildResult::failed: fail(why); break;
  }
}

// The colour table as 256 entries of 8-bit B, G, R and the given fourth byte.
void pack_colours(const uint8_t* table, uint8_t fourth, uint8_t* out) {
  for (int i = 0; i < 256; ++i, out += 4) {
    out[0] = dac_to_8bit(table[3 * i + 2]);
    out[1] = dac_to_8bit(table[3 * i + 1]);
    out[2] = dac_to_8bit(table[3 * i]);
    out[3] = fourth;
  }
}

// The screen's indices followed by its colour table as B, G, R, 255 entries.
void pack_indices(const uint8_t* scr, const uint8_t* table) {
  packet.resize(FRAME_BYTES + 256 * 4);
  std::memcpy(packet.data(), scr, FRAME_BYTES);
  pack_colours(table, 255, packet.data() + FRAME_BYTES);
}

// The screen through its colour table as B, G, R, 0 pixels (what FFV1 codes from).
void pack_bgr0(const uint8_t* scr, const uint8_t* table) {
  uint8_t colours[256 * 4];
  pack_colours(table, 0, colours);
  packet.resize(size_t(FRAME_BYTES) * 4);
  uint8_t* p = packet.data();
  for (int i = 0; i < FRAME_BYTES; ++i, p += 4) std::memcpy(p, colours + 4 * scr[i], 4);
}

// The picture padded with black to the frame (the PNG frames; ffmpeg pads its own).
const std::vector<uint8_t>& padded(const std::vector<uint8_t>& picture) {
  if (layout.frame_height == layout.picture_height && layout.frame_width == layout.picture_width) return picture;
  const size_t stride = size_t(layout.frame_width) * 3, line = size_t(layout.picture_width) * 3;
  framed.assign(stride * layout.frame_height, 0);
  for (int y = 0; y < layout.picture_height; ++y)
    std::memcpy(framed.data() + stride * (layout.pad_top + y) + size_t(layout.pad_left) * 3, picture.data() + line * y,
                line);
  return framed;
}

void capture_frame() {
  uint8_t scr[FRAME_BYTES], table[PALETTE_BYTES];
  snapshot_display(scr, table);
  if (!opts.png_dir.empty()) render_rgb(scr, table, layout.picture_width, layout.picture_height, rgb);
  if (encoding) {
    const std::vector<uint8_t>* out = &packet;
    switch (encode_input(job)) {
      case EncodeInput::indices: pack_indices(scr, table); break;
      case EncodeInput::bgr0: pack_bgr0(scr, table); break;
      case EncodeInput::rgb24:
        if (opts.png_dir.empty()) render_rgb(scr, table, layout.picture_width, layout.picture_height, rgb);
        out = &rgb;
        break;
    }
    if (frame_keep == 0) frame_keep = FRAMES_AHEAD * out->size();
    send(encoder, FRAME_PIPE, out->data(), out->size(), frame_keep);
  }
  if (!opts.png_dir.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(next_frame));
    const std::string path = (std::filesystem::path(opts.png_dir) / name).string();
    if (!save_png_file(path, padded(rgb).data(), layout.frame_width, layout.frame_height))
      fail("cannot write " + path);
  }
  ++next_frame;
  progress_report(next_frame, false);
}

// Frame k is taken at k*p from where the written part starts (--start).
void on_advance(int64_t old_t, int64_t new_t) {
  (void)old_t;
  if (fast_forward_active()) return;
  const int64_t due = frames_before(new_t - output_origin_t(), opts.rate);
  while (!failed && !interrupted && next_frame < due) capture_frame();
}

void on_audio(const int16_t* samples, int frames) {
  if (music_apart) send(music_encoder, 0, samples, size_t(frames) * 4, music_keep);
  else send(encoder, MUSIC_PIPE, samples, size_t(frames) * 4, music_keep);
}

void discard_video() {
  child_kill(encoder);
  child_kill(music_encoder);
  encoding = false;
  output_discard(video_file);
  output_discard(pictures_file);
  output_discard(music_file);
}

// Makes out's temporary beside the video, for ffmpeg to write into.
bool make_temporary(OutputFile& out, std::string& error) {
  if (!output_create(out, opts.video_path)) {
    error = "cannot create " + opts.video_path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(out.file);
  out.file = nullptr;
  return true;
}

// Waits for the encoders to finish and, for music coded apart, joins the pictures and the music
// into video_file. ok when video_file holds the whole recording.
ChildResult finish_encoding(std::string& why) {
  if (!music_apart) return child_finish(encoder, video_file.written, why);
  ChildResult result = child_finish(music_encoder, music_file.written, why);
  if (result == ChildResult::ok) result = child_finish(encoder, pictures_file.written, why);
  if (result != ChildResult::ok) return result;
  ChildProcess joiner;
  if (!spawn_child(ffmpeg_join_args(find_program("ffmpeg"), pictures_file.written, music_file.written,
                                    video_file.written), 0, joiner)) {
    why = "ffmpeg could not be started to join the pictures and the music";
    return ChildResult::failed;
  }
  result = child_finish(joiner, video_file.written, why);
  output_discard(pictures_file);
  output_discard(music_file);
  return result;
}

// Completes the capture at the program's end: ffmpeg finishes the file once both its inputs
// are closed, and the file is renamed into place.
int finish(int status) {
  vclock_capture_hook = nullptr;
  vclock_audio_hook = nullptr;
  if (failed || interrupted || close_requested.load()) {
    discard_video();
    return 255;
  }
  if (!encoding) {
    progress_report(next_frame, true, status == 0);
    return status;
  }
  std::string why;
  const ChildResult result = finish_encoding(why);
  encoding = false;
  if (result == ChildResult::interrupted) {
    discard_video();
    return 255;
  }
  progress_report(next_frame, true, status == 0);
  if (result != ChildResult::ok || !output_commit(video_file)) {
    discard_video();
    console_error("capture failed: " + (why.empty() ? "ffmpeg" : why) + "; cannot write " + opts.video_path);
    return 255;
  }
  return status;
}

}  // namespace

int capture_frame_threads(const CaptureOptions& options, int most) {
  const VideoFormat format = video_format_of(options.video_path);
  const int spare = usable_cores() - (format == VideoFormat::none ? 0 : encoder_threads(format));
  return std::clamp(spare, 1, std::max(1, most));
}

bool capture_start(const CaptureOptions& options, std::string& error) {
  opts = options;
  layout = capture_layout(opts);
  const VideoFormat format = video_format_of(opts.video_path);
  if (!opts.video_path.empty()) {
    if (find_program("ffmpeg").empty()) {
      error = "--video needs the ffmpeg program, which is not installed (Debian: apt-get install ffmpeg)";
      return false;
    }
  }
  if (!opts.png_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opts.png_dir, ec);
    if (!std::filesystem::is_directory(opts.png_dir)) {
      error = "cannot create the folder " + opts.png_dir;
      return false;
    }
  }
  if (!opts.video_path.empty()) {
    job = EncodeJob{};
    job.format = format;
    job.layout = layout;
    job.rate = opts.rate;
    job.crf = opts.crf;
    job.preset = opts.preset;
    job.audio_rate = opts.audio_rate;
    music_apart = format == VideoFormat::mp4;
    // Made here, exclusively: ffmpeg only writes into them.
    if (!make_temporary(video_file, error) ||
        (music_apart && (!make_temporary(pictures_file, error) || !make_temporary(music_file, error)))) {
      discard_video();
      return false;
    }
    const std::string ffmpeg = find_program("ffmpeg");
    bool started = false;
    if (music_apart) {
      EncodeJob pictures = job;
      pictures.audio_input.clear();
      pictures.joined_later = true;
      started = spawn_child(ffmpeg_capture_args(ffmpeg, pictures, pictures_file.written), 1, encoder) &&
                spawn_child(ffmpeg_music_args(ffmpeg, job, music_file.written), 1, music_encoder);
    } else {
      started = spawn_child(ffmpeg_capture_args(ffmpeg, job, video_file.written), 2, encoder);
    }
    if (!started) {
      discard_video();
      error = "cannot start ffmpeg";
      return false;
    }
    encoding = true;
    failed = interrupted = false;
    frame_keep = 0;
    music_keep = size_t(opts.audio_rate) * 4 * MUSIC_SECONDS_AHEAD;
    vclock_audio_hook = on_audio;
  }
  progress_start();
  vclock_capture_hook = on_advance;
  set_end_hook(END_CAPTURE, finish);
  return true;
}
