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

// Threads of the codecs that take them: a fixed count, so that a file is the same on every
// machine and run, and enough to be faster than one.
inline constexpr int FFV1_THREADS = 8;
inline constexpr int X264_THREADS = 12;
// Threads of the conversion to YUV of a .mp4, which else holds up ffmpeg's main thread; the
// same pixels for any count.
inline constexpr int YUV_THREADS = 4;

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
  bool joined_later = false;   // a .mp4's pictures alone, to be joined with its music: no index moved to the front
};

// What the program sends on the video input. A .avi gets the 320x200 palette indices, each
// followed by its colour table (256 entries of B, G, R, 255). The others get RGB, so that
// ffmpeg's main thread converts no palette: a .mkv of whole multiples the 320x200 screen as
// B, G, R, 0 (the form FFV1 codes, which ffmpeg enlarges), else the layout's picture as
// R, G, B (for a .mp4 the program enlarges it: only the conversion to YUV is left to ffmpeg).
enum class EncodeInput { indices, rgb24, bgr0 };
EncodeInput encode_input(const EncodeJob& job);
// The threads ffmpeg keeps busy for a recording in this format: the video codec's, the main
// thread, which reads and filters (and codes the music of a .mkv or .avi), and for a .mp4
// those of the conversion to YUV and the music's encoder of its own.
int encoder_threads(VideoFormat format);
// Bytes of one frame on the video input.
size_t encode_frame_bytes(const EncodeJob& job);
std::vector<std::string> ffmpeg_capture_args(const std::string& ffmpeg, const EncodeJob& job,
                                             const std::string& out_path);

// A .mp4's music coded apart from its pictures, on a core of its own: the AAC of job from
// 16-bit stereo on standard input into an .mp4 of its own.
std::vector<std::string> ffmpeg_music_args(const std::string& ffmpeg, const EncodeJob& job,
                                           const std::string& out_path);
// The pictures and the music of a .mp4 coded apart, joined as they are (no coding again) into
// the finished file.
std::vector<std::string> ffmpeg_join_args(const std::string& ffmpeg, const std::string& pictures,
                                          const std::string& music, const std::string& out_path);
