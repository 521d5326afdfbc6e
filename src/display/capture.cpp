#include "display/console.h"
#include "display/capture.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "display/capture_progress.h"
#include "display/ffmpeg_args.h"
#include "display/process.h"
#include "display/program_end.h"
#include "display/png_file.h"
#include "display/rgb_scaler.h"
#include "display/vclock.h"
#include "display/vga.h"
#include "display/viewer.h"

namespace {

CaptureOptions opts;
int frame_width = 0, frame_height = 0;
int64_t next_frame = 0;          // index of the next video frame to capture
std::vector<uint8_t> rgb;
std::string video_temp;          // ffmpeg writes the picture-only stream here
FILE* video_pipe = nullptr;
pid_t video_pid = -1;
bool failed = false;

void fail(const std::string& message) {
  if (failed) return;
  failed = true;
  console_error("capture failed: " + message);
  end_program(255);
}

void capture_frame() {
  uint8_t scr[FRAME_BYTES], table[PALETTE_BYTES];
  snapshot_display(scr, table);
  render_rgb(scr, table, frame_width, frame_height, rgb);
  if (video_pipe && std::fwrite(rgb.data(), 1, rgb.size(), video_pipe) != rgb.size())
    fail("cannot write to ffmpeg (" + std::string(std::strerror(errno)) + ")");
  if (!opts.png_dir.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(next_frame));
    const std::string path = (std::filesystem::path(opts.png_dir) / name).string();
    if (!save_png_file(path, rgb.data(), frame_width, frame_height)) fail("cannot write " + path);
  }
  ++next_frame;
  progress_report(next_frame, false);
}

// Frame k is taken at k*p from where the written part starts (--start).
void on_advance(int64_t old_t, int64_t new_t) {
  (void)old_t;
  if (fast_forward_active()) return;
  const int64_t origin = output_origin_t();
  while (!failed && origin + next_frame * QUANTA_PER_RETRACE < new_t) capture_frame();
}

void discard_video() {
  if (video_pipe) {
    std::fclose(video_pipe);
    video_pipe = nullptr;
  }
  if (video_pid > 0) {
    kill_program(video_pid);
    video_pid = -1;
  }
  if (!video_temp.empty()) std::remove(video_temp.c_str());
}

// Completes the capture at the program's end: the picture stream is closed and muxed with the
// music into a temporary file beside the target, which is renamed once complete.
int finish(int status) {
  vclock_capture_hook = nullptr;
  if (failed || close_requested.load()) {
    discard_video();
    if (opts.wav_is_temporary) std::remove(opts.wav_path.c_str());
    return failed ? 255 : status;
  }
  if (!video_pipe) {
    progress_report(next_frame, true, status == 0);
    return status;
  }
  std::fclose(video_pipe);
  video_pipe = nullptr;
  const bool encoded = wait_program(video_pid);
  video_pid = -1;
  progress_report(next_frame, true, status == 0);
  if (!encoded) {
    console_error("capture failed: ffmpeg could not encode the video");
    discard_video();
    return 255;
  }
  const std::string temp = opts.video_path + ".part";
  const std::string audio = std::filesystem::exists(opts.wav_path) ? opts.wav_path : "";
  const pid_t mux = spawn_program(
      ffmpeg_mux_args(find_program("ffmpeg"), video_is_mkv(opts.video_path), video_temp, audio, temp), nullptr);
  const bool muxed = mux > 0 && wait_program(mux);
  std::remove(video_temp.c_str());
  if (opts.wav_is_temporary) std::remove(opts.wav_path.c_str());
  if (!muxed || std::rename(temp.c_str(), opts.video_path.c_str()) != 0) {
    std::remove(temp.c_str());
    console_error("capture failed: cannot write " + opts.video_path);
    return 255;
  }
  return status;
}

}  // namespace

void capture_frame_size(int scale, bool aspect, int& width, int& height) {
  width = SCREEN_WIDTH * scale;
  height = aspect ? (width * 3 / 4) : SCREEN_HEIGHT * scale;
}

bool capture_start(const CaptureOptions& options, std::string& error) {
  opts = options;
  capture_frame_size(opts.scale, opts.aspect, frame_width, frame_height);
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
    video_temp = opts.video_path + ".video.part";
    video_pid = spawn_program(ffmpeg_encode_args(find_program("ffmpeg"), video_is_mkv(opts.video_path), frame_width,
                                                 frame_height, video_temp),
                              &video_pipe);
    if (video_pid <= 0 || !video_pipe) {
      error = "cannot start ffmpeg";
      return false;
    }
    signal(SIGPIPE, SIG_IGN);
  }
  progress_start();
  vclock_capture_hook = on_advance;
  set_end_hook(END_CAPTURE, finish);
  return true;
}
