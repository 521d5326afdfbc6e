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
  // The frames, in the form encode_input names.
  std::string video_input = "pipe:0";
  std::string audio_input = "pipe:3";   // 16-bit stereo; empty: no music
};

// What the program sends on the video input. A .avi gets the 320x200 palette indices, each
// followed by its colour table (256 entries of B, G, R, 255). The others get RGB, so that
// ffmpeg converts no palette: when the encoder enlarges, the 320x200 screen in the form its
// codec takes next (B, G, R, 0 for FFV1, R, G, B for the conversion to YUV), else the
// layout's picture in R, G, B.
enum class EncodeInput { indices, rgb24, bgr0 };
EncodeInput encode_input(const EncodeJob& job);
// Bytes of one frame on the video input.
size_t encode_frame_bytes(const EncodeJob& job);
std::vector<std::string> ffmpeg_capture_args(const std::string& ffmpeg, const EncodeJob& job,
                                             const std::string& out_path);
