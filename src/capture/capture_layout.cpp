#include <algorithm>
#include <cctype>
#include <filesystem>

#include "capture/capture.h"

VideoFormat video_format_of(const std::string& video_path) {
  if (video_path.empty()) return VideoFormat::none;
  // Matched without regard to case, as the command line's check does.
  std::string ext = std::filesystem::path(video_path).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".mp4") return VideoFormat::mp4;
  if (ext == ".mkv") return VideoFormat::mkv;
  if (ext == ".avi") return VideoFormat::avi;
  return VideoFormat::none;
}

CaptureLayout capture_layout(const CaptureOptions& o) {
  CaptureLayout l;
  if (o.height > 0 && o.pad) {
    // The frame a video site expects: 16:9 of H lines in square pixels, the picture resampled to
    // 4:3 at the full height and centred, black at both sides. Sizes even, as 4:2:0 needs.
    l.picture_height = l.frame_height = o.height;
    l.picture_width = (o.height * 2 + 1) / 3 * 2;       // H * 4/3
    l.frame_width = (o.height * 16 + 9) / 18 * 2;       // H * 16/9
    l.pad_left = (l.frame_width - l.picture_width) / 2;
    l.flag_aspect = false;
    l.encoder_enlarges = false;
    return l;
  }
  // 4:3 pixels take 240 lines a multiple, flagged ones 200.
  const int lines_per_multiple = o.aspect ? SCREEN_WIDTH * 3 / 4 : SCREEN_HEIGHT;
  const int scale = o.height > 0 ? std::max(1, o.height / lines_per_multiple) : o.scale;
  l.picture_width = SCREEN_WIDTH * scale;
  l.picture_height = lines_per_multiple * scale;
  l.frame_width = l.picture_width;
  l.frame_height = l.picture_height;
  l.flag_aspect = !o.aspect;
  // Nearest-neighbour enlargement in RGB gives the same pixels as render_rgb for whole
  // multiples; the 4:3 resampling is done here.
  l.encoder_enlarges = !o.aspect;
  return l;
}
