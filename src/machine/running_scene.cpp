/*
 * Defines the shared scene number, 0 at start, and the probe pointer, null until someone sets it.
 */
#include "machine/running_scene.h"

std::atomic<int> current_scene{0};
void (*present_probe)(bool entering) = nullptr;
