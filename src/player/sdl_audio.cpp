// The audio output through SDL2: the device pulls 16-bit stereo samples from the player's
// audio_fill on SDL's audio thread.
#include <SDL.h>

#include <cstdio>

#include "base/console.h"
#include "base/steady_time.h"
#include "player/player_internal.h"

namespace {

SDL_AudioDeviceID device_id = 0;

void SDLCALL pull(void*, Uint8* stream, int bytes) { audio_fill(reinterpret_cast<int16_t*>(stream), bytes / 4); }

bool init_audio(std::string& error) {
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

// The console line takes plain ASCII.
std::string ascii(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p) s += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
  return s;
}

}  // namespace

std::vector<std::string> audio_list_devices() {
  std::vector<std::string> names;
  std::string error;
  if (!init_audio(error)) return names;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
  return names;
}

bool audio_open(const std::string& device, int rate, int frames, std::string& driver, std::string& device_name,
                int64_t& latency_ns, std::string& error) {
  if (!init_audio(error)) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = Uint16(frames);   // 512: about 12 ms at 44100 Hz, small steps keep the timeline fine-grained
  want.callback = pull;
  device_id = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
  if (device_id == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  const char* current = SDL_GetCurrentAudioDriver();
  const std::string name = current ? current : "unknown";
  driver = "SDL2 audio (" + name + ")";
  if (!device.empty()) {
    device_name = ascii(device.c_str());
  } else {
    char* default_name = nullptr;
    SDL_AudioSpec device_format;
    if (SDL_GetDefaultAudioInfo(&default_name, &device_format, 0) == 0 && default_name) {
      device_name = "default output: " + ascii(default_name);
      SDL_free(default_name);
    } else {
      device_name = "default output device";
    }
  }
  // The dummy and disk drivers consume a buffer when it is handed over; a sound card plays it
  // after the buffer it is still playing, one buffer's time later.
  const bool immediate = name == "dummy" || name == "disk";
  latency_ns = immediate ? 0 : int64_t(have.samples) * NS_PER_SECOND / have.freq;
  return true;
}

void audio_start() { SDL_PauseAudioDevice(device_id, 0); }

void audio_close() {
  if (device_id == 0) return;
  SDL_CloseAudioDevice(device_id);   // waits for the audio thread
  device_id = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}


int player_list_devices() {
  std::string error;
  if (!init_audio(error)) {
    console_error("no audio output: " + error);
    return 1;
  }
  const std::vector<std::string> names = audio_list_devices();
  if (names.empty()) std::printf("(no audio output devices; the default output is used)\n");
  for (const std::string& name : names) std::printf("%s\n", name.c_str());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return 0;
}
