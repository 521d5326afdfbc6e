#include "capture/ffmpeg_args.h"

#include "base/mode13h.h"

namespace {

const char* const AAC_BITRATE = "192k";

// The same bytes on every run: no encoder version or time in the file.
void add_bitexact_output(std::vector<std::string>& args, const char* format, const std::string& out_path) {
  args.insert(args.end(),
              {"-fflags", "+bitexact", "-flags", "+bitexact", "-map_metadata", "-1", "-f", format, out_path});
}

// ffmpeg quiet but for errors, never reading the terminal, replacing its output.
std::vector<std::string> ffmpeg_head(const std::string& ffmpeg) {
  return {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
}

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The enlargement, the padding, the aspect flag and the colour conversion, applied by the
// encoder's side.
std::string video_filters(const EncodeJob& job) {
  const CaptureLayout& l = job.layout;
  std::string chain;
  auto add = [&chain](const std::string& f) { chain += (chain.empty() ? "" : ",") + f; };
  if (job.format == VideoFormat::avi) return "setsar=5/6";   // always the 320x200 indices
  // Nearest-neighbour scaling of RGB repeats pixels exactly.
  if (encode_input(job) == EncodeInput::bgr0 && l.picture_width != SCREEN_WIDTH)
    add("scale=" + std::to_string(l.picture_width) + ":" + std::to_string(l.picture_height) + ":flags=neighbor");
  if (l.frame_height != l.picture_height || l.frame_width != l.picture_width)
    add("pad=" + std::to_string(l.frame_width) + ":" + std::to_string(l.frame_height) + ":" +
        std::to_string(l.pad_left) + ":" + std::to_string(l.pad_top) + ":black");
  add(l.flag_aspect ? "setsar=5/6" : "setsar=1");
  // H.264 carries 4:2:0 YUV: converted with the BT.709 matrix in limited range and tagged so
  // (see the encoder's options), so that players turn it back into the same colours. Untagged,
  // ffmpeg would convert with BT.601 and players assume BT.709 for HD sizes.
  if (job.format == VideoFormat::mp4)
    add("scale=out_color_matrix=bt709:out_range=tv:threads=" + std::to_string(YUV_THREADS) + ",format=yuv420p");
  return chain;
}

}  // namespace

EncodeInput encode_input(const EncodeJob& job) {
  if (job.format == VideoFormat::avi) return EncodeInput::indices;
  return job.format == VideoFormat::mkv && job.layout.encoder_enlarges ? EncodeInput::bgr0 : EncodeInput::rgb24;
}

int encoder_threads(VideoFormat format) {
  switch (format) {
    case VideoFormat::mkv: return FFV1_THREADS + 1;
    case VideoFormat::mp4: return X264_THREADS + YUV_THREADS + 2;
    default: return 1;
  }
}

size_t encode_frame_bytes(const EncodeJob& job) {
  switch (encode_input(job)) {
    case EncodeInput::indices: return FRAME_BYTES + 256 * 4;
    case EncodeInput::bgr0: return FRAME_BYTES * 4;
    case EncodeInput::rgb24: break;
  }
  return size_t(job.layout.picture_width) * job.layout.picture_height * 3;
}

std::vector<std::string> ffmpeg_capture_args(const std::string& ffmpeg, const EncodeJob& job,
                                             const std::string& out_path) {
  const EncodeInput input = encode_input(job);
  const bool screen = input != EncodeInput::rgb24;
  const std::string size =
      screen ? size_text(SCREEN_WIDTH, SCREEN_HEIGHT) : size_text(job.layout.picture_width, job.layout.picture_height);
  const char* pixels = input == EncodeInput::indices ? "pal8" : input == EncodeInput::bgr0 ? "bgr0" : "rgb24";
  const std::string rate = std::to_string(job.rate.num) + "/" + std::to_string(job.rate.den);
  std::vector<std::string> args = ffmpeg_head(ffmpeg);
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", pixels, "-s", size, "-framerate", rate,
                           "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", job.video_input});
  // Both inputs are described in full: ffmpeg opens them one after the other, and probing seconds
  // of one while the other's pipe is full would wait for ever.
  const bool audio = !job.audio_input.empty();
  if (audio)
    args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(job.audio_rate), "-ac", "2", "-thread_queue_size",
                             "256", "-probesize", "32", "-analyzeduration", "0", "-i", job.audio_input});
  args.insert(args.end(), {"-map", "0:v"});
  if (audio) args.insert(args.end(), {"-map", "1:a"});
  args.insert(args.end(), {"-vf", video_filters(job)});
  const char* format = "matroska";
  switch (job.format) {
    case VideoFormat::avi:
      args.insert(args.end(), {"-c:v", "zmbv", "-me_range", std::to_string(ZMBV_MOTION_RANGE), "-compression_level",
                               std::to_string(ZMBV_COMPRESSION), "-keyint_min", std::to_string(ZMBV_KEYFRAME_INTERVAL)});
      if (audio) args.insert(args.end(), {"-c:a", "pcm_s16le"});
      format = "avi";
      break;
    case VideoFormat::mp4:
      args.insert(args.end(), {"-c:v", "libx264", "-preset", job.preset, "-crf", std::to_string(job.crf), "-pix_fmt",
                               "yuv420p", "-threads", std::to_string(X264_THREADS), "-colorspace", "bt709",
                               "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
      if (audio) args.insert(args.end(), {"-c:a", "aac", "-b:a", AAC_BITRATE});
      if (!job.joined_later) args.insert(args.end(), {"-movflags", "+faststart"});
      format = "mp4";
      break;
    default:
      // A fixed slice count: the same file for any thread count.
      args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-threads",
                               std::to_string(FFV1_THREADS), "-pix_fmt", "bgr0"});
      if (audio) args.insert(args.end(), {"-c:a", "flac"});
      break;
  }
  add_bitexact_output(args, format, out_path);
  return args;
}

std::vector<std::string> ffmpeg_music_args(const std::string& ffmpeg, const EncodeJob& job,
                                           const std::string& out_path) {
  std::vector<std::string> args = ffmpeg_head(ffmpeg);
  args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(job.audio_rate), "-ac", "2", "-i", "pipe:0", "-c:a",
                           "aac", "-b:a", AAC_BITRATE});
  add_bitexact_output(args, "mp4", out_path);
  return args;
}

std::vector<std::string> ffmpeg_join_args(const std::string& ffmpeg, const std::string& pictures,
                                          const std::string& music, const std::string& out_path) {
  std::vector<std::string> args = ffmpeg_head(ffmpeg);
  args.insert(args.end(),
              {"-i", pictures, "-i", music, "-map", "0:v", "-map", "1:a", "-c", "copy", "-movflags", "+faststart"});
  add_bitexact_output(args, "mp4", out_path);
  return args;
}
