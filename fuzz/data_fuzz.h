// Shared by the data loaders' fuzz targets: an end of program becomes an exception.
#pragma once
#include <cstdint>
#include <vector>

#include "builder/archive_builder.h"
#include "data/archive.h"
#include "base/console.h"
#include "machine/program_end.h"
#include "machine/vga.h"

struct FuzzProgramEnd {};

[[noreturn]] inline int throw_program_end(int) { throw FuzzProgramEnd{}; }

inline void prepare_fuzz_run() {
  set_end_hook(END_EXIT, throw_program_end);
  console_cp437 = true;
}

// Runs fn; an end of program is an expected outcome for damaged input.
template <class Fn>
void run_until_end(Fn fn) {
  try {
    fn();
  } catch (const FuzzProgramEnd&) {
  }
}
