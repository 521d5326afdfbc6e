// The one palette of all built-in pictures: a ramp of light from black to white.
#pragma once
#include "tool/image.h"

// Index 0 is black and 255 white, with deep blue, violet, red, amber and pale yellow between,
// each step a little brighter than the last, so that averaging or adding indices reads as
// mixing light, and the reversed palette is a clean negative.
const Palette8& main_palette();
