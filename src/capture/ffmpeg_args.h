// The command line of the ffmpeg program for the video capture: one process reads the frames
// and the music as they are made and writes the finished file.
#pragma once
#include <string>
#include <vector>

#include "capture/capture.h"

// ZMBV settings of a .avi (measured on the built-in content: see the README).
inline constexpr int ZMBV_MOTION_RANGE = 1;       // pixels searched each way for a block's motion
inline constexpr int ZMBV_COMPRESSION = 4;        // zlib level
inline constexpr int ZMBV_KEYFRAME_INTERVAL = 300;   // frames, about 4 s

struct EncodeJob {
  VideoFormat format = VideoFormat::mkv;
  CaptureLayout layout;
  FrameRate rate = RETRACE_RATE;
  int crf = H264_DEFAULT_CRF;
  std::string preset = H264_DEFAULT_PRESET;
  int audio_rate = 44100;
  // The frames: with layout.send_indices 320x200 palette indices, each followed by its colour
  // table (256 entries of B, G, R, 255); otherwise RGB pictures of the layout's picture size.
  std::string video_input = "pipe:0";
  std::string audio_input = "pipe:3";   // 16-bit stereo; empty: no music
};

// Bytes of one frame on the video input.
size_t encode_frame_bytes(const EncodeJob& job);
std::vector<std::string> ffmpeg_capture_args(const std::string& ffmpeg, const EncodeJob& job,
                                             const std::string& out_path);
