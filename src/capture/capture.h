// Headless capture sinks: video (with the music) through the ffmpeg program, numbered PNG
// frames. Frame j shows screen and colour table as they stand at j/rate s of the virtual clock.
#pragma once
#include <string>

#include "capture/frame_rate.h"

enum class VideoFormat { none, mp4, mkv, avi };

// H.264 settings of a .mp4 unless --crf / --preset say otherwise (measured on the built-in
// content: see the README).
inline constexpr int H264_DEFAULT_CRF = 16;
inline constexpr const char* H264_DEFAULT_PRESET = "veryfast";

struct CaptureOptions {
  std::string video_path;   // .mp4 (H.264 + AAC), .mkv (FFV1 + FLAC) or .avi (ZMBV + PCM); empty: none
  std::string png_dir;      // empty: none
  int scale = 3;            // whole multiple of 320x200
  int height = 0;           // > 0: the largest whole multiple that fits this many lines instead
  bool pad = false;         // with height: a 16:9 frame of that many lines, square pixels, the 4:3 picture pillarboxed
  bool aspect = false;      // resample to 4:3 pixels instead of flagging the aspect
  FrameRate rate = RETRACE_RATE;
  int crf = H264_DEFAULT_CRF;
  std::string preset = H264_DEFAULT_PRESET;
  int audio_rate = 44100;   // the music's mixing rate
};

// The frames of a capture: the enlarged picture, padded to the frame.
struct CaptureLayout {
  int picture_width = 0, picture_height = 0;
  int frame_width = 0, frame_height = 0;
  int pad_top = 0;            // black lines above the picture (as many or one more below)
  int pad_left = 0;           // black columns left of the picture (as many or one more right)
  bool flag_aspect = true;    // sample aspect 5:6, so that players show the picture 4:3
  bool encoder_enlarges = true;   // whole multiples: an encoder may get the 320x200 screen and enlarge it itself
};

VideoFormat video_format_of(const std::string& video_path);
CaptureLayout capture_layout(const CaptureOptions& options);

// The threads the frame work may have while this capture runs without taking ffmpeg's cores:
// the usable cores less the encoder's threads, from 1 up to most.
int capture_frame_threads(const CaptureOptions& options, int most);

// Checks the options and the ffmpeg program, starts the sinks and hooks them to the virtual
// clock and to the program's end. false with a message in error when the capture cannot start.
bool capture_start(const CaptureOptions& options, std::string& error);
