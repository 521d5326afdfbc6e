// The keyboard as DOS console codes, from SDL's key codes and text; the window's key handler and
// its tests use them. No SDL types: the codes are passed as plain integers.
#pragma once
#include <cstdint>
#include <vector>

// DOS console codes for a key press (SDL key code and modifier state): 1 code, 2 (0 then the
// PC scan code), or 0 for keys that produce text (they come as text) or are not mapped.
int dos_codes_for_key(int32_t sdl_keycode, uint16_t sdl_mod, int codes[2]);
// The codes of typed text (UTF-8, from a text-input event): printable ASCII as itself, the
// accented letters code page 437 has as their code there; anything else is dropped.
std::vector<int> dos_codes_for_text(const char* utf8);
