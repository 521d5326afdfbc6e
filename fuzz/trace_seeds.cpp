// Writes the trace reader's seed corpus: small traces in the shapes a headless run, the page and
// the window write (commands with their palette and key lines, inside and between frames).
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const char* seeds[] = {
      "G\nL b92e489b\nS 0 0\nT 1\nP db86b20b b92e489b\nS 0 0\nC 0\nT 2\nP ae7b0f6e b92e489b\nX\nE 0\n",
      "G\nS 0 1\nC 2\nL f32ff9ea\nK 27\nT 3\nP 00000000 f32ff9ea\nS 0 2\nX\nE 255\n",
      "G\nT 1\nC 3\nP 1 2\nB\nS 0 0\nC 1\nL 1\nJ 15\nV 12345678\nT 2\nE 0\n",
      "C 7\nK 49\nS\nT\nP\nE\n",
      "G\nS 0 0\nT 1\nF t 5000000000\nS 1 7\nT 351\nF r 352\nT 352\nP 1 2\nF 3 2 0\nS 2 0\nX\nE 255\n",
  };
  int n = 0;
  for (const char* s : seeds) {
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(n++) + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fputs(s, f) < 0 || std::fclose(f) != 0) return 1;
  }
  return 0;
}
