#include "player/wav_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "base/output_file.h"
#include "machine/program_end.h"

namespace {

OutputFile out;
int wav_rate = 0;
int64_t written = 0;
bool failed = false;

void put_u16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put_u32(uint8_t* p, uint32_t v) { put_u16(p, v & 0xffff); put_u16(p + 2, v >> 16); }

}  // namespace

void wav_header(uint8_t h[WAV_HEADER_BYTES], int rate, int64_t frames) {
  const uint32_t data_bytes = uint32_t(frames * 4);
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);                      // PCM
  put_u16(h + 22, 2);                      // stereo
  put_u32(h + 24, uint32_t(rate));
  put_u32(h + 28, uint32_t(rate) * 4);     // bytes per second
  put_u16(h + 32, 4);                      // bytes per frame
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
}

bool wav_active() { return out.open; }

bool wav_open(const std::string& path, int rate) {
  wav_discard();
  wav_rate = rate;
  written = 0;
  failed = false;
  if (!output_create(out, path)) return false;
  // A pipe or a device cannot have its header completed: it is told the largest size.
  uint8_t h[WAV_HEADER_BYTES];
  wav_header(h, rate, out.temp.empty() ? WAV_MAX_FRAMES : 0);
  failed = std::fwrite(h, 1, WAV_HEADER_BYTES, out.file) != WAV_HEADER_BYTES;
  return true;
}

void wav_append(const int16_t* samples, int frames) {
  if (!out.open || failed || frames <= 0) return;
  if (written + frames > WAV_MAX_FRAMES) {
    console_error("the music for \"" + out.path + "\" passes the 4 GiB a WAV file can hold; "
                  "use --end to write a shorter part");
    wav_discard();
    end_program(255);
  }
  // Little-endian on disk, as the mixer's native order on the platforms we build for.
  failed = std::fwrite(samples, 4, size_t(frames), out.file) != size_t(frames);
  written += frames;
}

bool wav_finish(int64_t frames) {
  if (!out.open) return true;
  if (frames > written) frames = written;
  if (frames < 0) frames = 0;
  uint8_t h[WAV_HEADER_BYTES];
  wav_header(h, wav_rate, frames);
  bool ok = !failed && std::fflush(out.file) == 0;
  // A file gets its header completed; a pipe or a device keeps the one it was sent.
  if (ok && !out.temp.empty())
    ok = ftruncate(fileno(out.file), WAV_HEADER_BYTES + frames * 4) == 0 && std::fseek(out.file, 0, SEEK_SET) == 0 &&
         std::fwrite(h, 1, WAV_HEADER_BYTES, out.file) == WAV_HEADER_BYTES;
  if (ok) {
    ok = output_commit(out);
  } else {
    output_discard(out);
  }
  if (!ok) console_error("cannot write the music to \"" + out.path + "\"");
  return ok;
}

void wav_discard() { output_discard(out); }
