/*
 * Prints program text on standard output, and messages and a redrawn progress line on standard
 * error, without letting them run into each other. Each print takes the mutex, flushes the other
 * stream first so that the order holds, and records whether its text stopped in the middle of a
 * line. The helpers in the unnamed namespace rely on their caller holding the mutex, which is not
 * recursive. A failed write to standard output is reported once and remembered for the final
 * check.
 */
#include "base/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/system.h"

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

// Where each stream's cursor stands. When both streams reach the same file (the same terminal,
// pipe or file), they share one line state.
struct Lines {
  bool known = false;
  bool shared = false;
  bool stderr_tty = false;
  bool mid_line[2] = {false, false};   // [0] standard output, [1] standard error
} lines;

void identify() {
  if (lines.known) return;
  lines.known = true;
  lines.shared = standard_streams_shared();
  lines.stderr_tty = standard_error_is_terminal();
}

// With shared streams both indexes lead to slot 0: after "abc" on standard output, an error
// message starts with a newline. With separate streams it does not.
bool& mid_line(int stream) {
  identify();
  return lines.mid_line[lines.shared ? 0 : stream];
}

void note(int stream, const std::string& text) {
  if (!text.empty()) mid_line(stream) = text.back() != '\n';
}

void write_error(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  note(1, text);
}

bool progress_drawn = false;
bool output_failed = false;   // a write to standard output failed (reported once)

// Whether a write to standard output failed; reported on standard error the first time.
void check_output(bool written) {
  if (written || output_failed) return;
  output_failed = true;
  // Taken before anything else is written, since those calls may change errno.
  const std::string why = errno ? std::strerror(errno) : "write error";
  if (mid_line(1)) write_error("\n");
  write_error("retrace: cannot write to standard output: " + why + "\n");
  progress_drawn = false;
}

// The flow, the window's thread and the player may all print; each print keeps the line state whole.
std::mutex console_mutex;
}  // namespace

std::string cp437_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // The unsigned type keeps the index within 0 to 127: byte 0x81 gives entry 1, "ü".
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      out += upper_half[c - 0x80];
  }
  return out;
}

void console_print(const std::string& cp437_text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  const std::string out = console_cp437 ? cp437_text : cp437_to_utf8(cp437_text);
  std::fflush(stderr);
  // Cleared so that a failure is not explained by an older, unrelated error.
  errno = 0;
  const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  check_output(std::fflush(stdout) == 0 && written);
  note(0, out);
  progress_drawn = false;
}

void console_print_error(const std::string& text) {
  if (text.empty()) return;
  std::lock_guard<std::mutex> lock(console_mutex);
  std::fflush(stdout);
  if (mid_line(1)) write_error("\n");
  progress_drawn = false;
  write_error(text);
}

void console_error(const std::string& what) { console_print_error("retrace: " + what + "\n"); }

void console_progress(const std::string& line, bool final) {
  std::lock_guard<std::mutex> lock(console_mutex);
  std::fflush(stdout);
  // A progress line already drawn is itself unfinished and is overwritten through the carriage
  // return. Only another text's unfinished line needs a newline first.
  if (!progress_drawn && mid_line(1)) write_error("\n");
  write_error("\r" + line + (final ? "\n" : ""));
  progress_drawn = !final;
}

void console_end_line() {
  std::lock_guard<std::mutex> lock(console_mutex);
  std::fflush(stdout);
  identify();
  // Only a terminal gets the closing newline; a redirected standard error stays as written.
  if (lines.stderr_tty && mid_line(1)) write_error("\n");
}

bool console_stderr_is_terminal() {
  std::lock_guard<std::mutex> lock(console_mutex);
  identify();
  return lines.stderr_tty;
}

void console_keep_standard_descriptors() {
  keep_standard_descriptors();
  console_use_utf8();
}

bool console_output_complete() {
  std::lock_guard<std::mutex> lock(console_mutex);
  errno = 0;
  // The stream's error flag stays set, so this also finds a failed write that did not pass through
  // console_print.
  check_output(std::fflush(stdout) == 0 && !std::ferror(stdout));
  std::fflush(stderr);
  return !output_failed;
}
