// The command lines of the ffmpeg program for the video capture: the encoder that reads raw RGB
// frames on its standard input, then the mux of that stream with the rendered music.
#pragma once
#include <string>
#include <vector>

// A target ending in .mkv gets FFV1 + FLAC in Matroska, anything else H.264 + AAC in MP4.
bool video_is_mkv(const std::string& video_path);
// Encodes width x height RGB frames at the retrace rate from standard input into the
// picture-only stream picture_path (Matroska).
std::vector<std::string> ffmpeg_encode_args(const std::string& ffmpeg, bool mkv, int width, int height,
                                            const std::string& picture_path);
// Muxes the picture-only stream with the music (when wav_path is not empty) into out_path.
std::vector<std::string> ffmpeg_mux_args(const std::string& ffmpeg, bool mkv, const std::string& picture_path,
                                         const std::string& wav_path, const std::string& out_path);
