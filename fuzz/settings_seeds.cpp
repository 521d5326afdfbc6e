// Writes the settings reader's seed corpus: a file as --save-settings writes it, comments and
// section lines, quoted values, and each kind of mistake.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const char* seeds[] = {
      "# retrace's remembered settings; the command line overrides them.\nfullscreen=false\nscale=3\n"
      "interpolation=\"spline\"\naudio-device=\"\"\nscaling=\"sharp\"\n",
      "[default]\n; a comment\n  fullscreen = yes \r\nscale=16\ninterpolation='linear'\naudio-device=\"USB \"\n",
      "scaling=\nfullscreen=1\n\n\n",
      "loudness=3\n",
      "scale=17\n",
      "[video]\n",
      "fullscreen=maybe\nscale=\"2\n",
      "audio-device=\x1b[2J\nscaling=\x9b\"x\n",
  };
  int n = 0;
  for (const char* s : seeds) {
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(n++) + ".ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fputs(s, f) < 0 || std::fclose(f) != 0) return 1;
  }
  return 0;
}
