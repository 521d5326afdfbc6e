// Key presses as DOS console codes: characters as themselves, keys without a character as 0
// and then their PC scan code, the way the console's character read delivers them.
#include <SDL.h>

#include "window/dos_keys.h"
#include "window/window.h"

namespace {

struct ScanKey {
  SDL_Keycode key;
  int scan;
};

constexpr ScanKey scan_keys[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},       {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},       {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},      {SDLK_UP, 0x48},     {SDLK_DOWN, 0x50},
    {SDLK_LEFT, 0x4B},   {SDLK_RIGHT, 0x4D},    {SDLK_HOME, 0x47},   {SDLK_END, 0x4F},
    {SDLK_PAGEUP, 0x49}, {SDLK_PAGEDOWN, 0x51}, {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
};

}  // namespace

int dos_codes_for_key(int32_t sdl_keycode, uint16_t sdl_mod, int codes[2]) {
  // Ctrl with a letter is a control character (Ctrl+C itself is caught by the window).
  if ((sdl_mod & KMOD_CTRL) && sdl_keycode >= SDLK_a && sdl_keycode <= SDLK_z) {
    codes[0] = sdl_keycode - SDLK_a + 1;
    return 1;
  }
  switch (sdl_keycode) {
    case SDLK_ESCAPE: codes[0] = 27; return 1;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: codes[0] = 13; return 1;
    case SDLK_BACKSPACE: codes[0] = 8; return 1;
    case SDLK_TAB: codes[0] = 9; return 1;
    default: break;
  }
  for (const ScanKey& k : scan_keys) {
    if (k.key == sdl_keycode) {
      codes[0] = 0;
      codes[1] = k.scan;
      return 2;
    }
  }
  return 0;
}

std::vector<int> dos_codes_for_text(const char* utf8) {
  // Letters a Finnish or German keyboard types that code page 437 has.
  struct Latin1 {
    uint32_t code_point;
    int cp437;
  };
  static constexpr Latin1 latin1[] = {
      {0xE4, 0x84}, {0xC4, 0x8E}, {0xF6, 0x94}, {0xD6, 0x99}, {0xE5, 0x86}, {0xC5, 0x8F},
      {0xFC, 0x81}, {0xDC, 0x9A}, {0xE9, 0x82}, {0xC9, 0x90}, {0xDF, 0xE1},
  };
  std::vector<int> codes;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t cp = *p++;
    if (cp >= 0x80) {
      // Decode one UTF-8 sequence; malformed bytes are dropped one at a time.
      const int extra = (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : (cp & 0xF8) == 0xF0 ? 3 : -1;
      if (extra < 0) continue;
      cp &= 0x3F >> extra;
      int i = 0;
      for (; i < extra && (p[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (p[i] & 0x3F);
      if (i < extra) continue;
      p += extra;
      for (const Latin1& l : latin1)
        if (l.code_point == cp) codes.push_back(l.cp437);
    } else if (cp >= 32 && cp <= 126) {
      codes.push_back(int(cp));
    }
  }
  return codes;
}
