#include "display/capture.h"

#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "display/vclock.h"
#include "display/vga.h"

extern char** environ;

namespace {

CaptureOptions opts;
int frame_width = 0, frame_height = 0;
int64_t next_frame = 0;          // index of the next video frame to capture
std::vector<uint8_t> rgb;
std::string video_temp;          // ffmpeg writes the picture-only stream here
FILE* video_pipe = nullptr;
pid_t video_pid = -1;
bool failed = false;
std::chrono::steady_clock::time_point started, last_progress;
bool progress_tty = false;

// Runs a program with these arguments (no shell); stdin_pipe receives a pipe to its input.
pid_t spawn(const std::vector<std::string>& args, FILE** stdin_pipe) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (stdin_pipe) {
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (stdin_pipe) {
    close(fds[0]);
    if (rc != 0) {
      close(fds[1]);
      return -1;
    }
    *stdin_pipe = fdopen(fds[1], "wb");
  }
  return rc == 0 ? pid : -1;
}

bool wait_ok(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool is_mkv() { return std::filesystem::path(opts.video_path).extension() == ".mkv"; }

std::vector<std::string> ffmpeg_base() {
  return {find_program("ffmpeg"), "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
}

// A bar redrawn every 0.2 s on a terminal, otherwise a plain line every 5 s.
void report_progress(bool final_line) {
  const auto now = std::chrono::steady_clock::now();
  const auto interval = progress_tty ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
  if (!final_line && now - last_progress < interval) return;
  last_progress = now;
  const double elapsed = std::chrono::duration<double>(now - started).count();
  const double fps = elapsed > 0 ? next_frame / elapsed : 0;
  const double seconds = next_frame * double(DOTS_PER_FRAME) / DOT_CLOCK_HZ;
  if (progress_tty) {
    // The demonstration runs about 21 patterns; the bar follows the virtual clock against that.
    const double expected = 21 * 64 * 0.12;
    const int percent = final_line ? 100 : std::min(99, int(100 * seconds / expected));
    const int filled = percent * 30 / 100;
    std::fprintf(stderr, "\rcapturing [%.*s%*s] %3d%% %6lld frames %5.0f fps", filled,
                 "##############################", 30 - filled, "", percent,
                 static_cast<long long>(next_frame), fps);
    if (final_line) std::fputc('\n', stderr);
  } else {
    std::fprintf(stderr, "capture: %lld frames (%.1f s of the demonstration), %.0f fps\n",
                 static_cast<long long>(next_frame), seconds, fps);
  }
}

void fail(const std::string& message) {
  if (failed) return;
  failed = true;
  std::fprintf(stderr, "\nretrace: capture failed: %s\n", message.c_str());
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
    const std::string temp = path + ".part";
    if (!write_png_file(temp, rgb.data(), frame_width, frame_height) || std::rename(temp.c_str(), path.c_str()) != 0) {
      std::remove(temp.c_str());
      fail("cannot write " + path);
    }
  }
  ++next_frame;
  report_progress(false);
}

void on_advance(int64_t old_t, int64_t new_t) {
  (void)old_t;
  while (!failed && next_frame * QUANTA_PER_RETRACE < new_t) capture_frame();
}

void discard_video() {
  if (video_pipe) {
    std::fclose(video_pipe);
    video_pipe = nullptr;
  }
  if (video_pid > 0) {
    kill(video_pid, SIGTERM);
    waitpid(video_pid, nullptr, 0);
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
    report_progress(true);
    return status;
  }
  std::fclose(video_pipe);
  video_pipe = nullptr;
  const bool encoded = wait_ok(video_pid);
  video_pid = -1;
  report_progress(true);
  if (!encoded) {
    std::fprintf(stderr, "retrace: capture failed: ffmpeg could not encode the video\n");
    discard_video();
    return 255;
  }
  const std::string temp = opts.video_path + ".part";
  std::vector<std::string> args = ffmpeg_base();
  args.insert(args.end(), {"-i", video_temp});
  const bool have_audio = std::filesystem::exists(opts.wav_path);
  if (have_audio) args.insert(args.end(), {"-i", opts.wav_path});
  args.insert(args.end(), {"-map", "0:v"});
  if (have_audio) args.insert(args.end(), {"-map", "1:a", "-c:a", is_mkv() ? "flac" : "aac"});
  if (have_audio && !is_mkv()) args.insert(args.end(), {"-b:a", "192k"});
  args.insert(args.end(), {"-c:v", "copy", "-fflags", "+bitexact", "-flags", "+bitexact",
                           "-map_metadata", "-1", "-f", is_mkv() ? "matroska" : "mp4", temp});
  const pid_t mux = spawn(args, nullptr);
  const bool muxed = mux > 0 && wait_ok(mux);
  std::remove(video_temp.c_str());
  if (opts.wav_is_temporary) std::remove(opts.wav_path.c_str());
  if (!muxed || std::rename(temp.c_str(), opts.video_path.c_str()) != 0) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "retrace: capture failed: cannot write %s\n", opts.video_path.c_str());
    return 255;
  }
  return status;
}

}  // namespace

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

void capture_frame_size(int scale, bool aspect, int& width, int& height) {
  width = 320 * scale;
  height = aspect ? (width * 3 / 4) : 200 * scale;
}

void render_rgb(const uint8_t* scr, const uint8_t* table, int width, int height, std::vector<uint8_t>& out) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) colours[i][c] = uint8_t((table[3 * i + c] & 63) * 255 / 63);
  std::vector<int> column(width);
  for (int x = 0; x < width; ++x) column[x] = x * 320 / width;
  const size_t stride = size_t(width) * 3;
  out.resize(stride * height);
  int previous_source = -1;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = out.data() + stride * y;
    const int source = y * 200 / height;
    if (source == previous_source) {
      std::memcpy(p, p - stride, stride);  // nearest-neighbour: the same source row again
      continue;
    }
    previous_source = source;
    const uint8_t* row = scr + 320 * source;
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = colours[row[column[x]]];
      *p++ = c[0];
      *p++ = c[1];
      *p++ = c[2];
    }
  }
}

bool write_png_file(const std::string& path, const uint8_t* data, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, data + size_t(y) * width * 3);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return (std::fclose(f) == 0) && ok;
}

bool capture_start(const CaptureOptions& options, std::string& error) {
  opts = options;
  capture_frame_size(opts.scale, opts.aspect, frame_width, frame_height);
  if (!opts.video_path.empty()) {
    const auto ext = std::filesystem::path(opts.video_path).extension();
    if (ext != ".mp4" && ext != ".mkv") {
      error = "--video needs a file name ending in .mp4 or .mkv";
      return false;
    }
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
    const std::string size = std::to_string(frame_width) + "x" + std::to_string(frame_height);
    std::vector<std::string> args = ffmpeg_base();
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate",
                             "25175000/359200", "-i", "-"});
    if (is_mkv())
      // A fixed slice and thread count: faster than one thread, and the same file on every run.
      args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-threads", "8",
                               "-pix_fmt", "bgr0"});
    else
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt",
                               "yuv420p", "-threads", "8"});
    args.insert(args.end(), {"-fflags", "+bitexact", "-flags", "+bitexact", "-map_metadata", "-1",
                             "-f", "matroska", video_temp});
    video_pid = spawn(args, &video_pipe);
    if (video_pid <= 0 || !video_pipe) {
      error = "cannot start ffmpeg";
      return false;
    }
    signal(SIGPIPE, SIG_IGN);
  }
  started = last_progress = std::chrono::steady_clock::now();
  progress_tty = isatty(2);
  vclock_capture_hook = on_advance;
  finish_hook = finish;
  return true;
}
