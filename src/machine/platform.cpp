#include "machine/platform.h"

#include "machine/program_end.h"

namespace {
// Constant-initialised: headless until a backend installs itself.
constinit Platform installed;
}  // namespace

void install_platform(const Platform& backend) {
  installed = backend;
  if (backend.end) set_end_hook(END_EXIT, backend.end);
}

const Platform& platform() { return installed; }
