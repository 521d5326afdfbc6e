// The command line of the video capture and the frame layout it encodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/ffmpeg_args.h"

namespace {

using Args = std::vector<std::string>;

// The argument that follows the first occurrence of name, or "" when there is none.
std::string after(const Args& args, const std::string& name) {
  const auto it = std::find(args.begin(), args.end(), name);
  return it != args.end() && it + 1 != args.end() ? *(it + 1) : "";
}

// RGB to the YUV of H.264 with the matrix the file is tagged with.
const std::string TO_709 = "scale=out_color_matrix=bt709:out_range=tv:threads=4,format=yuv420p";

bool has(const Args& args, const std::string& value) { return std::find(args.begin(), args.end(), value) != args.end(); }

EncodeJob job_for(const std::string& path, CaptureOptions o = {}) {
  o.video_path = path;
  EncodeJob job;
  job.format = video_format_of(path);
  job.layout = capture_layout(o);
  return job;
}

TEST(FfmpegArgs, EachContainerGetsItsCodecsAndBitExactOutput) {
  struct Case {
    std::string path, video_codec, audio_codec, format, input_format, input_size;
  };
  // The input: palette indices for ZMBV, else the RGB form the encoder takes next.
  for (const Case& c : {Case{"/a.mp4", "libx264", "aac", "mp4", "rgb24", "960x600"},
                        Case{"/a.mkv", "ffv1", "flac", "matroska", "bgr0", "320x200"},
                        Case{"/a.avi", "zmbv", "pcm_s16le", "avi", "pal8", "320x200"}}) {
    SCOPED_TRACE(c.path);
    const Args args = ffmpeg_capture_args("/bin/ffmpeg", job_for(c.path), "/out.part");
    EXPECT_EQ(args.front(), "/bin/ffmpeg");
    EXPECT_EQ(after(args, "-framerate"), "25175000/359200");
    EXPECT_EQ(after(args, "-pix_fmt"), c.input_format);
    EXPECT_EQ(after(args, "-s"), c.input_size);
    EXPECT_EQ(after(args, "-i"), "pipe:0");
    EXPECT_TRUE(has(args, "pipe:3"));
    EXPECT_EQ(after(args, "-c:v"), c.video_codec);
    EXPECT_EQ(after(args, "-c:a"), c.audio_codec);
    EXPECT_EQ(after(args, "-flags"), "+bitexact");
    EXPECT_EQ(after(args, "-fflags"), "+bitexact");
    EXPECT_EQ(args[args.size() - 2], c.format);
    EXPECT_EQ(args.back(), "/out.part");
  }
}

TEST(FfmpegArgs, TheEncoderEnlargesRgbNearestNeighbourAndFlagsTheAspect) {
  struct Case {
    std::string path;
    CaptureOptions options;
    std::string filters, input_size, input_format;
  };
  CaptureOptions scale1, tall, aspect;
  scale1.scale = 1;
  tall.height = 1080;
  tall.pad = true;
  aspect.aspect = true;
  for (const Case& c : {
           Case{"/a.mkv", {}, "scale=960:600:flags=neighbor,setsar=5/6", "320x200", "bgr0"},
           Case{"/a.mkv", scale1, "setsar=5/6", "320x200", "bgr0"},
           Case{"/a.mkv", tall, "pad=1920:1080:240:0:black,setsar=1", "1440x1080", "rgb24"},
           Case{"/a.mp4", aspect, "setsar=1," + TO_709, "960x720", "rgb24"},
           Case{"/a.mp4", {}, "setsar=5/6," + TO_709, "960x600", "rgb24"},   // only the YUV left to ffmpeg
           Case{"/a.avi", tall, "setsar=5/6", "320x200", "pal8"},   // always the indices as they are
           Case{"/a.avi", aspect, "setsar=5/6", "320x200", "pal8"},
       }) {
    SCOPED_TRACE(c.path + " " + c.filters);
    const EncodeJob job = job_for(c.path, c.options);
    const Args args = ffmpeg_capture_args("ffmpeg", job, "/o");
    EXPECT_EQ(after(args, "-vf"), c.filters);
    EXPECT_EQ(after(args, "-s"), c.input_size);
    EXPECT_EQ(after(args, "-pix_fmt"), c.input_format);
    const size_t rgb = size_t(job.layout.picture_width) * job.layout.picture_height * 3;
    EXPECT_EQ(encode_frame_bytes(job), c.input_format == "pal8" ? 65024u : c.input_format == "bgr0" ? 256000u : rgb);
  }
}

TEST(FfmpegArgs, RateQualityAndMusicAreTheJobs) {
  EncodeJob job = job_for("/a.mp4");
  job.rate = FrameRate{60, 1};
  job.crf = 23;
  job.preset = "fast";
  job.audio_input = "";
  const Args args = ffmpeg_capture_args("ffmpeg", job, "/o");
  EXPECT_EQ(after(args, "-framerate"), "60/1");
  EXPECT_EQ(after(args, "-crf"), "23");
  EXPECT_EQ(after(args, "-preset"), "fast");
  EXPECT_FALSE(has(args, "1:a"));
  EXPECT_FALSE(has(args, "-c:a"));
}

TEST(CaptureLayout, HeightTakesTheLargestWholeMultipleThatFitsAndPadMakesASquarePixel169Frame) {
  struct Case {
    int height;
    bool pad, aspect;
    int picture_w, picture_h, frame_w, frame_h, pad_left;
    bool flag_aspect;
  };
  for (const Case& c : {Case{1080, false, false, 1600, 1000, 1600, 1000, 0, true},
                        Case{720, false, true, 960, 720, 960, 720, 0, false},
                        Case{398, false, false, 320, 200, 320, 200, 0, true},
                        // --pad: a 16:9 frame of H lines, the 4:3 picture at full height in the middle
                        Case{1080, true, false, 1440, 1080, 1920, 1080, 240, false},
                        Case{1080, true, true, 1440, 1080, 1920, 1080, 240, false},
                        Case{720, true, false, 960, 720, 1280, 720, 160, false},
                        Case{480, true, false, 640, 480, 854, 480, 107, false},   // even sizes for 4:2:0
                        Case{200, true, false, 266, 200, 356, 200, 45, false}}) {
    SCOPED_TRACE(std::to_string(c.height) + (c.pad ? " pad" : "") + (c.aspect ? " aspect" : ""));
    CaptureOptions o;
    o.height = c.height;
    o.pad = c.pad;
    o.aspect = c.aspect;
    const CaptureLayout l = capture_layout(o);
    EXPECT_EQ(l.picture_width, c.picture_w);
    EXPECT_EQ(l.picture_height, c.picture_h);
    EXPECT_EQ(l.frame_width, c.frame_w);
    EXPECT_EQ(l.frame_height, c.frame_h);
    EXPECT_EQ(l.pad_left, c.pad_left);
    EXPECT_EQ(l.pad_top, 0);
    EXPECT_EQ(l.flag_aspect, c.flag_aspect);
    EXPECT_EQ(l.encoder_enlarges, c.flag_aspect);   // resampled pictures are made by the program
    EXPECT_EQ(l.frame_width % 2 + l.frame_height % 2 + l.picture_width % 2, 0);
  }
  EXPECT_EQ(video_format_of("/x/y.avi"), VideoFormat::avi);
  EXPECT_EQ(video_format_of("/x/y.webm"), VideoFormat::none);
}
// A .mp4's pictures and music are coded by two ffmpeg processes, then joined as they are: the
// pictures' file keeps its index at the end (the join moves it to the front), the music's is
// AAC from standard input at the job's rate, and every file is the same bytes on every run.
TEST(FfmpegArgs, Mp4MusicIsCodedApartAndJoinedWithoutCodingAgain) {
  EncodeJob pictures = job_for("/a.mp4");
  pictures.audio_input = "";
  pictures.joined_later = true;
  const Args video = ffmpeg_capture_args("ffmpeg", pictures, "/p.part");
  EXPECT_FALSE(has(video, "-movflags"));
  EXPECT_FALSE(has(video, "-c:a"));
  EncodeJob job = job_for("/a.mp4");
  job.audio_rate = 48000;
  const Args music = ffmpeg_music_args("ffmpeg", job, "/m.part");
  const Args join = ffmpeg_join_args("ffmpeg", "/p.part", "/m.part", "/out.part");
  EXPECT_EQ(after(music, "-f"), "s16le");
  EXPECT_EQ(after(music, "-ar"), "48000");
  EXPECT_EQ(after(music, "-i"), "pipe:0");
  EXPECT_EQ(after(music, "-c:a"), "aac");
  EXPECT_EQ(after(music, "-b:a"), after(ffmpeg_capture_args("ffmpeg", job, "/o"), "-b:a"));
  EXPECT_EQ(after(join, "-i"), "/p.part");
  EXPECT_TRUE(has(join, "/m.part"));
  EXPECT_EQ(after(join, "-c"), "copy");
  EXPECT_EQ(after(join, "-movflags"), "+faststart");
  for (const Args* args : {&music, &join}) {
    EXPECT_EQ(after(*args, "-flags"), "+bitexact");
    EXPECT_EQ(after(*args, "-fflags"), "+bitexact");
    EXPECT_EQ((*args)[args->size() - 2], "mp4");
  }
  EXPECT_EQ(music.back(), "/m.part");
  EXPECT_EQ(join.back(), "/out.part");
}

// The .mp4's colours: converted to YUV with BT.709 and tagged so, so that a player (which takes
// the tags, or BT.709 for HD sizes) and ffmpeg told the same matrix give back the RGB that went
// in. Pure red once came back as (255,25,0).
TEST(FfmpegArgs, Mp4ColoursAreConvertedAndTaggedAsBt709) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  const std::filesystem::path dir = std::filesystem::path(RETRACE_BINARY_DIR) / "test-files" / "ffmpeg_args_colours";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto output_of = [](const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      pclose(pipe);
    }
    return out;
  };
  struct Colour {
    int r, g, b;
  };
  CaptureOptions padded;
  padded.height = 480;
  padded.pad = true;
  for (const CaptureOptions& options : {CaptureOptions{}, padded}) {
    for (const Colour& colour : {Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255}, Colour{255, 255, 0}}) {
      EncodeJob job = job_for("/a.mp4", options);
      job.audio_input = "";
      job.video_input = (dir / "frames").string();
      const std::string out = (dir / "a.mp4").string();
      SCOPED_TRACE(std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b) + " " +
                   std::to_string(job.layout.frame_width) + "x" + std::to_string(job.layout.frame_height));
      {
        // Three RGB frames of one colour.
        ASSERT_EQ(encode_input(job), EncodeInput::rgb24);
        std::ofstream frames(job.video_input, std::ios::binary);
        std::vector<char> frame(encode_frame_bytes(job));
        for (size_t i = 0; i + 2 < frame.size(); i += 3) {
          frame[i] = char(colour.r);
          frame[i + 1] = char(colour.g);
          frame[i + 2] = char(colour.b);
        }
        for (int k = 0; k < 3; ++k) frames.write(frame.data(), std::streamsize(frame.size()));
      }
      std::string command;
      for (const std::string& arg : ffmpeg_capture_args("ffmpeg", job, out)) command += "'" + arg + "' ";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      EXPECT_EQ(output_of("ffprobe -v error -select_streams v:0 -show_entries "
                          "stream=color_space,color_primaries,color_transfer,color_range -of csv=p=0 '" + out + "'"),
                "tv,bt709,bt709,bt709\n");
      // The middle pixel of the first frame, decoded with the tagged matrix.
      const std::string rgb = output_of("ffmpeg -v error -i '" + out +
                                        "' -vf scale=in_color_matrix=bt709:in_range=tv -frames:v 1 -f rawvideo "
                                        "-pix_fmt rgb24 -");
      const int w = job.layout.frame_width, h = job.layout.frame_height;
      ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
      const size_t middle = (size_t(h / 2) * w + w / 2) * 3;
      EXPECT_NEAR(uint8_t(rgb[middle]), colour.r, 3);
      EXPECT_NEAR(uint8_t(rgb[middle + 1]), colour.g, 3);
      EXPECT_NEAR(uint8_t(rgb[middle + 2]), colour.b, 3);
      if (job.layout.pad_left > 0) {
        EXPECT_LT(uint8_t(rgb[(size_t(h / 2) * w + 4) * 3]), 20);   // the black side
      }
    }
  }
}

}  // namespace
