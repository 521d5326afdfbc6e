// The spellings of --start and --end, the checks against a song's rows and the capture's share
// of the part made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/song_timeline.h"
#include "capture/capture_progress.h"
#include "machine/viewer.h"
#include "scenes/play_range.h"
#include "scenes/stage.h"

namespace {

constexpr int64_t S = 1000000000;

TEST(PlayPoints, TimesAndPositionsAreReadAsWritten) {
  struct Case {
    const char* text;
    bool is_time;
    int64_t ns;          // when is_time
    int position, row;   // else
  };
  const Case cases[] = {
      {"1:30", true, 90 * S, 0, 0},         {"01:30", true, 90 * S, 0, 0},
      {"0:01:30", true, 90 * S, 0, 0},      {"1:02:03", true, 3723 * S, 0, 0},
      {"2:41.28", true, 161280000000, 0, 0}, {"0:00", true, 0, 0, 0},
      {"90", true, 90 * S, 0, 0},           {"90s", true, 90 * S, 0, 0},
      {"0.000000001", true, 1, 0, 0},       {"75.25s", true, 75250000000, 0, 0},
      {"100:00", true, 6000 * S, 0, 0},     {"p15", false, 0, 15, 0},
      {"p15r0", false, 0, 15, 0},           {"p3r17", false, 0, 3, 17},
      {"P3R17", false, 0, 3, 17},           {"p0", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PlayPoint point;
    std::string error;
    ASSERT_TRUE(parse_play_point(c.text, point, error)) << error;
    EXPECT_TRUE(point.set);
    EXPECT_EQ(point.is_time, c.is_time);
    if (c.is_time) EXPECT_EQ(point.ns, c.ns);
    else EXPECT_EQ(point.position * 100 + point.row, c.position * 100 + c.row);
  }
}

// A colon means a clock time: the fields after the first have two digits under 60. An old
// "POS:ROW" that is no clock time is refused with its new spelling.
TEST(PlayPoints, BadTextsAreRefusedWithTheSpellings) {
  struct Case {
    std::string text;
    const char* hint;   // nullptr: none
  };
  const Case cases[] = {
      {"15:0", "write p15r0"}, {"3:7", "write p3r7"},  {"9:99", "write p9r99"}, {"1:60", "write p1r60"},
      {"1:2:3", nullptr},      {":30", nullptr},       {"1:", nullptr},         {"1:30s", nullptr},
      {"1:60:00", nullptr},    {"1:5.5", nullptr},     {"5x", nullptr},         {"s", nullptr},
      {"", nullptr},           {"-5", nullptr},        {"p", nullptr},          {"p3r", nullptr},
      {"pr3", nullptr},        {"p3x", nullptr},       {"p 3", nullptr},        {"1 :30", nullptr},
      {"0.1234567891", nullptr}, {std::string(31, '1'), nullptr}, {"1:30" + std::string(40, '0'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PlayPoint point;
    std::string error;
    EXPECT_FALSE(parse_play_point(c.text, point, error));
    EXPECT_FALSE(point.set);
    EXPECT_NE(error.find("expected a time (1:30, 1:02:03, 90 or 90.5s) or a music position (p15 or p15r32)"),
              std::string::npos)
        << error;
    if (c.hint) {
      EXPECT_NE(error.find(c.hint), std::string::npos) << error;
    } else {
      EXPECT_EQ(error.find("write p"), std::string::npos) << error;
    }
    EXPECT_LT(error.size(), 200u);
  }
}

TEST(PlayPoints, DescribedAsTheyAreWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"90", "1:30"}, {"75.25s", "1:15.25"}, {"1:02:03.5", "1:02:03.5"}, {"0", "0:00"}, {"p3r17", "p3r17"}, {"p3", "p3r0"},
  };
  for (const auto& [text, shown] : cases) {
    PlayPoint point;
    std::string error;
    ASSERT_TRUE(parse_play_point(text, point, error)) << text;
    EXPECT_EQ(describe_play_point(point), shown);
  }
}

// 21 positions of 64 rows, 0.12 s a row (speed 6, tempo 125): 7.68 s a position.
SongTimeline song() { return {std::vector<int>(21, 64), 0.12}; }

PlayPoint point(const char* text) {
  PlayPoint p;
  std::string error;
  if (text) {
    EXPECT_TRUE(parse_play_point(text, p, error)) << text;
  }
  return p;
}

TEST(PlayPoints, RangesAreCheckedAgainstTheSong) {
  struct Case {
    const char* start;   // nullptr: not given
    const char* end;
    const char* error;   // nullptr: accepted
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr},
      {"p5", "p9", nullptr},
      {"1:30", "2:00", nullptr},
      {"p11r46", "1:31", nullptr},
      {nullptr, "p20r63", nullptr},   // after the natural end: changes nothing
      {nullptr, "0:00", "--end 0:00 is not after the beginning"},
      {nullptr, "p0", "--end p0r0 is not after the beginning"},
      {nullptr, "0.0001", nullptr},
      {"p5", "p5", "--end p5r0 is not after --start p5r0"},
      {"p5", "p4r63", "--end p4r63 is not after --start p5r0"},
      {"1:30", "1:00", "--end 1:00 is not after --start 1:30"},
      {"1:30", "p11r46", "--end p11r46 is not after --start 1:30"},
      {"p99", nullptr, "--start p99r0 is not in the song (positions 0 to 20)"},
      {"p20r64", nullptr, "--start p20r64 is not in the song"},
      {nullptr, "p21", "--end p21r0 is not in the song"},
      {"3:17", nullptr, "--start 3:17 is past the end of the song (2:41.28)"},
      {nullptr, "2:41.28", "--end 2:41.28 is past the end of the song"},
      {"p20r62", nullptr, "--start p20r62 is not before the end of the last scene (p20r62)"},
      {"2:41.1", nullptr, "--start 2:41.1 is not before the end of the last scene"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start ? c.start : "-") + " " + (c.end ? c.end : "-"));
    std::string error;
    const bool ok = check_play_range(song(), point(c.start), point(c.end), error);
    EXPECT_EQ(ok, c.error == nullptr) << error;
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// The capture's bar counts the part being made: from its start to its end, or to the end of the
// last scene when that comes first.
TEST(PlayPoints, TheBarCountsThePartBeingMade) {
  struct Case {
    const char* start;
    const char* end;
    int position, row;
    double done;
  };
  const Case cases[] = {
      {"p5", "p9", 5, 0, 0.0},       {"p5", "p9", 7, 0, 0.5},         {"p5", "p9", 9, 0, 1.0},
      {nullptr, nullptr, 0, 0, 0.0}, {nullptr, nullptr, 20, 62, 1.0}, {nullptr, "p2", 1, 0, 0.5},
      {"0:30", "1:00", 5, 0, 0.28},  // 5 positions are 38.4 s
      {nullptr, "p20r63", 10, 31, 0.5}, {"p5", "p9", 4, 0, 0.0},       {"p5", "p9", 12, 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start ? c.start : "-") + " " + (c.end ? c.end : "-") + " at " +
                 std::to_string(c.position) + ":" + std::to_string(c.row));
    EXPECT_NEAR(part_done(song(), point(c.start), point(c.end), c.position, c.row), c.done, 0.001);
  }
}

TEST(PlayPoints, TimeLeftFollowsThePace) {
  EXPECT_EQ(time_left(10, 0.5), "0:10 left");
  EXPECT_EQ(time_left(30, 0.25), "1:30 left");
  EXPECT_EQ(time_left(1000, 0.2), "1:06:40 left");
  EXPECT_EQ(time_left(10, 1.0), "0:00 left");
  EXPECT_EQ(time_left(10, 0.001), "");   // too little done to tell
  EXPECT_EQ(time_left(0.1, 0.5), "");
}


// A fast-forward forgets a group of scenes only when it surely lands a second or more past the
// status read that ends them, on a song that keeps its pace and was never moved.
TEST(PlayPoints, AFastForwardLandsPastAPositionOnlyASecondLaterOnASteadySong) {
  SongTimeline song{std::vector<int>(21, 64), 0.12, true};   // 7.68 s a position at 0.12 s a row
  const int64_t p11 = 11 * 7680000000;
  struct Case {
    const char* start;
    bool lands_past_11;
  };
  const Case cases[] = {
      {"p12", true},  {"p11r9", true},   {"p11r8", false}, {"p11", false},   {"p10r63", false},
      {"p20", true},  {"85.48", true},   {"85.479999999", false},          {"10", false},
  };
  ASSERT_EQ(p11 + S, 85480000000);
  give_fast_forward_the_song(song);
  fast_forward_begin();
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(parse_play_point(c.start, play_start, error)) << error;
    EXPECT_EQ(fast_forward_lands_past(11), c.lands_past_11) << c.start;
  }
  std::string error;
  ASSERT_TRUE(parse_play_point("p20", play_start, error));
  ASSERT_TRUE(fast_forward_lands_past(11));
  EXPECT_FALSE(fast_forward_lands_past(21)) << "a position the song does not have";
  stage.music_moved = true;
  EXPECT_FALSE(fast_forward_lands_past(11)) << "after a jump of the music";
  stage.music_moved = false;
  fast_forward_cancel();
  EXPECT_FALSE(fast_forward_lands_past(11)) << "no fast-forward";
  fast_forward_begin();
  song.steady = false;
  give_fast_forward_the_song(song);
  EXPECT_FALSE(fast_forward_lands_past(11)) << "no steady song";
  fast_forward_cancel();
  play_start = PlayPoint{};
}

}  // namespace
