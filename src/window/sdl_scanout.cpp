// The window's picture: a frame through the colour table, scaled into the window. On a GPU
// through SDL's renderer (a 320x200 texture, for sharp scaling enlarged by whole factors into a
// render target that is then scaled linearly, the CRT lines as a mask multiplied over it); on
// the software path (no OpenGL, or only a software one) the same picture is made on the CPU,
// only when the frame, the colour table or the window changed, and for a new frame under the
// same colours only in the rows that changed.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/mode13h.h"
#include "base/console.h"
#include "base/rgb_scaler.h"
#include "window/window.h"
#include "window/window_view.h"
#include "window/window_internal.h"
#include "machine/hud.h"

namespace {

WindowOptions opts;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;   // GPU: 320x200
SDL_Texture* target = nullptr;    // GPU sharp scaling: the whole-factor enlargement
SDL_Texture* mask = nullptr;      // GPU CRT lines: 1 x picture height
bool software = false;
// Software path: the window's own surface (shared-memory X image), drawn into directly, and a
// software renderer over it for the heads-up line and reading the picture back.
SDL_Surface* surface = nullptr;
int surface_w = 0, surface_h = 0;   // the size the software renderer was made for
std::vector<uint32_t> staging;   // when the surface is not 32-bit xRGB
int target_w = 0, target_h = 0, mask_h = 0, picture_w = 0, picture_h = 0;

uint8_t last_screen[FRAME_BYTES];
uint8_t last_table[PALETTE_BYTES];
bool have_last = false;
// Software path: the picture's rows that differ from the last frame drawn, and the output rows
// the last draw wrote (null spans: the whole window) for the present to send.
uint8_t rows_changed[SCREEN_HEIGHT];
std::vector<RowSpan> spans;
bool partial = false;
int picture_x = 0, picture_y = 0;
bool had_hud = false;
uint32_t pixels[FRAME_BYTES];
uint32_t colours[256];

void destroy(SDL_Texture*& t) {
  if (t) SDL_DestroyTexture(t);
  t = nullptr;
}

bool is_software_gl() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const std::string name = info.name ? info.name : "";
  if (name == "software") return true;
  if (name.rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!text) return false;
  const std::string gl = reinterpret_cast<const char*>(text);
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
    if (gl.find(soft) != std::string::npos) return true;
  return false;
}

void set_vsync() {
  const bool vsync_wanted = opts.vsync == Vsync::on || opts.vsync == Vsync::adaptive ||
                            (opts.vsync == Vsync::automatic && opts.pacing == Pacing::monitor);
  SDL_RenderSetVSync(renderer, vsync_wanted ? 1 : 0);
  if (opts.vsync == Vsync::adaptive && SDL_GL_GetCurrentContext() && SDL_GL_SetSwapInterval(-1) != 0)
    console_error("adaptive vsync is not available here; vsync stays on");
}

// The frame's changed rows (rows flags; all of them when the colour table changed) through the
// colour table as 0xAARRGGBB, into pixels.
void convert(const uint8_t* scr, const uint8_t* table, const uint8_t* rows) {
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | uint32_t(dac_to_8bit(table[3 * i])) << 16 |
                 uint32_t(dac_to_8bit(table[3 * i + 1])) << 8 | dac_to_8bit(table[3 * i + 2]);
  for (int r = 0; r < SCREEN_HEIGHT; ++r) {
    if (!rows[r]) continue;
    for (int i = r * SCREEN_WIDTH; i < (r + 1) * SCREEN_WIDTH; ++i) pixels[i] = colours[scr[i]];
  }
}

// The letterbox bars in black or colour 0 (the picture covers the rest).
void clear(const uint8_t* table, const ViewRect& v, int w, int h) {
  const uint32_t border = opts.border ? 0xFF000000u | uint32_t(dac_to_8bit(table[0])) << 16 |
                                            uint32_t(dac_to_8bit(table[1])) << 8 | dac_to_8bit(table[2])
                                      : 0xFF000000u;
  SDL_SetRenderDrawColor(renderer, (border >> 16) & 255, (border >> 8) & 255, border & 255, 255);
  if (!software) {
    SDL_RenderClear(renderer);
    return;
  }
  const SDL_Rect bars[] = {{0, 0, w, v.y}, {0, v.y + v.h, w, h - v.y - v.h}, {0, v.y, v.x, v.h},
                           {v.x + v.w, v.y, w - v.x - v.w, v.h}};
  for (const SDL_Rect& r : bars)
    if (r.w > 0 && r.h > 0) SDL_RenderFillRect(renderer, &r);
}

void draw_gpu(const ViewRect& v, bool changed) {
  if (changed) SDL_UpdateTexture(texture, nullptr, pixels, SCREEN_WIDTH * 4);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  const bool whole = v.w % SCREEN_WIDTH == 0 && v.h % SCREEN_HEIGHT == 0;
  if (opts.scaling == Scaling::sharp && !whole && v.w >= SCREEN_WIDTH && v.h >= SCREEN_HEIGHT) {
    const int w = SCREEN_WIDTH * sharp_whole_factor(SCREEN_WIDTH, v.w);
    const int h = SCREEN_HEIGHT * sharp_whole_factor(SCREEN_HEIGHT, v.h);
    if (!target || w != target_w || h != target_h) {
      destroy(target);
      target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      if (target) SDL_SetTextureScaleMode(target, SDL_ScaleModeLinear);
      if (target) SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
      target_w = w;
      target_h = h;
    }
    if (target && SDL_SetRenderTarget(renderer, target) == 0) {
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      SDL_RenderCopy(renderer, target, nullptr, &dst);
    } else {
      SDL_RenderCopy(renderer, texture, nullptr, &dst);
    }
  } else {
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
  }
  if (opts.crt && v.h >= CRT_MIN_HEIGHT) {
    if (!mask || mask_h != v.h) {
      destroy(mask);
      mask = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, v.h);
      mask_h = v.h;
      if (mask) {
        std::vector<uint32_t> rows;
        for (int level : crt_row_levels(v.h)) {
          const uint32_t l = uint32_t(level > 255 ? 255 : level);
          rows.push_back(0xFF000000u | l << 16 | l << 8 | l);
        }
        SDL_UpdateTexture(mask, nullptr, rows.data(), 4);
        SDL_SetTextureBlendMode(mask, SDL_BLENDMODE_MOD);
      }
    }
    if (mask) SDL_RenderCopy(renderer, mask, nullptr, &dst);
  }
}

// The window surface of the current size, with a renderer over it; false when there is none.
// A resized window's new surface often lands at the old one's address, so its size counts too:
// a renderer keeps the viewport of the surface it was made for and would clip to it.
bool software_surface() {
  SDL_Surface* now = SDL_GetWindowSurface(window);
  if (!now) return false;
  if (now != surface || now->w != surface_w || now->h != surface_h || !renderer) {
    if (renderer) SDL_DestroyRenderer(renderer);
    surface = now;
    surface_w = now->w;
    surface_h = now->h;
    renderer = SDL_CreateSoftwareRenderer(surface);
    picture_w = picture_h = 0;
  }
  return renderer != nullptr;
}

// The picture straight into the window's surface: whole, or (partial) only the output rows
// made from changed rows, the rest being what the surface holds from the last draw.
void draw_software(const ViewRect& v) {
  picture_x = v.x;
  picture_y = v.y;
  picture_w = v.w;
  picture_h = v.h;
  const uint32_t f = surface->format->format;
  const bool direct = f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* base = static_cast<uint8_t*>(surface->pixels) + size_t(v.y) * surface->pitch + size_t(v.x) * 4;
  if (direct) {
    scale_picture(pixels, v.w, v.h, opts.scaling, opts.crt, reinterpret_cast<uint32_t*>(base), surface->pitch / 4,
                  partial ? rows_changed : nullptr, &spans);
  } else {
    // The staging rows follow the surface's: a partial draw converts only the rows it wrote.
    staging.resize(size_t(v.w) * v.h);
    scale_picture(pixels, v.w, v.h, opts.scaling, opts.crt, staging.data(), v.w, partial ? rows_changed : nullptr,
                  &spans);
    base = static_cast<uint8_t*>(surface->pixels) + size_t(v.y) * surface->pitch +
           size_t(v.x) * surface->format->BytesPerPixel;
    for (const RowSpan& span : spans)
      SDL_ConvertPixels(v.w, span.count, SDL_PIXELFORMAT_ARGB8888, staging.data() + size_t(span.first) * v.w, v.w * 4, f,
                        base + size_t(span.first) * surface->pitch, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

}  // namespace

bool scanout_open(SDL_Window* w, const WindowOptions& options, ScanoutPath path, std::string& error) {
  const bool use_software = path == ScanoutPath::software;
  opts = options;
  window = w;
  software = use_software;
  have_last = false;
  partial = had_hud = false;
  picture_x = picture_y = picture_w = picture_h = target_w = target_h = mask_h = 0;
  if (!software) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // A render driver named by the user is kept even when it is a software OpenGL.
    if (renderer && path == ScanoutPath::gpu && !SDL_getenv("SDL_RENDER_DRIVER") && is_software_gl()) {
      error = "software OpenGL";
      scanout_close();
      return false;
    }
    if (!renderer && path == ScanoutPath::any_renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (!renderer && path != ScanoutPath::any_renderer) {
    software = true;
    surface = nullptr;
    if (!software_surface()) {
      error = SDL_GetError();
      return false;
    }
  }
  if (!renderer) {
    error = SDL_GetError();
    return false;
  }
  if (!software) {
    set_vsync();
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                SCREEN_HEIGHT);
    if (!texture) {
      error = SDL_GetError();
      scanout_close();
      return false;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  }
  return true;
}

bool scanout_output_size(int& w, int& h) {
  if (software && !software_surface()) return false;
  return renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0;
}

SDL_Renderer* scanout_renderer() { return renderer; }

bool scanout_draw(const uint8_t* scr, const uint8_t* table, const std::string& hud_text, bool timeline, bool force) {
  const bool hud = !hud_text.empty() || timeline;
  int w = 0, h = 0;
  if (!scanout_output_size(w, h)) return false;
  const ViewRect v = letterbox_rect(w, h, opts.integer_scaling);
  const bool table_changed = !have_last || std::memcmp(table, last_table, PALETTE_BYTES) != 0;
  bool changed = table_changed;
  for (int r = 0; r < SCREEN_HEIGHT; ++r) {
    const size_t at = size_t(r) * SCREEN_WIDTH;
    rows_changed[r] = table_changed || std::memcmp(scr + at, last_screen + at, SCREEN_WIDTH) != 0;
    changed = changed || rows_changed[r];
  }
  if (changed) {
    std::memcpy(last_screen, scr, FRAME_BYTES);
    std::memcpy(last_table, table, PALETTE_BYTES);
    have_last = true;
    convert(scr, table, rows_changed);
  }
  const bool same_place = v.x == picture_x && v.y == picture_y && v.w == picture_w && v.h == picture_h;
  // The software path keeps what it showed: nothing new, nothing to draw or present; a new frame
  // under the same colours in the same place redraws only its changed rows (nothing may have
  // been drawn over the picture since: no heads-up line then or now).
  if (software && !changed && !force && !hud && same_place) return false;
  partial = software && !table_changed && !force && !hud && !had_hud && same_place;
  had_hud = hud;
  if (!partial) clear(table, v, w, h);
  if (software) draw_software(v);
  else draw_gpu(v, changed);
  // A frame whose changed rows make no output row (a picture smaller than 320x200) shows as before.
  if (partial && spans.empty()) return false;
  if (!hud_text.empty()) hud_draw(renderer, hud_text, w, h);
  if (timeline) hud_draw_timeline(renderer, w, h);
  return true;
}

void scanout_present() {
  if (!software) {
    SDL_RenderPresent(renderer);
    return;
  }
  if (!partial) {
    SDL_UpdateWindowSurface(window);
    return;
  }
  // Only the rows drawn; many small spans go as the one band that holds them all.
  constexpr size_t MOST_RECTS = 16;
  std::vector<SDL_Rect> rects;
  for (const RowSpan& span : spans) rects.push_back({picture_x, picture_y + span.first, picture_w, span.count});
  if (rects.size() > MOST_RECTS) {
    const int top = rects.front().y, bottom = rects.back().y + rects.back().h;
    rects.assign(1, SDL_Rect{picture_x, top, picture_w, bottom - top});
  }
  SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
}

void scanout_close() {
  destroy(texture);
  destroy(target);
  destroy(mask);
  if (renderer) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  surface = nullptr;
  surface_w = surface_h = 0;
}
