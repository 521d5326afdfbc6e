/*
 * Turns the running demonstration into a video file, numbered PNG files or both. capture_start
 * checks the options, starts ffmpeg with one pipe for pictures and one for sound, and then hooks
 * on_advance and on_audio to the virtual clock and finish to the program's end. From then on the
 * clock drives the work, and the frames due are taken as it advances. The first failure sets a
 * flag that stops further output and makes finish throw the video away.
 */
#include "display/capture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "display/capture_progress.h"
#include "display/console.h"
#include "display/ffmpeg_args.h"
#include "display/output_file.h"
#include "display/process.h"
#include "display/program_end.h"
#include "display/png_file.h"
#include "display/rgb_scaler.h"
#include "display/vclock.h"
#include "display/vga.h"
#include "display/viewer.h"

namespace {

CaptureOptions opts;
CaptureLayout layout;
EncodeJob job;
int64_t next_frame = 0;          // index of the next frame to capture
std::vector<uint8_t> rgb, framed, packet;
OutputFile video_file;           // ffmpeg writes into its temporary; renamed when complete
int video_fd = -1, audio_fd = -1, error_fd = -1;
pid_t video_pid = -1;
bool failed = false;

// Only the first failure is reported. The flag is set before end_program, because finish reads it
// to choose between discarding and completing the video.
void fail(const std::string& message) {
  if (failed) return;
  failed = true;
  console_error("capture failed: " + message);
  end_program(255);
}

// The screen's indices followed by its colour table as 8-bit B, G, R, 255 entries.
void pack_indices(const uint8_t* scr, const uint8_t* table) {
  packet.resize(FRAME_BYTES + 256 * 4);
  std::memcpy(packet.data(), scr, FRAME_BYTES);
  uint8_t* p = packet.data() + FRAME_BYTES;
  for (int i = 0; i < 256; ++i, p += 4) {
    // The colour table holds red, green, blue, so entry i starts at 3 * i and has its blue at 3 *
    // i + 2; the order is turned round here.
    p[0] = dac_to_8bit(table[3 * i + 2]);
    p[1] = dac_to_8bit(table[3 * i + 1]);
    p[2] = dac_to_8bit(table[3 * i]);
    p[3] = 255;
  }
}

// The picture padded with black lines to the frame (the PNG frames; ffmpeg pads its own).
const std::vector<uint8_t>& padded(const std::vector<uint8_t>& picture) {
  if (layout.frame_height == layout.picture_height) return picture;
  const size_t stride = size_t(layout.frame_width) * 3;
  framed.assign(stride * layout.frame_height, 0);
  // With a padded height of 1080 and 200-line multiples the scale is 5, the picture 1000 lines
  // high and pad_top 40, so the picture starts 40 strides into the black frame.
  std::memcpy(framed.data() + stride * layout.pad_top, picture.data(), picture.size());
  return framed;
}

void capture_frame() {
  uint8_t scr[FRAME_BYTES], table[PALETTE_BYTES];
  snapshot_display(scr, table);
  const bool indices = job.format == VideoFormat::avi || layout.send_indices;
  // The RGB picture is rendered only when something takes it: PNG files do, and ffmpeg does unless
  // it gets indices.
  if ((video_fd >= 0 && !indices) || !opts.png_dir.empty())
    render_rgb(scr, table, layout.picture_width, layout.picture_height, rgb);
  if (video_fd >= 0) {
    if (indices) pack_indices(scr, table);
    const std::vector<uint8_t>& out = indices ? packet : rgb;
    if (!write_all(video_fd, out.data(), out.size(), error_fd)) fail("ffmpeg stopped reading the frames");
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
  // The loop below catches up: if the clock passes three frame times at once, three frames are
  // taken, so the frame count keeps step with the clock.
  const int64_t due = frames_before(new_t - output_origin_t(), opts.rate);
  while (!failed && next_frame < due) capture_frame();
}

void on_audio(const int16_t* samples, int frames) {
  if (failed || audio_fd < 0) return;
  // An audio frame is two 16-bit samples, 4 bytes.
  if (!write_all(audio_fd, samples, size_t(frames) * 4, error_fd)) fail("ffmpeg stopped reading the music");
}

void close_pipes() {
  if (video_fd >= 0) close(video_fd);
  if (audio_fd >= 0) close(audio_fd);
  video_fd = audio_fd = -1;
}

void discard_video() {
  close_pipes();
  if (error_fd >= 0) close(error_fd);
  error_fd = -1;
  // kill_program waits until ffmpeg is gone, so ffmpeg no longer writes to the temporary file when
  // it is discarded below.
  if (video_pid > 0) {
    kill_program(video_pid);
    video_pid = -1;
  }
  output_discard(video_file);
}

// Completes the capture at the program's end: ffmpeg finishes the file once both its inputs
// are closed, and the file is renamed into place.
int finish(int status) {
  vclock_capture_hook = nullptr;
  vclock_audio_hook = nullptr;
  if (failed || close_requested.load()) {
    discard_video();
    return failed ? 255 : status;
  }
  if (video_pid <= 0) {
    progress_report(next_frame, true, status == 0);
    return status;
  }
  close_pipes();
  // ffmpeg's last words, read to their end so that it never waits to say them.
  fcntl(error_fd, F_SETFL, 0);
  drain_errors(error_fd);
  close(error_fd);
  error_fd = -1;
  const bool encoded = wait_program(video_pid);
  video_pid = -1;
  progress_report(next_frame, true, status == 0);
  // The file gets its final name only if ffmpeg exited with status 0; otherwise the temporary is
  // discarded and the status becomes 255.
  if (!encoded || !output_commit(video_file)) {
    output_discard(video_file);
    console_error("capture failed: ffmpeg could not write " + opts.video_path);
    return 255;
  }
  return status;
}

}  // namespace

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
  // Comes after the checks above, so that a refusal there leaves no temporary file behind.
  if (!opts.video_path.empty()) {
    job = EncodeJob{};
    job.format = format;
    job.layout = layout;
    job.rate = opts.rate;
    job.crf = opts.crf;
    job.preset = opts.preset;
    job.audio_rate = opts.audio_rate;
    // Made here, exclusively: ffmpeg only writes into it.
    if (!output_create(video_file, opts.video_path)) {
      error = "cannot create " + opts.video_path + ": " + std::strerror(errno);
      return false;
    }
    std::fclose(video_file.file);
    video_file.file = nullptr;
    std::vector<int> fds;
    video_pid = spawn_program_with_pipes(ffmpeg_capture_args(find_program("ffmpeg"), job, video_file.written), 2, fds, error_fd);
    if (video_pid <= 0) {
      output_discard(video_file);
      error = "cannot start ffmpeg";
      return false;
    }
    // The first pipe leads to ffmpeg's standard input, the second to its descriptor 3.
    video_fd = fds[0];
    audio_fd = fds[1];
    // Without this, a write to an ffmpeg that has ended would kill the program by signal; now the
    // write fails and write_all returns false.
    signal(SIGPIPE, SIG_IGN);
    vclock_audio_hook = on_audio;
  }
  progress_start();
  vclock_capture_hook = on_advance;
  set_end_hook(END_CAPTURE, finish);
  return true;
}
