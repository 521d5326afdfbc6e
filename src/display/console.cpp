/*
 * Writes the program's texts to the standard streams, flushing after each one. Text for standard
 * output is taken as code page 437 and converted through a table unless console_cp437 is set; text
 * for standard error goes out unchanged, so it must arrive in the encoding it is to be shown in.
 */
#include "display/console.h"

#include <cstdio>

bool console_cp437 = false;

namespace {
// Code page 437, bytes 0x80..0xFF, as UTF-8.
const char* const upper_half[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};
}  // namespace

std::string cp437_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, because a signed char would make bytes from 0x80 on negative and let them pass as
  // ASCII. Byte 0x81 takes entry 1, ü, which is two bytes long in UTF-8.
  for (unsigned char c : text) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      out += upper_half[c - 0x80];
  }
  return out;
}

void console_print(const std::string& cp437_text) {
  const std::string out = console_cp437 ? cp437_text : cp437_to_utf8(cp437_text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void console_print_error(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}
