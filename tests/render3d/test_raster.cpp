// Spans, edges and triangles of the rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render3d/raster_rows.h"
#include "render3d/render.h"
#include "render_fixture.h"

namespace {

constexpr uint8_t UNTOUCHED = 0xEE;

using namespace raster_rows;

// One edge over rows 1 .. 199 of the object's tables, as draw_faces scans each of a triangle's.
void scan_edge(Object3D& object, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua, int32_t va,
               int32_t ub, int32_t vb) {
  EdgeRow rows[EDGE_ROWS];
  load_rows(object, rows, 1, EDGE_ROWS);
  scan_edge_rows(rows, xa, ya, xb, yb, ua, va, ub, vb, 1, EDGE_ROWS);
  store_rows(object, rows, 1, EDGE_ROWS);
}

// One triangle, as draw_faces draws each (with any texture coordinates, not only a face's bytes).
void draw_textured_triangle(Object3D& object, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc,
                            int32_t yc, int32_t ua, int32_t va, int32_t ub, int32_t vb, int32_t uc, int32_t vc) {
  const BandTriangle t = band_triangle(xa, ya, xb, yb, xc, yc, ua, va, ub, vb, uc, vc);
  if (t.top >= t.bottom) return;
  EdgeRow rows[EDGE_ROWS];
  load_rows(object, rows, t.top, t.bottom);
  draw_triangle_rows(object, rows, t, 1, EDGE_ROWS);
  store_rows(object, rows, t.top, t.bottom);
}

// Texel (u, v) = u, so a drawn pixel shows the column it sampled.
TestObject column_textured() {
  TestObject t;
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u) t.texture[v * 256 + u] = uint8_t(u);
  std::fill(t.target.begin(), t.target.end(), UNTOUCHED);
  return t;
}

// The drawn columns of one row, as a string of '#' and '.' over x = 0 .. 319.
std::string row_mask(const TestObject& t, int row) {
  std::string s(320, '.');
  for (int x = 0; x < 320; ++x)
    if (t.pixel(x, row) != UNTOUCHED) s[x] = '#';
  return s;
}
std::string mask_of(int from, int to) {
  std::string s(320, '.');
  for (int x = std::max(from, 0); x <= std::min(to, 319); ++x) s[x] = '#';
  return s;
}

TEST(FillSpan, LeftClipAdvancesTheAccumulators) {
  TestObject t = column_textured();
  fill_span(*t, -10, 9, 5, 0, 0, 19, 0);  // n 20, u step 256
  EXPECT_EQ(row_mask(t, 5), mask_of(0, 9));
  for (int x = 0; x <= 9; ++x) EXPECT_EQ(t.pixel(x, 5), 10 + x) << x;
}

TEST(FillSpan, ClipsAndSkips) {
  struct Case {
    int32_t xa, xb, ua, ub;
    int from, to;       // drawn columns, from > to for none
    int first_u;        // texel column sampled at `from`
  } const cases[] = {
      {300, 400, 0, 100, 300, 319, 0},  // cut at 319; steps from the full span (n 101)
      {310, 319, 0, 9, 310, 319, 0},    // ending at 319 is kept whole
      {318, 330, 0, 12, 318, 319, 0},
      {319, 330, 0, 11, 1, 0, 0},       // starting at 319: nothing
      {330, 319, 0, 11, 1, 0, 0},       // same after the exchange
      {-20, -1, 0, 19, 1, 0, 0},        // left of the frame
      {50, 50, 0, 0, 1, 0, 0},          // one pixel: nothing
      {4095, 4095, 0, 0, 1, 0, 0},      // a row without crossings
      {40, 20, 200, 0, 20, 40, 0},      // exchanged ends: u runs 0 -> 200 from the left
      {-100, 400, 0, 255, 0, 319, 50},  // both clips: u step (256*256)/501 = 130
  };
  for (const Case& c : cases) {
    TestObject t = column_textured();
    fill_span(*t, c.xa, c.xb, 7, c.ua, 0, c.ub, 0);
    EXPECT_EQ(row_mask(t, 7), mask_of(c.from, c.to)) << c.xa << ".." << c.xb;
    EXPECT_EQ(row_mask(t, 8), mask_of(1, 0)) << c.xa << ".." << c.xb;
    if (c.from <= c.to) {
      EXPECT_EQ(t.pixel(c.from, 7), c.first_u) << c.xa << ".." << c.xb;
    }
  }
}

TEST(FillSpan, StepsIncludeThePlusOne) {
  // u from 0 to 3 over 8 pixels: step ((3 - 0 + 1) * 256) / 8 = 128, half a texel per pixel.
  TestObject t = column_textured();
  fill_span(*t, 100, 107, 3, 0, 0, 3, 0);
  const uint8_t want[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.pixel(100 + i, 3), want[i]) << i;
}

TEST(FillSpan, TextureRowWrapsAndColumnStaysInside) {
  // Texel (u, v) = v * 3 + u: v 300 reads row 44; u far outside 0 .. 255 is masked.
  TestObject t;
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u) t.texture[v * 256 + u] = uint8_t(v * 3 + u);
  fill_span(*t, 0, 1, 0, 2, 300, 2, 300);
  EXPECT_EQ(t.pixel(0, 0), uint8_t(44 * 3 + 2));
  fill_span(*t, 0, 1, 1, -5, -1, -5, -1);  // row -1 -> 255, column -5 -> 251
  EXPECT_EQ(t.pixel(0, 1), uint8_t(255 * 3 + 251));
  fill_span(*t, 0, 1, 2, 1000, 0, 1000, 0);  // column 1000 -> 232
  EXPECT_EQ(t.pixel(0, 2), uint8_t(232));
}

TEST(ScanEdge, RecordsFirstThenSecondCrossing) {
  TestObject t;
  std::fill_n(t->edge_first_x, EDGE_ROWS, 4095);
  std::fill_n(t->edge_second_x, EDGE_ROWS, 4095);
  scan_edge(*t, 10, 30, 20, 10, 100, 50, 0, 0);  // upward: exchanged to run from (20,10)
  EXPECT_EQ(t->edge_first_x[10], 20);
  EXPECT_EQ(t->edge_first_u[10], 0);
  EXPECT_EQ(t->edge_first_x[20], 15);
  EXPECT_EQ(t->edge_first_u[20], 50);
  EXPECT_EQ(t->edge_first_v[20], 25);
  EXPECT_EQ(t->edge_first_x[29], 10);  // x step -32768: 10.5 floors to 10
  EXPECT_EQ(t->edge_first_x[30], 4095);  // the lower end's row is not recorded
  scan_edge(*t, 0, 10, 0, 12, 0, 0, 0, 0);
  EXPECT_EQ(t->edge_second_x[10], 0);
  EXPECT_EQ(t->edge_second_x[11], 0);
  EXPECT_EQ(t->edge_second_x[12], 4095);
}

TEST(ScanEdge, StepsThroughUnrecordedRowsAndWraps) {
  TestObject t;
  std::fill_n(t->edge_first_x, EDGE_ROWS, 4095);
  std::fill_n(t->edge_second_x, EDGE_ROWS, 4095);
  // From row -10: rows -10 .. 0 are stepped but not recorded; row 1 has had 11 steps.
  scan_edge(*t, 0, -10, 40, 10, 0, 0, 20, 0);
  EXPECT_EQ(t->edge_first_x[0], 4095);
  EXPECT_EQ(t->edge_first_x[1], 22);
  EXPECT_EQ(t->edge_first_u[1], 11);
  EXPECT_EQ(t->edge_first_x[9], 38);
  EXPECT_EQ(t->edge_first_x[10], 4095);
  // 40000 * 65536 wraps in the 16.16 accumulator: the recorded x is 40000 - 65536.
  scan_edge(*t, 40000, 150, 40000, 152, 0, 0, 0, 0);
  EXPECT_EQ(t->edge_first_x[150], 40000 - 65536);
  // An edge from far above the screen to far below records rows 1 .. 199 only.
  scan_edge(*t, -3, -1000000, -3, 1000000, 0, 0, 0, 0);
  EXPECT_EQ(t->edge_second_x[1], -3);
  EXPECT_EQ(t->edge_first_x[199], -3);
  EXPECT_EQ(t->edge_first_x[0], 4095);
}

// A triangle drawn with the flat texture 9, as the rows it fills.
TestObject triangle(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc) {
  TestObject t;
  std::fill(t.texture.begin(), t.texture.end(), 9);
  std::fill(t.target.begin(), t.target.end(), UNTOUCHED);
  draw_textured_triangle(*t, xa, ya, xb, yb, xc, yc, 0, 0, 0, 0, 0, 0);
  return t;
}

TEST(DrawTriangle, HorizontalTopEdgeGivesTwoCrossingsPerRow) {
  TestObject t = triangle(10, 10, 30, 10, 20, 20);
  for (int r = 0; r < 200; ++r) {
    if (r >= 10 && r < 20)
      EXPECT_EQ(row_mask(t, r), mask_of(10 + (r - 10), 30 - (r - 10))) << r;
    else
      EXPECT_EQ(row_mask(t, r), mask_of(1, 0)) << r;  // the bottom row 20 stays empty
  }
}

TEST(DrawTriangle, OnePixelRowAndBottomRowStayEmpty) {
  TestObject t = triangle(10, 10, 20, 20, 10, 20);
  EXPECT_EQ(row_mask(t, 10), mask_of(1, 0));  // both crossings at x 10
  EXPECT_EQ(row_mask(t, 11), mask_of(10, 11));
  EXPECT_EQ(row_mask(t, 19), mask_of(10, 19));
  EXPECT_EQ(row_mask(t, 20), mask_of(1, 0));
}

TEST(DrawTriangle, RowZeroIsNeverDrawn) {
  TestObject t = triangle(0, -10, 40, 10, 0, 10);
  EXPECT_EQ(row_mask(t, 0), mask_of(1, 0));
  EXPECT_EQ(row_mask(t, 1), mask_of(0, 22));
}

TEST(DrawTriangle, TrianglesOffTheRowsDrawNothing) {
  struct Case {
    int32_t xa, ya, xb, yb, xc, yc;
  } const cases[] = {
      {10, 0, 50, 0, 30, 1},       // row 0 only (row 1 is its bottom)
      {10, 0, 50, 0, 30, 0},       // flat in row 0
      {10, -50, 50, -40, 30, 0},   // above the screen down to row 0
      {10, 200, 50, 210, 30, 250}, // at or below row 200
      {10, 50, 50, 50, 30, 50},    // no height
  };
  for (const Case& c : cases) {
    TestObject t = triangle(c.xa, c.ya, c.xb, c.yb, c.xc, c.yc);
    EXPECT_TRUE(std::all_of(t.target.begin(), t.target.end(),
                            [](uint8_t p) { return p == UNTOUCHED; }))
        << c.ya << "," << c.yb << "," << c.yc;
  }
}

TEST(DrawFaces, FarthestFirstAndOnlyFacesFullyInFront) {
  TestObject t;
  std::fill(t.target.begin(), t.target.end(), UNTOUCHED);
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u) t.texture[v * 256 + u] = uint8_t(u);
  // Two overlapping counter-clockwise triangles; face 0 has key 30, face 1 key 10.
  const int32_t pos[6][2] = {{10, 10}, {10, 50}, {50, 10}, {12, 12}, {12, 40}, {40, 12}};
  for (int i = 0; i < 6; ++i) {
    t->vertices[i].screen_x = pos[i][0];
    t->vertices[i].screen_y = pos[i][1];
    t->vertices[i].in_front = 1;
    t->vertices[i].view_z = i < 3 ? 10 : (i == 5 ? 4 : 3);
  }
  t->vertex_count = 6;
  t.add_face(0, 1, 2);
  t.add_face(3, 4, 5);
  for (int k = 0; k < 6; ++k) t->faces[0].tex_uv[k] = 100;
  for (int k = 0; k < 6; ++k) t->faces[1].tex_uv[k] = 200;
  select_faces(*t);
  sort_faces(*t);
  ASSERT_EQ(t->draw_count, 2);
  EXPECT_EQ(t->draw_list[0], 1);
  EXPECT_EQ(t->draw_list[1], 0);
  draw_faces(*t);
  EXPECT_EQ(t.pixel(20, 20), 200);  // the nearer face, drawn last, covers the overlap
  EXPECT_EQ(t.pixel(11, 40), 100);

  // A corner behind the viewer drops the whole face; so does draw_enabled other than 1.
  std::fill(t.target.begin(), t.target.end(), UNTOUCHED);
  t->vertices[4].in_front = 0;
  draw_faces(*t);
  EXPECT_EQ(t.pixel(20, 20), 100);
  std::fill(t.target.begin(), t.target.end(), UNTOUCHED);
  t->draw_enabled = 0;
  draw_faces(*t);
  EXPECT_EQ(t.pixel(20, 20), UNTOUCHED);
}

// A band drawn into a layer and laid onto the target gives draw_band's bytes and edge tables;
// one told to stop leaves the object as it was and, gone on with, gives the same bytes.
TEST(DrawBand, LayeredThenLaidIsDrawnInPlaceAndAStoppedOneGoesOnWhereItStopped) {
  auto prepared = [] {
    TestObject t = column_textured();
    for (int i = 0; i < 64000; i += 7) t.target[i] = uint8_t(i);  // what the scene left
    for (int r = 0; r < EDGE_ROWS; ++r) {
      t->edge_first_u[r] = t->edge_second_u[r] = 3 * r;  // carried over from the last frame
      t->edge_first_v[r] = t->edge_second_v[r] = 5 * r;
    }
    return t;
  };
  std::vector<BandTriangle> list;
  for (int k = 0; k < 12; ++k)
    list.push_back(band_triangle(10 + 20 * k, 20 + 3 * k, 40 + 15 * k, 150 - 2 * k, 5 + 25 * k, 90, 10 * k, 0, 255,
                                 20 * k, 0, 255));
  const int32_t n = int32_t(list.size()), lo = 40, hi = 120;
  const auto tables = [](const Object3D& o) {
    std::vector<int32_t> all;
    for (const int32_t* table : {o.edge_first_x, o.edge_second_x, o.edge_first_u, o.edge_first_v,
                                 o.edge_second_u, o.edge_second_v})
      all.insert(all.end(), table, table + EDGE_ROWS);
    return all;
  };
  TestObject in_place = prepared();
  draw_band(*in_place, list.data(), n, lo, hi);
  ASSERT_NE(in_place.target, prepared().target);

  std::vector<uint8_t> layer(64000, 0x5A), mask(64000, 0x11);
  EdgeRow rows[EDGE_ROWS];
  TestObject laid = prepared();
  ASSERT_EQ(draw_band_layered(*laid, rows, layer.data(), mask.data(), list.data(), n, lo, hi), n);
  EXPECT_EQ(laid.target, prepared().target);  // nothing in place until laid
  lay_band(*laid, rows, layer.data(), mask.data(), lo, hi);
  EXPECT_EQ(laid.target, in_place.target);
  EXPECT_EQ(tables(*laid), tables(*in_place));

  // Stopped at its first check it touches nothing of the object; gone on with from there (on
  // the same rows, layer and mask), then laid, it is the band drawn in one go.
  TestObject stopped = prepared();
  const TestObject before = prepared();
  std::fill(layer.begin(), layer.end(), 0x5A);
  std::fill(mask.begin(), mask.end(), 0x11);
  const int32_t from = draw_band_layered(*stopped, rows, layer.data(), mask.data(), list.data(), n, lo, hi, 0,
                                         [] { return true; });
  ASSERT_GT(from, 0);
  ASSERT_LT(from, n);
  EXPECT_EQ(stopped.target, before.target);
  EXPECT_EQ(tables(*stopped), tables(*before.object));
  EXPECT_EQ(draw_band_layered(*stopped, rows, layer.data(), mask.data(), list.data(), n, lo, hi, from), n);
  lay_band(*stopped, rows, layer.data(), mask.data(), lo, hi);
  EXPECT_EQ(stopped.target, in_place.target);
  EXPECT_EQ(tables(*stopped), tables(*in_place));
}

}  // namespace

namespace {

TEST(Raster, ExtremeInputsStayInsideTheBuffers) {
  // Coordinates at the int32 limits wrap in the accumulators (as 32-bit registers would) and
  // never read outside the texture or write outside the render target.
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  struct Case {
    int32_t xa, ya, xb, yb, xc, yc, ua, va, ub, vb, uc, vc;
  } const cases[] = {
      {lo, lo, hi, hi, 0, 100, 0, 0, 255, 255, 0, 0},
      {hi, 5, lo, 150, hi, 199, lo, hi, hi, lo, 0, 0},
      {0, lo, 0, hi, 319, 0, 1000, -1000, 70000, -70000, lo, hi},
      {-1, 1, hi, 2, lo, 3, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TestObject t = column_textured();
    draw_textured_triangle(*t, c.xa, c.ya, c.xb, c.yb, c.xc, c.yc, c.ua, c.va, c.ub, c.vb, c.uc,
                           c.vc);
    EXPECT_EQ(row_mask(t, 0), mask_of(1, 0));
  }
  TestObject t = column_textured();
  fill_span(*t, lo, hi, 10, lo, hi, hi, lo);   // the width wraps to 0: steps 0
  fill_span(*t, lo, 5, 11, hi, lo, lo, hi);
  fill_span(*t, 0, 10, 200, 0, 0, 0, 0);       // no row 200
  fill_span(*t, 0, 10, -1, 0, 0, 0, 0);
  EXPECT_EQ(row_mask(t, 10), mask_of(0, 319));
  EXPECT_EQ(row_mask(t, 11), mask_of(0, 5));
}

}  // namespace
