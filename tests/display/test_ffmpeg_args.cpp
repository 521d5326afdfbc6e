// The encoder and mux command lines of the video capture.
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

TEST(FfmpegArgs, EncoderReadsRawFramesAtTheRetraceRate) {
  for (const bool mkv : {false, true}) {
    SCOPED_TRACE(mkv ? "mkv" : "mp4");
    const Args args = ffmpeg_encode_args("/bin/ffmpeg", mkv, 960, 600, "/out/v.part");
    EXPECT_EQ(args.front(), "/bin/ffmpeg");
    EXPECT_EQ(after(args, "-framerate"), "25175000/359200");
    EXPECT_EQ(after(args, "-s"), "960x600");
    EXPECT_EQ(after(args, "-i"), "-");
    EXPECT_EQ(after(args, "-c:v"), mkv ? "ffv1" : "libx264");
    EXPECT_EQ(after(args, "-f"), "rawvideo");
    EXPECT_EQ(args.back(), "/out/v.part");
    EXPECT_EQ(args[args.size() - 2], "matroska");
  }
}

TEST(FfmpegArgs, MuxCopiesThePicturesAndEncodesTheMusicWhenThereIsSome) {
  struct Case {
    bool mkv;
    std::string wav, audio_codec, format;
  };
  for (const Case& c : {Case{false, "/m.wav", "aac", "mp4"}, Case{true, "/m.wav", "flac", "matroska"},
                        Case{false, "", "", "mp4"}, Case{true, "", "", "matroska"}}) {
    SCOPED_TRACE(c.format + (c.wav.empty() ? " without music" : " with music"));
    const Args args = ffmpeg_mux_args("ffmpeg", c.mkv, "/v.part", c.wav, "/out.part");
    EXPECT_EQ(after(args, "-i"), "/v.part");
    EXPECT_EQ(after(args, "-c:v"), "copy");
    EXPECT_EQ(after(args, "-c:a"), c.audio_codec);
    EXPECT_EQ(has(args, "1:a"), !c.wav.empty());
    EXPECT_EQ(has(args, "192k"), !c.wav.empty() && !c.mkv);
    EXPECT_EQ(args[args.size() - 2], c.format);
    EXPECT_EQ(args.back(), "/out.part");
  }
  EXPECT_TRUE(video_is_mkv("/a/b.mkv"));
  EXPECT_FALSE(video_is_mkv("/a/b.mp4"));
}

}  // namespace
