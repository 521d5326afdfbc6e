#include <algorithm>
#include <cctype>
#include <filesystem>

#include "display/capture.h"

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
  // 4:3 pixels take 240 lines a multiple, flagged ones 200.
  const int lines_per_multiple = o.aspect ? SCREEN_WIDTH * 3 / 4 : SCREEN_HEIGHT;
  const int scale = o.height > 0 ? std::max(1, o.height / lines_per_multiple) : o.scale;
  l.picture_width = SCREEN_WIDTH * scale;
  l.picture_height = lines_per_multiple * scale;
  l.frame_width = l.picture_width;
  l.frame_height = o.height > 0 && o.pad ? std::max(o.height, l.picture_height) : l.picture_height;
  l.pad_top = (l.frame_height - l.picture_height) / 2;
  l.flag_aspect = !o.aspect;
  // Nearest-neighbour enlargement in RGB gives the same pixels as render_rgb for whole
  // multiples; the 4:3 resampling is done here.
  l.send_indices = !o.aspect;
  return l;
}
