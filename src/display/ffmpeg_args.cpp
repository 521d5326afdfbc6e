/*
 * Builds the argument lists for a video made in two ffmpeg runs: the first encodes raw pictures
 * from standard input into a Matroska file, the second copies that stream into the final file,
 * beside the music if there is any. Both lists begin with the same general options and end with
 * the output path. ffmpeg applies most options to the next file named, so the order of the parts
 * matters.
 */
#include "display/ffmpeg_args.h"

#include <cctype>
#include <filesystem>

#include "display/mode13h.h"

namespace {

std::vector<std::string> base(const std::string& ffmpeg) {
  return {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
}

// The same bytes on every run: no encoder version or time in the file.
void add_bitexact_output(std::vector<std::string>& args, const char* format, const std::string& path) {
  args.insert(args.end(), {"-fflags", "+bitexact", "-flags", "+bitexact", "-map_metadata", "-1", "-f", format, path});
}

}  // namespace

bool video_is_mkv(const std::string& video_path) {
  std::string extension = std::filesystem::path(video_path).extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".mkv";
}

std::vector<std::string> ffmpeg_encode_args(const std::string& ffmpeg, bool mkv, int width, int height,
                                            const std::string& picture_path) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Given as a fraction, the rate stays exact; a rounded decimal would drift from the sound.
  const std::string retrace_rate = std::to_string(DOT_CLOCK_HZ) + "/" + std::to_string(DOTS_PER_FRAME);
  std::vector<std::string> args = base(ffmpeg);
  // Raw video has no header, so format, size and rate must be told, and before the -i they belong
  // to.
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate", retrace_rate, "-i", "-"});
  if (mkv)
    // A fixed slice and thread count: faster than one thread, and the same file on every run.
    args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-threads", "8",
                             "-pix_fmt", "bgr0"});
  else
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt", "yuv420p",
                             "-threads", "8"});
  add_bitexact_output(args, "matroska", picture_path);
  return args;
}

std::vector<std::string> ffmpeg_mux_args(const std::string& ffmpeg, bool mkv, const std::string& picture_path,
                                         const std::string& wav_path, const std::string& out_path) {
  const bool have_audio = !wav_path.empty();
  std::vector<std::string> args = base(ffmpeg);
  args.insert(args.end(), {"-i", picture_path});
  if (have_audio) args.insert(args.end(), {"-i", wav_path});
  args.insert(args.end(), {"-map", "0:v"});
  // Input 1 exists only when there is a WAV file, so its map depends on the same test.
  if (have_audio) args.insert(args.end(), {"-map", "1:a", "-c:a", mkv ? "flac" : "aac"});
  if (have_audio && !mkv) args.insert(args.end(), {"-b:a", "192k"});
  // The pictures were encoded in the first run and are not encoded again.
  args.insert(args.end(), {"-c:v", "copy"});
  add_bitexact_output(args, mkv ? "matroska" : "mp4", out_path);
  return args;
}
