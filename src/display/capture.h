// Headless capture sinks: video through the ffmpeg program, numbered PNG frames. Video frame k
// shows screen and colour table as they stand when the virtual clock first moves past k*p.
#pragma once
#include <string>

struct CaptureOptions {
  std::string video_path;   // .mp4 (H.264 + AAC) or .mkv (FFV1 + FLAC); empty: none
  std::string png_dir;      // empty: none
  std::string wav_path;     // the rendered music the video is muxed with
  bool wav_is_temporary = false;   // removed once muxed
  int scale = 3;
  bool aspect = false;      // stretch to 4:3 after scaling
};

// Checks the options and the ffmpeg program, starts the sinks and hooks them to the virtual
// clock and to the program's end. false with a message in error when the capture cannot start.
bool capture_start(const CaptureOptions& options, std::string& error);

// Size of a captured frame for the options.
void capture_frame_size(int scale, bool aspect, int& width, int& height);
