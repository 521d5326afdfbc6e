// The command line of the video capture and the frame layout it encodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/ffmpeg_args.h"

namespace {

using Args = std::vector<std::string>;

// The argument that follows the first occurrence of name, or "" when there is none.
std::string after(const Args& args, const std::string& name) {
  const auto it = std::find(args.begin(), args.end(), name);
  return it != args.end() && it + 1 != args.end() ? *(it + 1) : "";
}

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
    std::string path, video_codec, audio_codec, format;
  };
  for (const Case& c : {Case{"/a.mp4", "libx264", "aac", "mp4"}, Case{"/a.mkv", "ffv1", "flac", "matroska"},
                        Case{"/a.avi", "zmbv", "pcm_s16le", "avi"}}) {
    SCOPED_TRACE(c.path);
    const Args args = ffmpeg_capture_args("/bin/ffmpeg", job_for(c.path), "/out.part");
    EXPECT_EQ(args.front(), "/bin/ffmpeg");
    EXPECT_EQ(after(args, "-framerate"), "25175000/359200");
    EXPECT_EQ(after(args, "-pix_fmt"), "pal8");   // the input: palette indices
    EXPECT_EQ(after(args, "-s"), "320x200");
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
           Case{"/a.mkv", {}, "format=bgr0,scale=960:600:flags=neighbor,setsar=5/6", "320x200", "pal8"},
           Case{"/a.mkv", scale1, "format=bgr0,setsar=5/6", "320x200", "pal8"},
           Case{"/a.mp4", tall, "format=rgb24,scale=1600:1000:flags=neighbor,pad=1600:1080:0:40:black,setsar=5/6",
                "320x200", "pal8"},
           Case{"/a.mp4", aspect, "setsar=1", "960x720", "rgb24"},
           Case{"/a.avi", tall, "setsar=5/6", "320x200", "pal8"},   // always the indices as they are
       }) {
    SCOPED_TRACE(c.path + " " + c.filters);
    const EncodeJob job = job_for(c.path, c.options);
    const Args args = ffmpeg_capture_args("ffmpeg", job, "/o");
    EXPECT_EQ(after(args, "-vf"), c.filters);
    EXPECT_EQ(after(args, "-s"), c.input_size);
    EXPECT_EQ(after(args, "-pix_fmt"), c.input_format);
    EXPECT_EQ(encode_frame_bytes(job), c.input_format == "pal8" ? 65024u : 960u * 720 * 3);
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

TEST(CaptureLayout, HeightTakesTheLargestWholeMultipleThatFits) {
  struct Case {
    int height;
    bool pad, aspect;
    int picture_w, picture_h, frame_h, pad_top;
  };
  for (const Case& c : {Case{1080, false, false, 1600, 1000, 1000, 0}, Case{1080, true, false, 1600, 1000, 1080, 40},
                        Case{720, true, false, 960, 600, 720, 60}, Case{200, true, false, 320, 200, 200, 0},
                        Case{1080, true, true, 1280, 960, 1080, 60}, Case{398, false, false, 320, 200, 200, 0}}) {
    SCOPED_TRACE(c.height);
    CaptureOptions o;
    o.height = c.height;
    o.pad = c.pad;
    o.aspect = c.aspect;
    const CaptureLayout l = capture_layout(o);
    EXPECT_EQ(l.picture_width, c.picture_w);
    EXPECT_EQ(l.picture_height, c.picture_h);
    EXPECT_EQ(l.frame_width, c.picture_w);
    EXPECT_EQ(l.frame_height, c.frame_h);
    EXPECT_EQ(l.pad_top, c.pad_top);
    EXPECT_EQ(l.flag_aspect, !c.aspect);
  }
  EXPECT_EQ(video_format_of("/x/y.avi"), VideoFormat::avi);
  EXPECT_EQ(video_format_of("/x/y.webm"), VideoFormat::none);
}

}  // namespace
