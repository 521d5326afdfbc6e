// --help wrapped to the terminal's width: options keep their description column, prose
// paragraphs are reflowed, and a word longer than the line is left whole.
#include <gtest/gtest.h>

#include <string>

#include "demo/command_line.h"

namespace {

TEST(HelpWrap, OptionsKeepTheirColumnAndProseIsReflowed) {
  struct Case {
    std::string text;
    int width;
    std::string wrapped;
  };
  const Case cases[] = {
      {"  --scale N     Window size as a multiple of 320x200 (1..16)\n", 40,
       "  --scale N     Window size as a\n                multiple of 320x200\n                (1..16)\n"},
      {"  --scale N     Window size as a multiple of 320x200 (1..16)\n", 80,
       "  --scale N     Window size as a multiple of 320x200 (1..16)\n"},
      // A description on the line below its option stays at its own indentation.
      {"  --simd portable|avx2|avx512\n      Span loop: portable, avx2 or avx512\n", 40,
       "  --simd portable|avx2|avx512\n      Span loop: portable, avx2 or\n      avx512\n"},
      // A sentence broken in the source goes on where the next line starts small (or with "$").
      {"Exit status: 0 played\nor failed.\nUsage: x\n", 80, "Exit status: 0 played or failed.\nUsage: x\n"},
      {"read from\n$XDG_CONFIG_HOME/a.ini when it exists\n", 30, "read from\n$XDG_CONFIG_HOME/a.ini when it\nexists\n"},
      {"Keys:\n  Esc   end\n", 80, "Keys:\n  Esc   end\n"},
      // Nothing to break at: the word stays whole.
      {"averyveryverylongwordwithoutspaces\n", 10, "averyveryverylongwordwithoutspaces\n"},
      {"  --x   averyveryverylongword b\n", 16, "  --x   averyveryverylongword\n        b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.width));
    EXPECT_EQ(wrap_help(c.text, c.width), c.wrapped);
  }
}

}  // namespace
