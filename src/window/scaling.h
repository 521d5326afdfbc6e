// How the 320x200 picture is enlarged into the window: "sharp" (whole-factor enlargement, then
// the rest of the way with a linear blend, so every source line covers the floor or ceiling of
// the factor with at most one blended line between two), "nearest", and the CRT look (every
// second line of the 400-line double scan darkened). The CPU path of the software window and
// the GPU path's parameters both come from here. No SDL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Scaling { sharp, nearest };

// One output pixel along an axis: the source pixel and its weight out of 256; the rest of the
// weight goes to the next source pixel.
struct AxisTap {
  int source;
  int weight;
};
// Taps for dst output pixels from src source pixels. Sharp: each output pixel takes the
// source pixels it covers by area.
std::vector<AxisTap> axis_taps(int src, int dst, Scaling scaling);

// The GPU path's whole factor per axis before the linear step: the smallest whole factor at
// least as large as the window's (so the linear step only shrinks, by less than one factor,
// which keeps the blend to one output line at each source line's edge).
int sharp_whole_factor(int src, int dst);

// The CRT look applies from this window height on (each of the 400 lines at least 2 pixels).
inline constexpr int CRT_MIN_HEIGHT = 800;
// Brightness of a dark line out of 256: the glow of the lines beside it keeps it from black.
inline constexpr int CRT_DARK_LEVEL = 140;
// Brightness out of 256 of each of the h rows of the picture: odd lines of the 400 darkened,
// by how much of the row they cover.
std::vector<int> crt_row_levels(int h);

// Output rows first .. first + count - 1.
struct RowSpan {
  int first, count;
};
// The picture (320x200, 0xAARRGGBB) into out (w x h, pitch in pixels). One thread at a time
// (it keeps its tables from the last call). rows_changed (SCREEN_HEIGHT flags; null: every row):
// only the output rows made from a changed source row are drawn, the rest of out is left as
// it is; written (when given) gets the output rows drawn, in order, as spans.
void scale_picture(const uint32_t* picture, int w, int h, Scaling scaling, bool crt, uint32_t* out, int pitch,
                   const uint8_t* rows_changed = nullptr, std::vector<RowSpan>* written = nullptr);

// "sharp" / "nearest"; false for anything else.
bool parse_scaling(const std::string& name, Scaling& scaling);
