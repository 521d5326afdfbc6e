#include "display/console.h"
#include "player/wav_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

FILE* file = nullptr;
std::string final_path, temp_path;
int wav_rate = 0;
int64_t written = 0;
bool failed = false;

void put_u16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put_u32(uint8_t* p, uint32_t v) { put_u16(p, v & 0xffff); put_u16(p + 2, v >> 16); }

void header(uint8_t h[44], int64_t frames) {
  const uint32_t data_bytes = uint32_t(frames * 4);
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);                      // PCM
  put_u16(h + 22, 2);                      // stereo
  put_u32(h + 24, uint32_t(wav_rate));
  put_u32(h + 28, uint32_t(wav_rate) * 4); // bytes per second
  put_u16(h + 32, 4);                      // bytes per frame
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
}

}  // namespace

bool wav_active() { return file != nullptr; }

bool wav_open(const std::string& path, int rate) {
  final_path = path;
  temp_path = path + ".part";
  wav_rate = rate;
  written = 0;
  failed = false;
  file = std::fopen(temp_path.c_str(), "wb");
  if (!file) return false;
  uint8_t h[44];
  header(h, 0);
  failed = std::fwrite(h, 1, 44, file) != 44;
  return true;
}

void wav_append(const int16_t* samples, int frames) {
  if (!file || failed || frames <= 0) return;
  // Little-endian on disk, as the mixer's native order on the platforms we build for.
  failed = std::fwrite(samples, 4, size_t(frames), file) != size_t(frames);
  written += frames;
}

bool wav_finish(int64_t frames) {
  if (!file) return true;
  if (frames > written) frames = written;
  if (frames < 0) frames = 0;
  uint8_t h[44];
  header(h, frames);
  bool ok = !failed && std::fflush(file) == 0;
  ok = ok && ftruncate(fileno(file), 44 + frames * 4) == 0;
  ok = ok && std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, file) == 44;
  ok = (std::fclose(file) == 0) && ok;
  file = nullptr;
  ok = ok && std::rename(temp_path.c_str(), final_path.c_str()) == 0;
  if (!ok) {
    std::remove(temp_path.c_str());
    console_error("cannot write the music to \"" + final_path + "\"");
  }
  return ok;
}

void wav_discard() {
  if (!file) return;
  std::fclose(file);
  file = nullptr;
  std::remove(temp_path.c_str());
}
