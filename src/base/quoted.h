// Untrusted text (a trace line, a settings key, an archive entry name) as a message quotes it:
// in double quotes, at most QUOTE_LIMIT bytes of it, bytes outside printable ASCII and the quote
// and backslash escaped, "..." after a cut.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t QUOTE_LIMIT = 80;

inline std::string quoted(std::string_view text, size_t limit = QUOTE_LIMIT) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  const size_t shown = text.size() < limit ? text.size() : limit;
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out += '"';
  if (shown < text.size()) out += "...";
  return out;
}
